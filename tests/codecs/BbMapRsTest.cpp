// The bad-block map sector code: the worked check bytes, and the packing against the
// remainder computed here symbol by symbol over GF(2^10).
#include <gtest/gtest.h>

#include "CodecTestUtil.h"
#include "codecs/BbMapRs.h"

using namespace codectest;

namespace {

TEST(BbMapRs, WorkedSectors) {
    Bytes check(10);
    Bytes ff(512, 0xFF);
    BbMapSectorCheck(ff.data(), check.data());
    EXPECT_EQ(check, (Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
    Bytes zeros(512, 0x00);
    // The buffer still holds the 0xFF result, so this match also shows that all ten bytes get
    // overwritten.
    BbMapSectorCheck(zeros.data(), check.data());
    EXPECT_EQ(check, Bytes(10, 0x00));
    ff[0] = 0xFC;
    BbMapSectorCheck(ff.data(), check.data());
    EXPECT_EQ(check, (Bytes{0xDB, 0xE7, 0xBD, 0x62, 0x62, 0x64, 0x6D, 0xAA, 0x1B, 0x80}));
}

// Shift-and-add product of two elements below 0x400, reduced by x^10 + x^3 + 1 (0x409).
unsigned Mul(unsigned a, unsigned b) {
    unsigned r = 0;
    for (; b != 0; b >>= 1, a <<= 1) {
        // Reducing before the add keeps r within 10 bits: Mul(0x200, 2) shifts a to 0x400, which
        // becomes 0x009.
        if (a & 0x400) a ^= 0x409;
        if (b & 1) r ^= a;
    }
    return r;
}

TEST(BbMapRs, PackingOfTheRemainder) {
    const unsigned g[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        unsigned p[8] = {};  // p[i]: coefficient of x^i of the remainder
        for (uint8_t byte : d) {
            const unsigned f = p[7] ^ byte;
            // Runs downward so p[i - 1] is still the previous step's value; g[8] is 1 and needs no
            // product.
            for (int i = 7; i > 0; --i) p[i] = p[i - 1] ^ Mul(f, g[i]);
            p[0] = Mul(f, g[0]);
        }
        Bytes want(10, 0);
        // Eight 10-bit symbols fill the 80 bits, low bit first: bit 0 of p[1] lands in byte 1, bit
        // 2.
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 10; ++k)
                if ((p[i] >> k) & 1) want[size_t((10 * i + k) / 8)] |= uint8_t(1u << ((10 * i + k) % 8));
        Bytes check(10);
        BbMapSectorCheck(d.data(), check.data());
        EXPECT_EQ(check, want) << "seed " << seed;
    }
}

}  // namespace
