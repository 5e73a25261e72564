#include "codecs/Hamming.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "CodecTestUtil.h"

using namespace codectest;

namespace {

using Code3 = std::array<unsigned char, 3>;

// The terms straight from their definition, one data bit at a time. The byte at offset i
// counts as index i ^ indexXor.
struct RefTerms {
    int lp[64] = {};
    int cp[6] = {};
};

RefTerms Reference(const uint8_t* d, size_t n, unsigned indexBits, uint32_t indexXor = 0) {
    RefTerms r;
    for (size_t i = 0; i < n; ++i)
        for (unsigned j = 0; j < 8; ++j) {
            if (((d[i] >> j) & 1) == 0) continue;
            const uint32_t idx = static_cast<uint32_t>(i) ^ indexXor;
            for (unsigned k = 0; k < indexBits; ++k) r.lp[2 * k + ((idx >> k) & 1)] ^= 1;
            for (unsigned m = 0; m < 3; ++m) r.cp[2 * m + ((j >> m) & 1)] ^= 1;
        }
    return r;
}

// The sector code table: byte 0 = LP7..LP0, byte 1 = LP15..LP8, byte 2 = CP5..CP0 LP17 LP16.
Code3 Pack3(const RefTerms& r) {
    Code3 c{0, 0, 0};
    for (int q = 0; q < 8; ++q) {
        c[0] = static_cast<unsigned char>(c[0] | (r.lp[q] << q));
        c[1] = static_cast<unsigned char>(c[1] | (r.lp[8 + q] << q));
    }
    c[2] = static_cast<unsigned char>(r.lp[16] | (r.lp[17] << 1));
    for (int q = 0; q < 6; ++q) c[2] = static_cast<unsigned char>(c[2] | (r.cp[q] << (2 + q)));
    return c;
}

Code3 Invert(Code3 c) {
    for (auto& b : c) b = static_cast<unsigned char>(~b);
    return c;
}

std::string Hex(const Code3& c) { return ToHex(c.data(), 3); }

Bytes FfExceptCleared(size_t byte, int bit) {
    Bytes d = Filled(512, 0xFF);
    d[byte] = static_cast<uint8_t>(d[byte] & ~(1u << bit));
    return d;
}

struct WorkedVector {
    const char* name;
    std::function<Bytes()> data;
    const char* plain;
    const char* inverted;
};

const WorkedVector kWorked[] = {
    {"erased", [] { return Filled(512, 0xFF); }, "00 00 00", "FF FF FF"},
    {"all zero", [] { return Filled(512, 0x00); }, "00 00 00", "FF FF FF"},
    {"byte 0 bit 0 cleared", [] { return FfExceptCleared(0, 0); }, "55 55 55", "AA AA AA"},
    {"byte 511 bit 7 cleared", [] { return FfExceptCleared(511, 7); }, "AA AA AA", "55 55 55"},
    {"byte 300 bit 2 cleared", [] { return FfExceptCleared(300, 2); }, "A5 59 66", "5A A6 99"},
    {"abc then zeros",
     [] {
         Bytes d = Filled(512, 0);
         d[0] = 'a';
         d[1] = 'b';
         d[2] = 'c';
         return d;
     },
     "03 00 3C", "FC FF C3"},
};

}  // namespace

TEST(Hamming512_3B, WorkedVectorsInEveryForm) {
    for (const auto& v : kWorked) {
        SCOPED_TRACE(v.name);
        const Bytes d = v.data();
        EccGen3(d.data(), false);
        EXPECT_EQ(Hex(EccGenResult()), v.plain);
        EccGen3(d.data(), true);
        EXPECT_EQ(Hex(EccGenResult()), v.inverted);
        Code3 s{0x11, 0x22, 0x33};
        EccGen_S(d.data(), s.data());
        EXPECT_EQ(Hex(s), v.inverted);
        EXPECT_EQ(Hex(Hamming512_3B(d.data())), v.plain);
    }
}

TEST(Hamming512_3B, MakeEcc512WorkedVectors) {
    make_ecc_512(FfExceptCleared(0, 0).data());
    EXPECT_EQ(Hex(EccGenResult()), "5A 55 55");
    make_ecc_512(FfExceptCleared(511, 7).data());
    EXPECT_EQ(Hex(EccGenResult()), "A5 AA AA");
    make_ecc_512(Filled(512, 0xFF).data());
    EXPECT_EQ(Hex(EccGenResult()), "00 00 00");
}

// Every one of the 4096 data bits alone: the code follows from the bit's byte index i and
// position j (LP(2k + bit k of i) and CP(2m + bit m of j) are set, nothing else), and flips
// exactly 12 of the 24 bits, one of each pair. make_ecc_512 numbers the byte as i ^ 3.
TEST(Hamming512_3B, EverySingleBitPosition) {
    auto expected = [](unsigned i, unsigned j) {
        unsigned b0 = 0, b1 = 0, b2 = 0;
        for (unsigned k = 0; k < 4; ++k) {
            b0 |= 1u << (2 * k + ((i >> k) & 1));
            b1 |= 1u << (2 * k + ((i >> (k + 4)) & 1));
        }
        b2 = 1u << ((i >> 8) & 1);
        for (unsigned m = 0; m < 3; ++m) b2 |= 1u << (2 + 2 * m + ((j >> m) & 1));
        return Code3{static_cast<unsigned char>(b0), static_cast<unsigned char>(b1),
                     static_cast<unsigned char>(b2)};
    };
    Bytes d = Filled(512, 0);
    for (unsigned i = 0; i < 512; ++i)
        for (unsigned j = 0; j < 8; ++j) {
            SCOPED_TRACE("byte " + std::to_string(i) + " bit " + std::to_string(j));
            d[i] = static_cast<uint8_t>(1u << j);
            EccGen3(d.data(), false);
            const Code3 plain = EccGenResult();
            ASSERT_EQ(Hex(plain), Hex(expected(i, j)));
            ASSERT_EQ(BitCount(plain.data(), 3), 12);
            EccGen3(d.data(), true);
            ASSERT_EQ(Hex(EccGenResult()), Hex(Invert(expected(i, j))));
            make_ecc_512(d.data());
            ASSERT_EQ(Hex(EccGenResult()), Hex(expected(i ^ 3, j)));
            d[i] = 0;
        }
}

TEST(Hamming512_3B, RandomSectorsMatchTheDefinition) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        EccGen3(d.data(), false);
        EXPECT_EQ(Hex(EccGenResult()), Hex(Pack3(Reference(d.data(), 512, 9))));
        make_ecc_512(d.data());
        const Code3 w32 = EccGenResult();
        EXPECT_EQ(Hex(w32), Hex(Pack3(Reference(d.data(), 512, 9, 3))));
        // The word order only renumbers bytes within a word: bytes 1 and 2 agree.
        const Code3 plain = Hamming512_3B(d.data());
        EXPECT_EQ(w32[1], plain[1]);
        EXPECT_EQ(w32[2], plain[2]);
    }
}

// The word order: make_ecc_512 of a sector equals EccGen3 of the same sector with the bytes
// of every 32-bit word reversed (its big-endian words stored little-endian).
TEST(Hamming512_3B, MakeEcc512ReadsBigEndianWords) {
    const Bytes d = RandomBytes(512, 77);
    Bytes swapped(512);
    for (size_t i = 0; i < 512; ++i) swapped[i] = d[i ^ 3];
    make_ecc_512(d.data());
    const Code3 w32 = EccGenResult();
    EXPECT_EQ(Hex(w32), Hex(Hamming512_3B(swapped.data())));
    EXPECT_EQ(Hex(w32), Hex(Hamming512_3B_W32(d.data())));
}

TEST(Hamming512_3B, CodeIsLinear) {
    for (uint32_t seed = 100; seed < 110; ++seed) {
        const Bytes a = RandomBytes(512, seed), b = RandomBytes(512, seed + 1000);
        const Code3 ca = Hamming512_3B(a.data()), cb = Hamming512_3B(b.data());
        const Code3 cx = Hamming512_3B(Xor(a, b).data());
        for (int k = 0; k < 3; ++k) EXPECT_EQ(cx[k], ca[k] ^ cb[k]);
    }
}

TEST(Hamming512_3B, SharedResultHoldsTheLastCallOnly) {
    const Bytes first = FfExceptCleared(0, 0), second = FfExceptCleared(300, 2);
    EccGen3(first.data(), false);
    const Code3 copy = EccGenResult();
    EccGen3(second.data(), false);
    EXPECT_EQ(Hex(copy), "55 55 55");  // a copy taken earlier keeps its bytes
    EXPECT_EQ(Hex(EccGenResult()), "A5 59 66");
    EXPECT_EQ(ecc_gen[0], 0xA5);

    // EccGen_S writes only to its own buffer.
    Code3 s{};
    EccGen_S(first.data(), s.data());
    EXPECT_EQ(Hex(s), "AA AA AA");
    EXPECT_EQ(Hex(EccGenResult()), "A5 59 66");
}

// The terms for block sizes other than 512, including sizes that are not a multiple of the
// 64-byte blocks the computation works in.
TEST(HammingTerms, AnyBlockSizeMatchesTheDefinition) {
    const size_t sizes[] = {1, 2, 7, 8, 63, 64, 65, 100, 128, 256, 300, 1000, 2048};
    for (size_t n : sizes) {
        for (uint32_t indexXor : {0u, 1u, 3u}) {
            SCOPED_TRACE("size " + std::to_string(n) + " xor " + std::to_string(indexXor));
            const Bytes d = RandomBytes(n, static_cast<uint32_t>(n * 7 + indexXor));
            unsigned bits = 0;
            while ((((n > 1 ? n - 1 : 0) | indexXor) >> bits) != 0) ++bits;
            const RefTerms r = Reference(d.data(), n, bits, indexXor);
            const HammingTerms t = HammingTermsOf(d.data(), n, indexXor);
            for (unsigned k = 0; k < bits; ++k) {
                EXPECT_EQ(t.LP(2 * k), static_cast<unsigned>(r.lp[2 * k])) << "LP" << 2 * k;
                EXPECT_EQ(t.LP(2 * k + 1), static_cast<unsigned>(r.lp[2 * k + 1]))
                    << "LP" << 2 * k + 1;
            }
            EXPECT_EQ(t.lineOdd >> bits, 0u);
            EXPECT_EQ(t.lineEven >> bits, 0u);
            for (unsigned q = 0; q < 6; ++q)
                EXPECT_EQ(t.CP(q), static_cast<unsigned>(r.cp[q])) << "CP" << q;
        }
    }
}
