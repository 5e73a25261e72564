// The Hamming formatters of the replacement-block, XSR, relocation-table and block-map
// layouts: worked vectors, and every single data bit (and random blocks) against parity
// terms computed here from their definitions, one data bit at a time, and placed by each
// code's layout as written out below.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "CodecTestUtil.h"
#include "ReferenceHamming.h"
#include "codecs/Hamming.h"
#include "codecs/HammingFormatters.h"

using namespace codectest;

namespace {

template <size_t N>
Bytes ToBytes(const std::array<unsigned char, N>& a) {
    return Bytes(a.begin(), a.end());
}
Bytes LittleEndian(uint32_t v, size_t n) {
    Bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(v >> (8 * k));
    return b;
}

Bytes Layouted(const Bytes& d, unsigned indexBits, const Layout& layout) {
    return PackByLayout(TermsByDefinition(d.data(), d.size(), indexBits), layout);
}

// Layouts, bits 0 .. 7 of every byte. With ten index bits over 512 bytes LP18 (index
// bit 9 clear: every byte) is the parity of all data.
const Layout kGenM = {
    {"~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7", "~LP8", "~LP9"},
    {"~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15", "~LP16", "~LP17"},
    {"~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5", "~LP1", "~LP0"}};
const Layout k4B = {
    {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
    {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
    {"~LP16", "~LP17", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"},
    {"0", "0", "0", "0", "~LP18", "1", "~LP18", "1"}};
// LP15 .. LP8, LP7 .. LP0, CP5 .. CP0 1 1: the Monahans piece code and the header form of
// the 32-bit block-map code.
const Layout kHighLineFirst = {
    {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
    {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
    {"1", "1", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"}};
// The 32-bit code, little-endian: CP0 .. CP5, then LP0 .. LP25, all inverted.
const Layout kDcl = {
    {"~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5", "~LP0", "~LP1"},
    {"~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7", "~LP8", "~LP9"},
    {"~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15", "~LP16", "~LP17"},
    {"~LP18", "~LP19", "~LP20", "~LP21", "~LP22", "~LP23", "~LP24", "~LP25"}};
// The 24-bit code, little-endian: the odd word, then the even word, plain.
const Layout kSwEcc = {
    {"CP1", "CP3", "CP5", "LP1", "LP3", "LP5", "LP7", "LP9"},
    {"LP11", "LP13", "LP15", "LP17", "CP0", "CP2", "CP4", "LP0"},
    {"LP2", "LP4", "LP6", "LP8", "LP10", "LP12", "LP14", "LP16"}};
// The stored form: every byte of the 24-bit code complemented.
const Layout kSwEccStored = {
    {"~CP1", "~CP3", "~CP5", "~LP1", "~LP3", "~LP5", "~LP7", "~LP9"},
    {"~LP11", "~LP13", "~LP15", "~LP17", "~CP0", "~CP2", "~CP4", "~LP0"},
    {"~LP2", "~LP4", "~LP6", "~LP8", "~LP10", "~LP12", "~LP14", "~LP16"}};
// The tag code: complemented code bits 0 .. 7, then bits 12 .. 19.
const Layout kTagCode = {
    {"~CP1", "~CP3", "~CP5", "~LP1", "~LP3", "~LP5", "~LP7", "~LP9"},
    {"~CP0", "~CP2", "~CP4", "~LP0", "~LP2", "~LP4", "~LP6", "~LP8"}};

// The ADI code from its own definition: P(attribute, v) over units and positions, each
// byte four pairs (value 1, then value 0) most significant first, every bit inverted.
struct Attr {
    bool position;  // false: unit index bit
    unsigned bit;
};
Bytes AdiReference(const Bytes& d, unsigned wordSize) {
    int index[2][16] = {}, position[2][16] = {};
    for (size_t b = 0; b < d.size(); ++b)
        for (unsigned j = 0; j < 8; ++j) {
            if (((d[b] >> j) & 1) == 0) continue;
            const size_t unit = wordSize == 2 ? b / 2 : b;
            const unsigned pos = wordSize == 2 ? j + 8 * static_cast<unsigned>(b % 2) : j;
            for (unsigned k = 0; k < 16; ++k) {
                index[(unit >> k) & 1][k] ^= 1;
                position[(pos >> k) & 1][k] ^= 1;
            }
        }
    const std::vector<std::array<Attr, 4>> bytes =
        wordSize == 2
            ? std::vector<std::array<Attr, 4>>{{{{false, 5}, {false, 4}, {false, 3}, {false, 2}}},
                                               {{{true, 1}, {true, 0}, {false, 7}, {false, 6}}},
                                               {{{false, 1}, {false, 0}, {true, 3}, {true, 2}}}}
            : std::vector<std::array<Attr, 4>>{{{{false, 5}, {false, 4}, {false, 3}, {false, 2}}},
                                               {{{true, 0}, {false, 8}, {false, 7}, {false, 6}}},
                                               {{{false, 1}, {false, 0}, {true, 2}, {true, 1}}}};
    Bytes out;
    for (const auto& pairs : bytes) {
        unsigned v = 0;
        for (const Attr& a : pairs) {
            const auto& p = a.position ? position : index;
            v = (v << 2) | (static_cast<unsigned>(p[1][a.bit]) << 1) | static_cast<unsigned>(p[0][a.bit]);
        }
        out.push_back(static_cast<uint8_t>(~v));
    }
    return out;
}

// The pair exchange of every 16-bit pair, on a copy.
Bytes PairsExchanged(const uint8_t* d, size_t n) {
    Bytes c(d, d + n);
    for (size_t k = 0; k + 1 < n; k += 2) std::swap(c[k], c[k + 1]);
    return c;
}

// A spare head of count bytes in the 512-byte work area of 0xFF.
Bytes TagWorkArea(const Bytes& head) {
    Bytes w = Filled(512, 0xFF);
    for (size_t k = 0; k < head.size() && k < w.size(); ++k) w[k] = head[k];
    return w;
}

struct Row {
    const char* name;
    size_t blockBytes;
    size_t stride;  // every stride-th byte of the block has its bits flipped
    std::function<Bytes(const Bytes&)> code;
    std::function<Bytes(const Bytes&)> reference;
};

Bytes GenM(const Bytes& d) { return ToBytes(ECC_GenM(d.data())); }
Bytes FourB(const Bytes& d) { return ToBytes(Hamming512_4B(d.data())); }
Bytes Adi8(const Bytes& d) { return ToBytes(Hamming512_3B_ADI(d.data(), 1)); }
Bytes Adi16(const Bytes& d) { return ToBytes(Hamming512_3B_ADI(d.data(), 2)); }
Bytes C256(const Bytes& d) { return ToBytes(Compute256(d.data())); }
Bytes C256Out(const Bytes& d) {
    Bytes e(3, 0x5A);
    Compute256(d.data(), e.data());
    return e;
}
Bytes Monahans(const Bytes& d) { return ToBytes(ECC_Monahans_2_3BByte(d.data())); }
Bytes MonahansOut(const Bytes& d) {
    Bytes e(6, 0x5A);
    ECC_Monahans_2_3BByte(d.data(), e.data());
    return e;
}
Bytes Dcl(const Bytes& d) {
    return LittleEndian(DclEccGenerate(d.data(), static_cast<unsigned>(d.size())), 4);
}
Bytes DclHeader(const Bytes& d) { return ToBytes(DclHeaderEcc(d.data())); }
Bytes SwEcc(const Bytes& d) { return LittleEndian(NANDCalcSwEcc(d.data(), d.size()), 3); }
Bytes SwEccStored(const Bytes& d) { return ToBytes(NANDSwEccBytes(NANDCalcSwEcc(d.data(), 512))); }
Bytes TagCode(const Bytes& head) { return ToBytes(NANDSwEccTagCode(head.data(), head.size())); }

Bytes MonahansReference(const Bytes& d) {
    Bytes out;
    for (size_t h = 0; h < 2; ++h) {
        const Bytes piece = PairsExchanged(d.data() + 256 * h, 256);
        const Bytes c = Layouted(piece, 8, kHighLineFirst);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

std::function<Bytes(const Bytes&)> ByLayout(unsigned indexBits, const Layout& layout) {
    return [indexBits, &layout](const Bytes& d) { return Layouted(d, indexBits, layout); };
}

const Row kRows[] = {
    {"ECC_GenM", 512, 1, GenM, ByLayout(9, kGenM)},
    {"Hamming512_4B", 512, 1, FourB, ByLayout(10, k4B)},
    {"Hamming512_3B_ADI_x8", 512, 1, Adi8, [](const Bytes& d) { return AdiReference(d, 1); }},
    {"Hamming512_3B_ADI_x16", 512, 1, Adi16, [](const Bytes& d) { return AdiReference(d, 2); }},
    {"Compute256", 256, 1, C256, ByLayout(8, kHighLineFirst)},
    {"Compute256_Out", 256, 1, C256Out, ByLayout(8, kHighLineFirst)},
    {"ECC_Monahans_2_3BByte", 512, 1, Monahans, MonahansReference},
    {"ECC_Monahans_2_3BByte_Out", 512, 1, MonahansOut, MonahansReference},
    {"DclEccGenerate512", 512, 1, Dcl, ByLayout(13, kDcl)},
    {"DclEccGenerate3", 3, 1, Dcl, ByLayout(13, kDcl)},
    {"DclEccGenerate1000", 1000, 3, Dcl, ByLayout(13, kDcl)},
    {"DclEccGenerate8192", 8192, 127, Dcl, ByLayout(13, kDcl)},
    {"DclHeaderEcc", 512, 1, DclHeader, ByLayout(9, kHighLineFirst)},
    {"NANDCalcSwEcc512", 512, 1, SwEcc, ByLayout(9, kSwEcc)},
    {"NANDCalcSwEcc100", 100, 1, SwEcc, ByLayout(9, kSwEcc)},
    {"NANDSwEccBytes", 512, 1, SwEccStored, ByLayout(9, kSwEccStored)},
    {"NANDSwEccTagCode32", 32, 1, TagCode,
     [](const Bytes& h) { return Layouted(TagWorkArea(h), 9, kTagCode); }},
    {"NANDSwEccTagCode8", 8, 1, TagCode,
     [](const Bytes& h) { return Layouted(TagWorkArea(h), 9, kTagCode); }},
};

class HammingFormatters : public ::testing::TestWithParam<Row> {};

}  // namespace

// Every data bit alone on an all-zero and on an all-one block.
TEST_P(HammingFormatters, EverySingleBitMatchesTheDefinition) {
    const Row& r = GetParam();
    for (uint8_t background : {uint8_t{0x00}, uint8_t{0xFF}}) {
        Bytes d = Filled(r.blockBytes, background);
        ASSERT_EQ(ToHex(r.code(d)), ToHex(r.reference(d))) << "background " << int(background);
        for (size_t i = 0; i < r.blockBytes; i += r.stride)
            for (unsigned j = 0; j < 8; ++j) {
                d[i] = static_cast<uint8_t>(d[i] ^ (1u << j));
                ASSERT_EQ(ToHex(r.code(d)), ToHex(r.reference(d)))
                    << "background " << int(background) << " byte " << i << " bit " << j;
                d[i] = background;
            }
    }
}

TEST_P(HammingFormatters, RandomBlocksMatchTheDefinition) {
    const Row& r = GetParam();
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const Bytes d = RandomBytes(r.blockBytes, seed);
        EXPECT_EQ(ToHex(r.code(d)), ToHex(r.reference(d))) << "seed " << seed;
    }
}

// No result is kept between calls: a second block's code does not depend on the first.
TEST_P(HammingFormatters, CallsShareNoResult) {
    const Row& r = GetParam();
    const Bytes a = RandomBytes(r.blockBytes, 7), b = RandomBytes(r.blockBytes, 8);
    const Bytes ca = r.code(a);
    EXPECT_EQ(ToHex(r.code(b)), ToHex(r.reference(b)));
    EXPECT_EQ(ToHex(r.code(a)), ToHex(ca));
}

INSTANTIATE_TEST_SUITE_P(Codes, HammingFormatters, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) {
                             return std::string(i.param.name);
                         });

namespace {

struct Vector {
    const char* name;
    std::function<Bytes(const Bytes&)> code;
    Bytes data;
    const char* expected;
};

Bytes With(size_t n, std::initializer_list<std::pair<size_t, uint8_t>> bytes, uint8_t fill = 0) {
    Bytes d = Filled(n, fill);
    for (const auto& [i, v] : bytes) d[i] = v;
    return d;
}

Bytes BigEndian32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes DclValue(const Bytes& d) {
    return BigEndian32(DclEccGenerate(d.data(), static_cast<unsigned>(d.size())));
}
Bytes SwEccValue(const Bytes& d) {
    const uint32_t c = NANDCalcSwEcc(d.data(), d.size());
    return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}

// Two bits (byte 0 bit 0, byte 0xDF bit 1) whose inverted Hamming512_3B code is 00 0C F3:
// the indices differ in bits 0-4, 6 and 7, the positions in bit 0.
Bytes AdiWorkedSector() { return With(512, {{0x000, 0x01}, {0x0DF, 0x02}}); }

// The block-map controller's spare heads with the tag written in and the rest erased.
Bytes Head2048() {
    Bytes h = Filled(32, 0xFF);
    const uint8_t tag[] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
    for (size_t k = 0; k < 5; ++k) h[1 + k] = tag[k];
    return h;
}
Bytes Head512() { return {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF, 0xFF, 0xFF}; }

class HammingFormatterVectors : public ::testing::TestWithParam<Vector> {};

}  // namespace

TEST(HammingFormatterVectors, AdiWorkedSectorHasTheStatedInvertedCode) {
    const Bytes d = AdiWorkedSector();
    const std::array<unsigned char, 3> plain = Hamming512_3B(d.data());
    EXPECT_EQ(ToHex(Bytes{uint8_t(~plain[0]), uint8_t(~plain[1]), uint8_t(~plain[2])}), "00 0C F3");
}

TEST_P(HammingFormatterVectors, GiveTheirBytes) {
    const Vector& v = GetParam();
    EXPECT_EQ(ToHex(v.code(v.data)), ToHex(FromHex(v.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Worked, HammingFormatterVectors,
    ::testing::Values(
        Vector{"GenMZero", GenM, Filled(512, 0x00), "FF FF FF"},
        Vector{"GenMErased", GenM, Filled(512, 0xFF), "FF FF FF"},
        Vector{"GenMByte0Bit0", GenM, With(512, {{0, 0x01}}), "AA AA 6A"},
        Vector{"GenMByte511Bit7", GenM, With(512, {{511, 0x80}}), "55 55 95"},
        Vector{"FourBZero", FourB, Filled(512, 0x00), "FF FF FF F0"},
        Vector{"FourBErased", FourB, Filled(512, 0xFF), "FF FF FF F0"},
        Vector{"FourBByte0Bit0", FourB, With(512, {{0, 0x01}}), "AA AA AA A0"},
        Vector{"AdiX8Worked", Adi8, AdiWorkedSector(), "C0 30 0F"},
        Vector{"AdiX8Zero", Adi8, Filled(512, 0x00), "FF FF FF"},
        Vector{"AdiX8Erased", Adi8, Filled(512, 0xFF), "FF FF FF"},
        Vector{"AdiX16Zero", Adi16, Filled(512, 0x00), "FF FF FF"},
        Vector{"AdiX16Erased", Adi16, Filled(512, 0xFF), "FF FF FF"},
        Vector{"AdiX16Word0Bit0", Adi16, With(512, {{0, 0x01}}), "AA AA AA"},
        Vector{"AdiX16Word1Bit0", Adi16, With(512, {{2, 0x01}}), "AA AA 9A"},
        Vector{"Compute256Erased", C256, Filled(256, 0xFF), "FF FF FF"},
        Vector{"Compute256Byte0Bit0", C256, With(256, {{0, 0x01}}), "AA AA AB"},
        Vector{"Compute256Byte255Bit7", C256, With(256, {{255, 0x80}}), "55 55 57"},
        Vector{"Compute256Byte1Bit0", C256Out, With(256, {{1, 0x01}}), "AA A9 AB"},
        Vector{"MonahansErased", Monahans, Filled(512, 0xFF), "FF FF FF FF FF FF"},
        Vector{"MonahansByte0Bit0", Monahans, With(512, {{0, 0x01}}), "AA A9 AB FF FF FF"},
        Vector{"MonahansByte1Bit0", MonahansOut, With(512, {{1, 0x01}}), "AA AA AB FF FF FF"},
        Vector{"DclZero", DclValue, Filled(512, 0x00), "FF FF FF FF"},
        Vector{"DclErased", DclValue, Filled(512, 0xFF), "FF FF FF FF"},
        Vector{"DclByte0Bit0", DclValue, With(512, {{0, 0x01}}), "AA AA AA AA"},
        Vector{"DclAbc", DclValue, Bytes{'a', 'b', 'c'}, "FF FF FF 30"},
        Vector{"DclHeaderByte0Bit0", DclHeader, With(512, {{0, 0x01}}), "AA AA AB"},
        Vector{"DclHeaderErased", DclHeader, Filled(512, 0xFF), "FF FF FF"},
        Vector{"SwEccErased", SwEccValue, Filled(512, 0xFF), "00 00 00"},
        Vector{"SwEccByte0Bit0", SwEccValue, With(512, {{0, 0x01}}), "FF F0 00"},
        Vector{"SwEccStoredByte0Bit0", SwEccStored, With(512, {{0, 0x01}}), "FF 0F 00"},
        Vector{"SwEccStoredErased", SwEccStored, Filled(512, 0xFF), "FF FF FF"},
        Vector{"TagCode2048", TagCode, Head2048(), "C2 C2"},
        Vector{"TagCode512", TagCode, Head512(), "E2 E2"}),
    [](const ::testing::TestParamInfo<Vector>& i) { return std::string(i.param.name); });

// A head longer than the work area is taken up to its 512 bytes.
TEST(NANDSwEccTagCode, TakesAtMostTheWorkArea) {
    Bytes head = RandomBytes(600, 3);
    const Bytes first(head.begin(), head.begin() + 512);
    EXPECT_EQ(ToHex(ToBytes(NANDSwEccTagCode(head.data(), head.size()))),
              ToHex(ToBytes(NANDSwEccTagCode(first.data(), first.size()))));
}

// A block longer than 8192 bytes: the terms of the index bits that have a place stay,
// those above are left out (a one bit at byte 8192 reads as one at byte 0).
TEST(DclEccGenerate, LongerBlocksKeepTheLowTerms) {
    Bytes d = Filled(8193, 0x00);
    d[8192] = 0x01;
    EXPECT_EQ(DclEccGenerate(d.data(), 8193), 0xAAAAAAAAu);
}
