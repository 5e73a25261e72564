#include "codecs/HammingNfc24.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "CodecTestUtil.h"

using namespace codectest;

namespace {

// The code from the 256-word definition: word k = byte 2k + 256 * byte 2k+1; a data bit
// b of word k has the address bits k0..k7 (i = 0..7) and b0..b3 (i = 8..11); result bit
// 2i + 1 is the XOR of the bits whose address bit i is 1, bit 2i of those where it is 0;
// the 24 bits are then complemented.
uint32_t Reference(const Bytes& d) {
    uint32_t r = 0;
    for (unsigned k = 0; k < 256; ++k) {
        const unsigned w = d[2 * k] | (d[2 * k + 1] << 8);
        for (unsigned b = 0; b < 16; ++b) {
            if (((w >> b) & 1) == 0) continue;
            const unsigned address = k | (b << 8);
            for (unsigned i = 0; i < 12; ++i) r ^= 1u << (2 * i + ((address >> i) & 1));
        }
    }
    return ~r & 0xFFFFFFu;
}

// The three bytes a sector stores: value bits 0-7, 8-15, 16-23.
std::string Stored(uint32_t v) {
    const std::array<uint8_t, 3> b = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                      static_cast<uint8_t>(v >> 16)};
    return ToHex(b.data(), 3);
}

struct Vector {
    const char* name;
    Bytes data;
    const char* stored;
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.name; }

Bytes Abc() {
    Bytes d = Filled(512, 0x00);
    d[0] = 'a';
    d[1] = 'b';
    d[2] = 'c';
    return d;
}

Bytes Only(size_t byte, uint8_t value) {
    Bytes d = Filled(512, 0x00);
    d[byte] = value;
    return d;
}

Bytes Ramp() {
    Bytes d(512);
    for (size_t i = 0; i < 512; ++i) d[i] = static_cast<uint8_t>(i);
    return d;
}

class Nfc24Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Nfc24Vectors, StoredBytes) {
    const Vector& v = GetParam();
    EXPECT_EQ(Stored(Hamming512_NFC24(v.data.data())), v.stored);
    EXPECT_EQ(Stored(Reference(v.data)), v.stored);
}

INSTANTIATE_TEST_SUITE_P(Worked, Nfc24Vectors,
                         ::testing::Values(Vector{"AllFF", Filled(512, 0xFF), "FF FF FF"},
                                           Vector{"AllZero", Filled(512, 0x00), "FF FF FF"},
                                           Vector{"AbcThenZeros", Abc(), "FF FF 30"},
                                           // Every even term 0 and every odd term 1.
                                           Vector{"OnlyByte0Bit0", Only(0, 0x01), "AA AA AA"},
                                           Vector{"RampTwice", Ramp(), "FF FF FF"}),
                         [](const ::testing::TestParamInfo<Vector>& i) { return std::string(i.param.name); });

TEST(Nfc24, EverySingleBitMatchesTheWordDefinition) {
    for (size_t byte = 0; byte < 512; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            const Bytes d = Only(byte, static_cast<uint8_t>(1u << bit));
            const uint32_t got = Hamming512_NFC24(d.data());
            ASSERT_EQ(got, Reference(d)) << "byte " << byte << " bit " << bit;
            // One bit of each of the twelve complementary pairs.
            ASSERT_EQ(__builtin_popcount(got ^ 0xFFFFFFu), 12) << "byte " << byte << " bit " << bit;
        }
}

TEST(Nfc24, RandomSectorsMatchTheWordDefinition) {
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        ASSERT_EQ(Hamming512_NFC24(d.data()), Reference(d)) << "seed " << seed;
    }
}

TEST(Nfc24, ReadsOnlyItsSector) {
    Bytes d = RandomBytes(600, 7);
    const uint32_t before = Hamming512_NFC24(d.data());
    for (size_t i = 512; i < d.size(); ++i) d[i] = static_cast<uint8_t>(~d[i]);
    EXPECT_EQ(Hamming512_NFC24(d.data()), before);
}

}  // namespace
