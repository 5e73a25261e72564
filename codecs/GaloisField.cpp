#include "codecs/GaloisField.h"

GaloisField::GaloisField(unsigned m, uint32_t primitivePoly)
    : m_(m), zero_(0), valid_(false) {
    if (m < gf::kMinM || m > gf::kMaxM) return;
    zero_ = gf::Order(m);
    power_.assign(static_cast<size_t>(zero_) + 1, 0);
    log_.assign(static_cast<size_t>(zero_) + 1, zero_);
    valid_ = gf::FillPowerTable(m, primitivePoly, power_.data());
    if (valid_) gf::FillLogTable(m, power_.data(), log_.data());
}

std::vector<int> GaloisField::BchRoots(unsigned t) const {
    std::vector<int> roots;
    if (!valid_ || t == 0) return roots;
    for (int e = 1; e < zero_; ++e)
        if (gf::IsBchRoot(e, m_, t)) roots.push_back(e);
    return roots;
}

std::vector<uint8_t> GaloisField::BchGenerator(unsigned t) const {
    const std::vector<int> roots = BchRoots(t);
    const int degree = static_cast<int>(roots.size());
    if (degree == 0 || degree >= zero_) return {};

    // g(x) = 1, then multiplied by (x + alpha^r) for each root, in exponent form.
    std::vector<int> g(static_cast<size_t>(degree) + 1, zero_);
    std::vector<int> next(g.size(), zero_);
    g[0] = 0;
    int deg = 0;
    for (int r : roots) {
        const int factor[2] = {r, 0};
        gf::PolyMult(g.data(), deg, factor, 1, next.data(), power_.data(), log_.data(), zero_);
        ++deg;
        for (int i = 0; i <= deg; ++i) g[static_cast<size_t>(i)] = next[static_cast<size_t>(i)];
    }

    // The product of all conjugates has binary coefficients: exponent 0 (one) or zero.
    std::vector<uint8_t> bits(g.size());
    for (size_t i = 0; i < g.size(); ++i) {
        if (g[i] == 0)
            bits[i] = 1;
        else if (g[i] == zero_)
            bits[i] = 0;
        else
            return {};
    }
    return bits;
}
