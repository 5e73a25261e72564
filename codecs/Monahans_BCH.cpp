#include "codecs/Monahans_BCH.h"

#include "codecs/BchEncoder.h"
#include "codecs/GaloisField.h"
#include "platform/Console.h"

namespace {

constexpr unsigned kM = 15;
constexpr uint32_t kFieldPoly = 0x8003;  // x^15 + x + 1
constexpr unsigned kT = 16;

constexpr std::array<int, 32768> MakePowerTable() {
    std::array<int, 32768> power{};
    gf::FillPowerTable(kM, kFieldPoly, power.data());
    return power;
}

constexpr std::array<int, BCH::kRoots> MakeRootTable() {
    std::array<int, BCH::kRoots> roots{};
    size_t n = 0;
    for (int e = 1; e < BCH::kFieldOrder && n < roots.size(); ++e)
        if (gf::IsBchRoot(e, kM, kT)) roots[n++] = e;
    return roots;
}

constexpr std::array<int, 32768> kPowerTable = MakePowerTable();
constexpr std::array<int, BCH::kRoots> kRootTable = MakeRootTable();
static_assert(kPowerTable[15] == 3 && kPowerTable[16] == 6 && kPowerTable[32767] == 0);
static_assert(kRootTable[31] == 32 && kRootTable[32] == 34 && kRootTable[BCH::kRoots - 1] == 31744);

}  // namespace

constinit const std::array<int, 32768> BCH::exp2IntConversionTable = kPowerTable;
constinit const std::array<int, BCH::kRoots> BCH::root = kRootTable;

BCH::BCH() : inverse_{}, g_{} {
    gf::FillLogTable(kM, exp2IntConversionTable.data(), inverse_.data());

    // g(x) = 1, then times (x + alpha^r) for every root, in exponent form.
    std::array<int, kRoots + 1> next{};
    g_.fill(kFieldOrder);
    g_[0] = 0;
    int degree = 0;
    for (int r : root) {
        const int factor[2] = {r, 0};
        polyMult(g_.data(), degree, factor, 1, next.data());
        ++degree;
        for (int i = 0; i <= degree; ++i) g_[static_cast<size_t>(i)] = next[static_cast<size_t>(i)];
    }

    // Exponent 0 is the element 1, 32767 the element 0; nothing else may remain.
    for (int& c : g_) {
        if (c == 0)
            c = 1;
        else if (c == kFieldOrder)
            c = 0;
        else
            dbgprintf("BCH constructor error!\n");
    }
}

int BCH::multiply(int a, int b) { return gf::Multiply(a, b, kFieldOrder); }

int BCH::add(int a, int b) const {
    return gf::Add(a, b, exp2IntConversionTable.data(), inverse_.data());
}

void BCH::polyMult(const int* a, int degA, const int* b, int degB, int* out) const {
    gf::PolyMult(a, degA, b, degB, out, exp2IntConversionTable.data(), inverse_.data(),
                 kFieldOrder);
}

void BCH::findRemainderGF2(const int* dividend, int degDividend, const int* divisor,
                           int degDivisor, int* remainder) {
    if (degDivisor <= 0) return;
    for (int j = 0; j < degDivisor; ++j) remainder[j] = 0;
    // Horner's rule: remainder = remainder * x + next coefficient, reduced by the divisor.
    for (int i = degDividend; i >= 0; --i) {
        const int top = remainder[degDivisor - 1];
        for (int j = degDivisor - 1; j > 0; --j) remainder[j] = remainder[j - 1];
        remainder[0] = dividend[i] & 1;
        if (top != 0)
            for (int j = 0; j < degDivisor; ++j) remainder[j] ^= divisor[j] & 1;
    }
}

void BCH::encode(int* message, int* parity) const {
    for (int i = 0; i < kRoots; ++i) message[i] = 0;
    findRemainderGF2(message, kCodeBits - 1, g_.data(), kRoots, parity);
}

namespace {

// The BCH object and the encoder built on its generator, made once.
struct BootRomCode {
    BCH bch;
    BchEncoder encoder;

    static BchParams Params() {
        BchParams p;
        p.m = kM;
        p.primitivePoly = kFieldPoly;
        p.t = kT;
        p.dataBytes = BCH::kDataBytes;
        p.dataOrder = BchBitOrder::LsbFirst;         // bit 0 of byte 0 is x^16879
        p.parityOrder = BchParityOrder::LowFirstMsb;  // ecc[0] bit 7 is x^0
        p.parityBytes = BCH::kParityBytes;
        return p;
    }

    static std::array<uint8_t, BCH::kRoots + 1> Bits(const BCH& bch) {
        std::array<uint8_t, BCH::kRoots + 1> bits{};
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = bch.generator()[i] == 1 ? 1 : 0;
        return bits;
    }

    BootRomCode() : bch(), encoder(Params(), Bits(bch).data(), BCH::kRoots) {}
};

const BootRomCode& Code() {
    static const BootRomCode code;
    return code;
}

}  // namespace

const BCH& BootRomBch() { return Code().bch; }

const BchEncoder& BootRomBchEncoder() { return Code().encoder; }

void CalBootRomEcc(const unsigned char* data, unsigned char* ecc) {
    Code().encoder.Encode(data, ecc);
}
