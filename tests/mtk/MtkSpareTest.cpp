// The MTK spare layouts: every code at its offset and every other spare byte kept, for
// both versions, both page forms and both kinds of page. The expected codes are the
// published vectors of the three codes over sectors built to give them; the sums are
// added up here from the expected spare bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "codecs/WordSum.h"
#include "schemes/mtk/MtkSpare.h"
#include "sim/SimGeometry.h"
#include "support/CaseName.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sector s of a test page: all zero except for one feature whose codes are known.
//   0: all zero      2x12 00 00 00 00, halves 7F F7 FF / 7F F7 FF
//   1: byte 0 = 0x01 2x12 FF 0F 00 00, halves 00 07 FF / 7F F7 FF
//   2: byte 511=0x80 2x12 00 00 FF 0F, halves 7F F7 FF / 7F F0 00
//   3: "abc"         2x12 0B 00 0B 00, halves 7F 47 F4 / 7F F7 FF
const Bytes kCode2x12[4] = {{0, 0, 0, 0}, {0xFF, 0x0F, 0, 0}, {0, 0, 0xFF, 0x0F}, {0x0B, 0, 0x0B, 0}};
const Bytes kCodeHalves[4] = {{0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF},
                              {0x00, 0x07, 0xFF, 0x7F, 0xF7, 0xFF},
                              {0x7F, 0xF7, 0xFF, 0x7F, 0xF0, 0x00},
                              {0x7F, 0x47, 0xF4, 0x7F, 0xF7, 0xFF}};

Bytes TestMain(uint32_t mainBytes) {
    Bytes d(mainBytes, 0x00);
    for (uint32_t base = 0; base + 2048 <= mainBytes; base += 2048) {
        d[base + 512 + 0] = 0x01;
        d[base + 1024 + 511] = 0x80;
        d[base + 1536 + 0] = 'a';
        d[base + 1536 + 1] = 'b';
        d[base + 1536 + 2] = 'c';
    }
    if (mainBytes == 512) d[0] = 0x01;  // a single sector: the byte-0 feature
    return d;
}

// Spare before the call: byte k = 0x40 + k, except the eight-byte pieces the version-2
// short code reads, set to give known codes: bytes 0..7 "abc" -> 74 74; bytes 16..23
// 01 00 .. -> 00 7F.
Bytes TestSpare(uint32_t spareBytes) {
    Bytes s(spareBytes);
    for (uint32_t k = 0; k < spareBytes; ++k) s[k] = static_cast<uint8_t>(0x40 + k);
    for (uint32_t k = 0; k < 8; ++k) s[k] = 0;
    s[0] = 'a';
    s[1] = 'b';
    s[2] = 'c';
    if (spareBytes >= 24) {
        for (uint32_t k = 16; k < 24; ++k) s[k] = 0;
        s[16] = 0x01;
    }
    return s;
}

struct SpareCase {
    const char* name;
    int version;
    bool large;
    bool fs;
    // Written bytes: offset -> bytes (the sum, when any, is checked apart).
    std::map<uint32_t, Bytes> written;
    bool sum;
};
void PrintTo(const SpareCase& c, std::ostream* os) { *os << c.name; }

Bytes Cat(const Bytes& a, const Bytes& b) {
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

std::vector<SpareCase> SpareCases() {
    const Bytes value = {0x78, 0x56, 0x34, 0x12};  // 0x12345678 little-endian
    return {
        {"V1LargePage", 1, true, false,
         {{44, kCode2x12[0]}, {48, kCode2x12[1]}, {52, kCode2x12[2]}, {56, kCode2x12[3]}}, true},
        {"V1LargeFsPage", 1, true, true, {{4, value}, {8, kCode2x12[0]}, {24, kCode2x12[1]}}, false},
        {"V1SmallPage", 1, false, false, {{8, kCode2x12[1]}}, true},
        {"V1SmallFsPage", 1, false, true, {{0, kCode2x12[1]}, {12, value}}, false},
        {"V2LargePage", 2, true, false,
         {{8, kCodeHalves[0]}, {24, kCodeHalves[1]}, {40, kCodeHalves[2]}, {56, kCodeHalves[3]}}, false},
        {"V2LargeFsPage", 2, true, true,
         {{8, Cat(kCodeHalves[0], {0x74, 0x74})}, {24, Cat(kCodeHalves[1], {0x00, 0x7F})}}, false},
        {"V2SmallPage", 2, false, false, {{8, kCodeHalves[1]}}, false},
        {"V2SmallFsPage", 2, false, true, {{8, Cat(kCodeHalves[1], {0x74, 0x74})}}, false},
    };
}

class MtkSpare : public ::testing::TestWithParam<SpareCase> {};

TEST_P(MtkSpare, EveryCodeAtItsOffsetAndEveryOtherByteKept) {
    const SpareCase& c = GetParam();
    const sim::SimGeometry g = c.large ? sim::SimGeometry::Fmnd1g08u3b() : sim::SimGeometry::Small512x8();
    MtkSpareLayout layout;
    layout.largePage = c.large;
    layout.mainBytes = g.mainBytes;
    layout.spareBytes = g.spareBytes;
    const Bytes data = TestMain(g.mainBytes);
    const Bytes before = TestSpare(g.spareBytes);
    Bytes spare = before;
    if (c.version == 1)
        MtkSetSpareAreaValues(layout, data.data(), spare.data(), c.fs, 0x12345678u);
    else
        MtkSetSpareAreaValuesVer2(layout, data.data(), spare.data(), c.fs);

    Bytes expected = before;
    for (const auto& [at, bytes] : c.written)
        for (size_t k = 0; k < bytes.size(); ++k) expected[at + k] = bytes[k];
    if (c.sum) {
        const uint32_t last = g.spareBytes - 2;
        uint32_t sum = 0;
        for (uint32_t k = 0; k < last; k += 2) sum += expected[k] | (expected[k + 1] << 8);
        expected[last] = static_cast<uint8_t>(sum);
        expected[last + 1] = static_cast<uint8_t>(sum >> 8);
    }
    for (uint32_t k = 0; k < g.spareBytes; ++k)
        EXPECT_EQ(int(spare[k]), int(expected[k])) << "spare byte " << k << (expected[k] == before[k] ? " (kept)" : "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, MtkSpare, ::testing::ValuesIn(SpareCases()), testsupport::PrintedName());

TEST(MtkSpareSum, AnErasedLargePageSumsTwentyThreeErasedWords) {
    MtkSpareLayout layout;
    Bytes data(2048, 0xFF);
    Bytes spare(64, 0xFF);
    MtkSetSpareAreaValues(layout, data.data(), spare.data(), false, 0);
    for (uint32_t k = 44; k < 60; ++k) EXPECT_EQ(spare[k], 0x00) << k;
    EXPECT_EQ(spare[62], 0xE9);
    EXPECT_EQ(spare[63], 0xFF);
}

TEST(MtkSpareBounds, APageTooSmallForALayoutGetsOnlyTheCodesThatFit) {
    MtkSpareLayout layout;
    layout.spareBytes = 32;  // a large page with half the spare bytes
    Bytes data = TestMain(2048);
    Bytes spare(40, 0xA5);  // 8 guard bytes past the spare area
    MtkSetSpareAreaValues(layout, data.data(), spare.data(), false, 0);
    for (uint32_t k = 0; k < 30; ++k) EXPECT_EQ(spare[k], 0xA5) << k;
    for (uint32_t k = 32; k < 40; ++k) EXPECT_EQ(spare[k], 0xA5) << k;
    MtkSetSpareAreaValuesVer2(layout, data.data(), spare.data(), false);
    for (uint32_t k = 32; k < 40; ++k) EXPECT_EQ(spare[k], 0xA5) << k;
}

TEST(MtkSwapEndian, ReversesTheBytes) {
    EXPECT_EQ(SwapEndian(uint16_t{0x1234}), 0x3412);
    EXPECT_EQ(SwapEndian(uint32_t{0x12345678u}), 0x78563412u);
}

TEST(WordSumTest, AddsLittleEndianWordsModulo2To32) {
    const Bytes b = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x80, 0xEE};
    EXPECT_EQ(WordSum(b.data(), 0), 0u);
    EXPECT_EQ(WordSum(b.data(), 2), 0u);            // 1 + 0xFFFFFFFF wraps
    EXPECT_EQ(WordSum(b.data(), 3), 0x80000100u);   // the fourth byte of each word is the top one
}

}  // namespace
