// The ICERA codes against their definitions: the header checksum (with a vector that
// tells the OR fold from an end-around add), the 2-byte chunk code from its parity terms,
// and the BCH parity against the shift register the target runs.
#include <gtest/gtest.h>

#include "CodecTestUtil.h"
#include "codecs/IceraCodes.h"

using namespace codectest;

namespace {

TEST(CalculateChecksumI4, ZerosGiveAllOnes) {
    const Bytes zeros(56, 0x00);
    EXPECT_EQ(CalculateChecksumI4(zeros.data(), zeros.size()), 0xFFFFFFFFu);
}

TEST(CalculateChecksumI4, FoldsByOr) {
    // One group 80 01 01 xx: (0x01 << 16) + (0x80 << 8) + 0x01 = 0x18001; the OR fold
    // gives 0x8001 (an add would give 0x8002), complemented.
    const Bytes d = {0x80, 0x01, 0x01, 0x77, 0, 0, 0, 0};
    EXPECT_EQ(CalculateChecksumI4(d.data(), d.size()), 0xFFFF7FFEu);
    // b3 is not used; a trailing partial group is not read.
    const Bytes e = {0x80, 0x01, 0x01, 0x00, 0, 0, 0, 0, 0xAB};
    EXPECT_EQ(CalculateChecksumI4(e.data(), e.size()), 0xFFFF7FFEu);
}

uint16_t ChunkCodeByDefinition(const Bytes& d) {
    unsigned a = 0, b = 0;
    for (unsigned i = 0; i < 528; ++i) {
        a ^= d[i];
        int ones = 0;
        for (int k = 0; k < 8; ++k) ones += (d[i] >> k) & 1;
        if (ones % 2 == 1) b ^= i;
    }
    auto x = [a](int k) { return (a >> k) & 1u; };
    unsigned r = (x(0) ^ x(1) ^ x(5) ^ x(6) ^ x(7)) << 0;
    r |= (x(1) ^ x(3) ^ x(4) ^ x(7)) << 1;
    r |= (x(0) ^ x(1) ^ x(2) ^ x(4) ^ x(6)) << 2;
    r |= (x(0) ^ x(2) ^ x(3) ^ x(5)) << 3;
    return uint16_t(r | (b << 4));
}

TEST(MphalnandEcc, ByHandAndByDefinition) {
    Bytes d(528, 0x00);
    EXPECT_EQ(mphalnand_ECCCalculate(d.data()), 0x0000);
    d[5] = 0x01;  // a = 01: bits 0, 2, 3; B = 5
    EXPECT_EQ(mphalnand_ECCCalculate(d.data()), 0x005D);
    const Bytes ff(528, 0xFF);  // every byte even, a = 0
    EXPECT_EQ(mphalnand_ECCCalculate(ff.data()), 0x0000);
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const Bytes r = RandomBytes(528, seed);
        EXPECT_EQ(mphalnand_ECCCalculate(r.data()), ChunkCodeByDefinition(r)) << seed;
    }
}

// The target's register: 52 bits, bytes least significant bit first, feedback 0x97479 in
// the upper 20 bits and 0x8D860000 in the lower 32.
Bytes RegisterParity(const Bytes& d, size_t n) {
    const uint64_t P = (uint64_t{0x97479} << 32) | 0x8D860000u;
    uint64_t R = 0;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) {
            const uint64_t f = (R & 1u) ^ ((d[i] >> k) & 1u);
            R >>= 1;
            if (f != 0) R ^= P;
        }
    Bytes out(8);
    for (int k = 0; k < 4; ++k) out[size_t(k)] = uint8_t(R >> (8 * k));
    const uint32_t hi = uint32_t(R >> 32);
    for (int k = 0; k < 4; ++k) out[size_t(4 + k)] = uint8_t(hi >> (8 * k));
    return out;
}

TEST(IceraBch4, ZeroChunkAndTheRegisterForm) {
    const Bytes zeros(528, 0x00);
    Bytes p(8, 0xAA);
    IceraBch4Parity(zeros.data(), 528, p.data());
    EXPECT_EQ(p, Bytes(8, 0x00));
    for (uint32_t seed = 1; seed <= 8; ++seed)
        for (size_t n : {size_t{528}, size_t{520}}) {
            const Bytes r = RandomBytes(528, seed);
            IceraBch4Parity(r.data(), n, p.data());
            EXPECT_EQ(p, RegisterParity(r, n)) << "seed " << seed << " length " << n;
        }
}

}  // namespace
