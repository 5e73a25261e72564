// The controller Hamming codes over 512-byte sectors and 3 spare bytes: the i.MX NFC main
// and spare values, the Xilinx and MPC8313 orders. Expected bytes are hand-worked vectors
// and the terms taken one data bit at a time, placed by the layouts written out bit by bit.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "CodecTestUtil.h"
#include "ReferenceControllerHamming.h"
#include "ReferenceHamming.h"
#include "codecs/Hamming512_3B_XIL.h"
#include "codecs/HammingNfc24.h"

using namespace codectest;

namespace {

// Puts the least significant byte first: 0x01AA with n = 2 becomes AA 01. Bits above byte n - 1
// are dropped, and n must not exceed sizeof(unsigned long), or the shift is undefined.
Bytes LowBytes(unsigned long v, size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    return out;
}
// Only the pointer reaches the code, so d must hold a full 512-byte sector. Bits of the result
// above bit 23 take no part in the comparison.
Bytes NfcMain(const Bytes& d) { return LowBytes(make_ecc_512byte(d.data()), 3); }
Bytes NfcSpare(const Bytes& d) { return LowBytes(make_ecc_3byte(d.data()), 2); }
Bytes Xilinx(const Bytes& d) {
    Bytes e(3);
    Compute512_Xil(d.data(), e.data(), 0);
    return e;
}
Bytes Mpc8313(const Bytes& d) {
    Bytes e(3);
    Compute512_MPC8313(d.data(), e.data(), 0);
    return e;
}

// The index is not checked, so at must be below n.
Bytes With(size_t n, uint8_t fill, size_t at, uint8_t value) {
    Bytes d(n, fill);
    d[at] = value;
    return d;
}
// The cast wraps at 256, so the sector holds 0..255 twice. Each parity term then covers an even
// number of one bits, which is why its worked NFC bytes equal those of a blank sector.
Bytes RampTwice() {
    Bytes d(512);
    for (size_t i = 0; i < 512; ++i) d[i] = static_cast<uint8_t>(i);
    return d;
}

// The expected strings are compared as text with ToHex output, so they need upper-case digits and
// single spaces between bytes.
struct MainVector {
    const char* name;
    Bytes data;
    const char* nfc;      // spare bytes 6, 7, 8
    const char* xilinx;   // empty: no worked value
    const char* mpc8313;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MainVector. Failures then show the row's name instead of a dump of the object.
void PrintTo(const MainVector& v, std::ostream* os) { *os << v.name; }

class ControllerMainVectors : public ::testing::TestWithParam<MainVector> {};

// Both the code and the reference give the worked bytes; without worked bytes they agree.
void ExpectCode(const Bytes& code, const Bytes& reference, const char* worked) {
    if (std::string(worked).empty()) {
        EXPECT_EQ(ToHex(code), ToHex(reference));
        return;
    }
    // Holding the reference to the worked bytes as well separates a mistake in the reference from
    // one in the code.
    EXPECT_EQ(ToHex(reference), worked);
    EXPECT_EQ(ToHex(code), worked);
}

TEST_P(ControllerMainVectors, WorkedBytesAndBitByBitTerms) {
    const MainVector& v = GetParam();
    ExpectCode(NfcMain(v.data), RefNfcMain(v.data), v.nfc);
    ExpectCode(Xilinx(v.data), RefXilinx(v.data), v.xilinx);
    ExpectCode(Mpc8313(v.data), RefMpc8313(v.data), v.mpc8313);
}

// Byte0IsFE repeats the codes of Byte0Is01 because inverting a sector flips 2048 bits in each
// term, an even number. In Byte0Is03 the two ones differ only in address bit 0, so only that pair
// of terms is odd and stored as 0: 0xFFEFFE, or FE EF FF in the Xilinx order.
INSTANTIATE_TEST_SUITE_P(
    Worked, ControllerMainVectors,
    ::testing::Values(
        MainVector{"AllFF", Filled(512, 0xFF), "FF FF FF", "FF FF FF", "FF FF FF"},
        MainVector{"AllZero", Filled(512, 0x00), "FF FF FF", "FF FF FF", "FF FF FF"},
        MainVector{"Byte0Is01", With(512, 0x00, 0, 0x01), "AA AA AA", "FF 0F 00", "AA AA AA"},
        MainVector{"Byte0Is80", With(512, 0x00, 0, 0x80), "AA AA 95", "F8 7F 00", "AA AA 56"},
        MainVector{"Byte511Is01", With(512, 0x00, 511, 0x01), "55 55 6A", "07 80 FF", "55 55 A9"},
        MainVector{"Byte0Is03", With(512, 0x00, 0, 0x03), "FF FF FC", "FE EF FF", "FF FF F3"},
        MainVector{"Byte0IsFE", With(512, 0xFF, 0, 0xFE), "AA AA AA", "FF 0F 00", "AA AA AA"},
        MainVector{"RampTwice", RampTwice(), "FF FF FF", "", ""},
        MainVector{"Random", RandomBytes(512, 21), "", "", ""}),
    [](const ::testing::TestParamInfo<MainVector>& i) { return std::string(i.param.name); });

// Here the Xilinx bytes are checked against a value built in the loop, independent of RefXilinx.
// ASSERT ends the test at the first bad address rather than reporting up to 4096 of them.
TEST(ControllerHamming, EverySingleBitMatchesTheTerms) {
    for (size_t byte = 0; byte < 512; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit) {
            const Bytes d = With(512, 0x00, byte, static_cast<uint8_t>(1u << bit));
            const unsigned a = static_cast<unsigned>(8 * byte + bit);
            // A single one bit: E(k) set where address bit k is 0, O(k) where it is 1.
            uint32_t v = 0;
            // Byte 0 bit 7 is address 7: k = 0..2 set bits 12..14 and k = 3..11 set bits 3..11,
            // giving 0x7FF8, the F8 7F 00 of the Byte0Is80 row.
            for (unsigned k = 0; k < 12; ++k) v |= 1u << (((a >> k) & 1) ? 12 + k : k);
            ASSERT_EQ(ToHex(Xilinx(d)), ToHex(LowBytes(v, 3))) << "address " << a;
            ASSERT_EQ(Mpc8313(d), RefMpc8313(d)) << "address " << a;
            ASSERT_EQ(NfcMain(d), RefNfcMain(d)) << "address " << a;
        }
}

// Dense data makes many bits cancel within each term, which sectors with a single one bit cannot
// exercise.
TEST(ControllerHamming, RandomSectorsMatchTheTerms) {
    for (uint32_t seed = 1; seed <= 32; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        ASSERT_EQ(Xilinx(d), RefXilinx(d)) << "seed " << seed;
        ASSERT_EQ(Mpc8313(d), RefMpc8313(d)) << "seed " << seed;
        ASSERT_EQ(NfcMain(d), RefNfcMain(d)) << "seed " << seed;
    }
}

// The two units have different codes: the second matches Byte0Is01 and the first is all 0xFF.
// Ignoring the offset would therefore give FF FF FF where FF 0F 00 or AA AA AA is expected.
TEST(ControllerHamming, OffsetSelectsTheUnit) {
    Bytes page(1024, 0x00);
    for (size_t i = 0; i < 512; ++i) page[i] = 0xFF;
    page[512] = 0x01;
    Bytes e(3);
    Compute512_Xil(page.data(), e.data(), 512);
    EXPECT_EQ(ToHex(e), "FF 0F 00");
    Compute512_MPC8313(page.data(), e.data(), 512);
    EXPECT_EQ(ToHex(e), "AA AA AA");
    // The buffer still holds AA AA AA from the previous call, so this passes only if all three
    // bytes are rewritten.
    Compute512_Xil(page.data(), e.data(), 0);
    EXPECT_EQ(ToHex(e), "FF FF FF");
}

struct SpareVector {
    const char* name;
    Bytes data;
    unsigned long value;
};

void PrintTo(const SpareVector& v, std::ostream* os) { *os << v.name; }

class NfcSpareVectors : public ::testing::TestWithParam<SpareVector> {};

TEST_P(NfcSpareVectors, WorkedValueAndBitByBitTerms) {
    const SpareVector& v = GetParam();
    // Compares the whole return value, so a stray bit above bit 9 fails here, whereas NfcSpare
    // keeps only the low 16 bits.
    EXPECT_EQ(make_ecc_3byte(v.data.data()), v.value);
    EXPECT_EQ(ToHex(RefNfcSpare(v.data)), ToHex(LowBytes(v.value, 2)));
}

// OnlyByte2Bit7 is address 23, binary 10111. Compared with address 0 (0x02AA), the four lower
// pairs swap their bits while bits 9 and 8 stay, giving 0x0255.
INSTANTIATE_TEST_SUITE_P(
    Worked, NfcSpareVectors,
    ::testing::Values(SpareVector{"Bbt", Bytes{'B', 'b', 't'}, 0x01AA},
                      SpareVector{"AllFF", Filled(3, 0xFF), 0x03FF},
                      SpareVector{"AllZero", Filled(3, 0x00), 0x03FF},
                      SpareVector{"OnlyByte2Bit7", Bytes{0, 0, 0x80}, 0x0255},
                      SpareVector{"OnlyByte0Bit0", Bytes{0x01, 0, 0}, 0x02AA}),
    [](const ::testing::TestParamInfo<SpareVector>& i) { return std::string(i.param.name); });

TEST(NfcSpare, EverySingleBitMatchesTheTerms) {
    for (size_t byte = 0; byte < 3; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit) {
            Bytes d = With(3, 0x00, byte, static_cast<uint8_t>(1u << bit));
            ASSERT_EQ(NfcSpare(d), RefNfcSpare(d)) << "byte " << byte << " bit " << bit;
            // One bit of each of the five complementary pairs.
            ASSERT_EQ(__builtin_popcountl(make_ecc_3byte(d.data()) ^ 0x3FFul), 5);
        }
    // Several ones at once check that the terms combine by XOR, beyond the 24 single-bit cases.
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        const Bytes d = RandomBytes(3, seed);
        ASSERT_EQ(NfcSpare(d), RefNfcSpare(d)) << "seed " << seed;
    }
}

}  // namespace
