// The byte packings of the Hamming terms: the SmartMedia code of 256-byte pieces, the two
// 12-bit words over 512 bytes in their plain and complemented forms, and the short codes
// over 256 and 8 bytes. Each is checked against its worked vectors and, bit by bit, against
// the terms computed from their definition and placed by the code's layout as written out
// here.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "CodecTestUtil.h"
#include "ReferenceHamming.h"
#include "codecs/Hamming.h"
#include "codecs/Hamming256_3B.h"
#include "codecs/Hamming512_2x12.h"
#include "codecs/HammingEcc2.h"

using namespace codectest;

namespace {

template <size_t N>
Bytes ToBytes(const std::array<unsigned char, N>& a) {
    return Bytes(a.begin(), a.end());
}

// Every code in each of its forms: the array form and the output-pointer form the schemes call
// (the buffer prefilled, so that a byte left unwritten shows).
Bytes SmartMedia(const uint8_t* d) { return ToBytes(Hamming256_3B(d)); }
Bytes SmartMediaOuts(const uint8_t* d) {
    unsigned char o1 = 0x5A, o2 = 0x5A, o3 = 0x5A;
    SmartMediaEcc21(d, &o1, &o2, &o3);
    return {o2, o1, o3};  // the spare order
}
Bytes TwoWords(const uint8_t* d) { return ToBytes(Hamming512_2x12(d)); }
Bytes EvenOdd(const uint8_t* d) { return ToBytes(Hamming512_3B_EO(d)); }
Bytes TwoWordsGetEccVal(const uint8_t* d) {
    Bytes e(4, 0x5A);
    GetECCVal(d, e.data());
    return e;
}
Bytes V1(const uint8_t* d) { return ToBytes(ComputeECC_V1(d)); }
Bytes V1Out(const uint8_t* d) {
    Bytes e(4, 0x5A);
    ComputeECC_V1(d, e.data());
    return e;
}
Bytes Ecc2_256(const uint8_t* d) { return ToBytes(Hamming256_ECC2(d)); }
Bytes Ecc2_256Out(const uint8_t* d) {
    Bytes e(3, 0x5A);
    make_ecc_256_ECC2(e.data(), d);
    return e;
}
Bytes Ecc2_8(const uint8_t* d) { return ToBytes(Hamming8_ECC2(d)); }
Bytes Ecc2_8Out(const uint8_t* d) {
    Bytes e(2, 0x5A);
    make_ecc_8_ECC2(e.data(), d);
    return e;
}

struct CodeRow {
    const char* name;
    size_t blockBytes;
    unsigned indexBits;  // line terms LP0 .. LP(2 * indexBits - 1)
    std::function<Bytes(const uint8_t*)> code;
    Layout layout;  // bits 0 .. 7 of every byte
};

// SmartMedia order: LP7 .. LP0, LP15 .. LP8, CP5 .. CP0 1 1 (most significant first),
// every term inverted.
const Layout kSmartMediaLayout = {
    {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
    {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
    {"1", "1", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"}};
const Layout kTwoWordsLayout = {
    {"CP0", "CP2", "CP4", "LP0", "LP2", "LP4", "LP6", "LP8"},
    {"LP10", "LP12", "LP14", "LP16", "0", "0", "0", "0"},
    {"CP1", "CP3", "CP5", "LP1", "LP3", "LP5", "LP7", "LP9"},
    {"LP11", "LP13", "LP15", "LP17", "0", "0", "0", "0"}};
// The odd word high byte first, then the even word, complemented.
const Layout kV1Layout = {
    {"~LP11", "~LP13", "~LP15", "~LP17", "1", "1", "1", "1"},
    {"~CP1", "~CP3", "~CP5", "~LP1", "~LP3", "~LP5", "~LP7", "~LP9"},
    {"~LP10", "~LP12", "~LP14", "~LP16", "1", "1", "1", "1"},
    {"~CP0", "~CP2", "~CP4", "~LP0", "~LP2", "~LP4", "~LP6", "~LP8"}};
const Layout kEcc2_256Layout = {
    {"~LP2", "~LP4", "~LP6", "~LP8", "~LP10", "~LP12", "~LP14", "0"},
    {"~LP11", "~LP13", "~LP15", "0", "~CP0", "~CP2", "~CP4", "~LP0"},
    {"~CP1", "~CP3", "~CP5", "~LP1", "~LP3", "~LP5", "~LP7", "~LP9"}};
// Over 8 bytes index bit 3 is clear for every byte: LP6 covers the whole block and LP7
// none, so the definition with four index bits gives them.
const Layout kEcc2_8Layout = {
    {"~CP0", "~CP2", "~CP4", "~LP0", "~LP2", "~LP4", "~LP6", "0"},
    {"~CP1", "~CP3", "~CP5", "~LP1", "~LP3", "~LP5", "~LP7", "0"}};

// LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0 / the odd terms / LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10,
// most significant bit first.
const Layout kEvenOddLayout = {
    {"CP0", "CP2", "CP4", "LP0", "LP2", "LP4", "LP6", "LP8"},
    {"CP1", "CP3", "CP5", "LP1", "LP3", "LP5", "LP7", "LP9"},
    {"LP10", "LP12", "LP14", "LP16", "LP11", "LP13", "LP15", "LP17"}};

const CodeRow kCodes[] = {
    {"Hamming512_3B_EO", 512, 9, EvenOdd, kEvenOddLayout},
    {"Hamming256_3B", 256, 8, SmartMedia, kSmartMediaLayout},
    {"SmartMediaEcc21", 256, 8, SmartMediaOuts, kSmartMediaLayout},
    {"Hamming512_2x12", 512, 9, TwoWords, kTwoWordsLayout},
    {"GetECCVal", 512, 9, TwoWordsGetEccVal, kTwoWordsLayout},
    {"ComputeECC_V1", 512, 9, V1, kV1Layout},
    {"ComputeECC_V1_Out", 512, 9, V1Out, kV1Layout},
    {"Hamming256_ECC2", 256, 8, Ecc2_256, kEcc2_256Layout},
    {"make_ecc_256_ECC2", 256, 8, Ecc2_256Out, kEcc2_256Layout},
    {"Hamming8_ECC2", 8, 4, Ecc2_8, kEcc2_8Layout},
    {"make_ecc_8_ECC2", 8, 4, Ecc2_8Out, kEcc2_8Layout},
};

class HammingPackings : public ::testing::TestWithParam<CodeRow> {};

Bytes Expected(const CodeRow& c, const Bytes& d) {
    return PackByLayout(TermsByDefinition(d.data(), d.size(), c.indexBits), c.layout);
}

}  // namespace

// Every data bit alone, on an all-zero and on an all-one block: the code is the layout
// filled with the terms of that one bit, and a flip changes one term of every pair.
TEST_P(HammingPackings, EverySingleBit) {
    const CodeRow& c = GetParam();
    for (uint8_t background : {uint8_t{0x00}, uint8_t{0xFF}}) {
        Bytes d = Filled(c.blockBytes, background);
        const Bytes base = c.code(d.data());
        ASSERT_EQ(ToHex(base), ToHex(Expected(c, d)));
        for (size_t i = 0; i < c.blockBytes; ++i)
            for (unsigned j = 0; j < 8; ++j) {
                d[i] = static_cast<uint8_t>(d[i] ^ (1u << j));
                const Bytes got = c.code(d.data());
                ASSERT_EQ(ToHex(got), ToHex(Expected(c, d)))
                    << "background " << int(background) << " byte " << i << " bit " << j;
                // Three column pairs and one pair per index bit (for 8 bytes the LP6/LP7
                // pair is one term, LP7 being fixed).
                const unsigned pairs = 3 + (c.blockBytes == 8 ? 4 : c.indexBits);
                ASSERT_EQ(BitCount(Xor(got, base).data(), got.size()), static_cast<int>(pairs))
                    << "byte " << i << " bit " << j;
                d[i] = background;
            }
    }
}

TEST_P(HammingPackings, RandomBlocksMatchTheDefinition) {
    const CodeRow& c = GetParam();
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        const Bytes d = RandomBytes(c.blockBytes, seed);
        EXPECT_EQ(ToHex(c.code(d.data())), ToHex(Expected(c, d))) << "seed " << seed;
    }
}

// Two calls in a row are independent: no result is kept between them.
TEST_P(HammingPackings, CallsShareNoResult) {
    const CodeRow& c = GetParam();
    const Bytes a = RandomBytes(c.blockBytes, 5), b = RandomBytes(c.blockBytes, 6);
    const Bytes ca = c.code(a.data());
    const Bytes cb = c.code(b.data());
    EXPECT_EQ(ToHex(c.code(a.data())), ToHex(ca));
    EXPECT_EQ(ToHex(cb), ToHex(Expected(c, b)));
}

INSTANTIATE_TEST_SUITE_P(Codes, HammingPackings, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeRow>& i) {
                             return std::string(i.param.name);
                         });

namespace {

struct Vector {
    const char* name;
    std::function<Bytes(const uint8_t*)> code;
    Bytes data;
    const char* expected;
};

Bytes With(size_t n, std::initializer_list<std::pair<size_t, uint8_t>> bytes, uint8_t fill = 0) {
    Bytes d = Filled(n, fill);
    for (const auto& [i, v] : bytes) d[i] = v;
    return d;
}

Bytes Ramp(size_t n) {
    Bytes d(n);
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i);
    return d;
}

Bytes Abc(size_t n) { return With(n, {{0, 'a'}, {1, 'b'}, {2, 'c'}}); }

class HammingWorkedVectors : public ::testing::TestWithParam<Vector> {};

}  // namespace

TEST_P(HammingWorkedVectors, GiveTheirBytes) {
    const Vector& v = GetParam();
    EXPECT_EQ(ToHex(v.code(v.data.data())), ToHex(FromHex(v.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Published, HammingWorkedVectors,
    ::testing::Values(
        // SmartMedia pieces, in the spare order.
        Vector{"SmartMediaErased", SmartMedia, Filled(256, 0xFF), "FF FF FF"},
        Vector{"SmartMediaZero", SmartMedia, Filled(256, 0x00), "FF FF FF"},
        Vector{"SmartMediaByte0Bit0", SmartMedia, With(256, {{0, 0x01}}), "AA AA AB"},
        Vector{"SmartMediaOutsByte0Bit0", SmartMediaOuts, With(256, {{0, 0x01}}), "AA AA AB"},
        // The two words, plain.
        Vector{"TwoWordsErased", TwoWords, Filled(512, 0xFF), "00 00 00 00"},
        Vector{"TwoWordsZero", TwoWords, Filled(512, 0x00), "00 00 00 00"},
        Vector{"TwoWordsRampTwice", TwoWords, Ramp(512), "00 00 00 00"},
        Vector{"TwoWordsByte0Is01", TwoWords, With(512, {{0, 0x01}}), "FF 0F 00 00"},
        Vector{"TwoWordsByte511Is80", TwoWords, With(512, {{511, 0x80}}), "00 00 FF 0F"},
        Vector{"TwoWordsAbc", TwoWords, Abc(512), "0B 00 0B 00"},
        Vector{"GetECCValAbc", TwoWordsGetEccVal, Abc(512), "0B 00 0B 00"},
        // The two words, odd word first, complemented.
        Vector{"V1Erased", V1, Filled(512, 0xFF), "FF FF FF FF"},
        Vector{"V1Zero", V1, Filled(512, 0x00), "FF FF FF FF"},
        Vector{"V1RampTwice", V1, Ramp(512), "FF FF FF FF"},
        Vector{"V1Byte0Is01", V1, With(512, {{0, 0x01}}), "FF FF F0 00"},
        Vector{"V1Byte511Is80", V1, With(512, {{511, 0x80}}), "F0 00 FF FF"},
        Vector{"V1Abc", V1, Abc(512), "FF F4 FF F4"},
        // A table sector with blocks 0, 5 and 1023 marked bad: only CP0 and CP1 are set.
        Vector{"V1TableBad0_5_1023", V1Out, With(512, {{0, 0xFC}, {1, 0xF3}, {255, 0x3F}}, 0xFF),
               "FF FE FF FE"},
        // The short codes, complemented.
        Vector{"Ecc2_256Erased", Ecc2_256, Filled(256, 0xFF), "7F F7 FF"},
        Vector{"Ecc2_256Zero", Ecc2_256, Filled(256, 0x00), "7F F7 FF"},
        Vector{"Ecc2_256Ramp", Ecc2_256, Ramp(256), "7F F7 FF"},
        Vector{"Ecc2_256Byte0Is01", Ecc2_256, With(256, {{0, 0x01}}), "00 07 FF"},
        Vector{"Ecc2_256Byte255Is80", Ecc2_256, With(256, {{255, 0x80}}), "7F F0 00"},
        Vector{"Ecc2_256Abc", Ecc2_256Out, Abc(256), "7F 47 F4"},
        Vector{"Ecc2_8Zero", Ecc2_8, Filled(8, 0x00), "7F 7F"},
        Vector{"Ecc2_8Erased", Ecc2_8, Filled(8, 0xFF), "7F 7F"},
        Vector{"Ecc2_8Byte0Is01", Ecc2_8, With(8, {{0, 0x01}}), "00 7F"},
        Vector{"Ecc2_8Byte7Is80", Ecc2_8, With(8, {{7, 0x80}}), "3F 40"},
        Vector{"Ecc2_8Abc", Ecc2_8Out, Abc(8), "74 74"}),
    [](const ::testing::TestParamInfo<Vector>& i) { return std::string(i.param.name); });
