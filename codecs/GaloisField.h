#pragma once
// Arithmetic in GF(2^m) with elements in exponent form, and the generator polynomials of
// narrow-sense binary BCH codes over such a field.
//
// Exponent form: an int e in 0 .. 2^m - 2 stands for alpha^e (alpha a root of the primitive
// polynomial), and 2^m - 1 (the field's "zero" exponent) stands for the element 0.
// The helpers in namespace gf are constexpr so that fixed fields can keep their tables in
// read-only data; GaloisField builds the same tables at run time for any field.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gf {

inline constexpr unsigned kMinM = 2;
inline constexpr unsigned kMaxM = 16;

// Number of nonzero elements of GF(2^m); also the exponent that stands for zero.
constexpr int Order(unsigned m) { return static_cast<int>((uint32_t{1} << m) - 1); }

// Fills power[0 .. 2^m - 1]: power[i] = alpha^i as an m-bit integer (bit k = coefficient of
// x^k) for i below 2^m - 1, and power[2^m - 1] = 0. Returns false (table unusable) when
// primitivePoly is not a primitive polynomial of degree m.
constexpr bool FillPowerTable(unsigned m, uint32_t primitivePoly, int* power) {
    if (m < kMinM || m > kMaxM || (primitivePoly >> m) != 1 || (primitivePoly & 1) == 0)
        return false;
    const int order = Order(m);
    uint32_t v = 1;
    for (int i = 0; i < order; ++i) {
        if (i != 0 && v == 1) return false;  // alpha has a smaller order: not primitive
        power[i] = static_cast<int>(v);
        v <<= 1;
        if ((v >> m) != 0) v ^= primitivePoly;
    }
    power[order] = 0;
    return v == 1;
}

// Fills log[v] for every m-bit v: the exponent e with alpha^e = v; log[0] = 2^m - 1.
constexpr void FillLogTable(unsigned m, const int* power, int* log) {
    const int order = Order(m);
    for (int e = 0; e <= order; ++e) log[power[e]] = e;
}

constexpr int Multiply(int a, int b, int zero) {
    return (a == zero || b == zero) ? zero : (a + b) % zero;
}

constexpr int Add(int a, int b, const int* power, const int* log) {
    return log[power[a] ^ power[b]];
}

// out[0 .. degA + degB] = a(x) * b(x), coefficients in exponent form. out must not overlap
// a or b.
constexpr void PolyMult(const int* a, int degA, const int* b, int degB, int* out,
                        const int* power, const int* log, int zero) {
    for (int i = 0; i <= degA + degB; ++i) out[i] = zero;
    for (int i = 0; i <= degA; ++i)
        for (int j = 0; j <= degB; ++j)
            out[i + j] = Add(out[i + j], Multiply(a[i], b[j], zero), power, log);
}

// True when alpha^e is a root of the generator of the narrow-sense BCH code of GF(2^m)
// correcting t bits: e lies in one of the cyclotomic cosets of 1 .. 2t.
constexpr bool IsBchRoot(int e, unsigned m, unsigned t) {
    const int order = Order(m);
    long c = e % order;
    for (unsigned j = 0; j < m; ++j) {
        if (c >= 1 && c <= 2 * static_cast<long>(t)) return true;
        c = (c * 2) % order;
    }
    return false;
}

}  // namespace gf

// GF(2^m) with its power and log tables built at construction.
class GaloisField {
public:
    GaloisField(unsigned m, uint32_t primitivePoly);

    // False when m is outside 2..16 or the polynomial is not primitive of degree m.
    bool Valid() const { return valid_; }
    unsigned M() const { return m_; }
    int Zero() const { return zero_; }
    int Power(int e) const { return power_[static_cast<size_t>(e)]; }
    int Log(int v) const { return log_[static_cast<size_t>(v)]; }
    int Multiply(int a, int b) const { return gf::Multiply(a, b, zero_); }
    int Add(int a, int b) const { return gf::Add(a, b, power_.data(), log_.data()); }

    // Root exponents of the narrow-sense BCH generator correcting t bits, ascending.
    std::vector<int> BchRoots(unsigned t) const;

    // The generator of that code, coefficients 0 or 1, x^0 first (size = degree + 1): the
    // product of (x + alpha^r) over BchRoots(t). Empty when the field is not valid, t is 0
    // or the degree would reach the code length 2^m - 1.
    std::vector<uint8_t> BchGenerator(unsigned t) const;

private:
    unsigned m_;
    int zero_;
    bool valid_;
    std::vector<int> power_;
    std::vector<int> log_;
};
