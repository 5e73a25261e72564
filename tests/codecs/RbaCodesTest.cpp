// The reserved-block-area sector codes and table page: BCH14_T4 and BCH13_T4 against
// their listed generators, worked vectors and the long-division reference; RS10_T4 against
// its listed generator, the worked filler sector and a bit-serial shift register written
// from the code's definition; the table page forms byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "CodecTestUtil.h"
#include "ReferenceBch.h"
#include "codecs/BchEncoder.h"
#include "codecs/RbaBbtPage.h"
#include "codecs/RbaCodes.h"
#include "codecs/ReedSolomon.h"

using namespace codectest;

namespace {

Poly FromPowers(std::initializer_list<int> powers, size_t degree) {
    Poly g(degree + 1, 0);
    for (int p : powers) g[static_cast<size_t>(p)] = 1;
    return g;
}

struct BchRow {
    const char* name;
    RbaBch row;
    Poly generator;
    const char* zeroSector;  // parity of 512 zero bytes + nine 0xFF
    unsigned m;
    uint32_t poly;
    size_t trailingZeros;
    RefOrder order;
};

std::vector<BchRow> BchRows() {
    return {
        {"BCH14_T4", RbaBch::Bch14T4,
         FromPowers({56, 55, 53, 52, 51, 48, 47, 43, 41, 40, 37, 36, 35, 33, 26, 25, 21, 20, 18, 17, 16, 14, 12,
                     11, 9, 8, 6, 5, 4, 2, 0},
                    56),
         "EE 94 23 4B A3 78 19", 14, 0x5803, 0, RefOrder::HighFirstMsb},
        {"BCH13_T4", RbaBch::Bch13T4,
         FromPowers({52, 50, 46, 44, 41, 37, 36, 30, 25, 24, 23, 21, 19, 17, 16, 15, 10, 9, 7, 5, 3, 1, 0}, 52),
         "09 2F 23 D9 17 CE F6", 13, 0x201B, 4, RefOrder::HighFirstMsbRightAligned},
    };
}

class RbaBchTest : public ::testing::TestWithParam<BchRow> {};

TEST_P(RbaBchTest, GeneratorIsTheListedOneAndTheFieldsOwn) {
    const BchRow& r = GetParam();
    EXPECT_EQ(RbaBchEncoder(r.row).Generator(), r.generator);
    EXPECT_EQ(RefGenerator(r.m, r.poly, 4), r.generator);
}

TEST_P(RbaBchTest, ZeroSectorGivesTheWorkedParity) {
    const BchRow& r = GetParam();
    Bytes parity(7);
    const Bytes sector(512, 0x00);
    RbaSectorParity(r.row, sector.data(), parity.data());
    EXPECT_EQ(ToHex(parity), ToHex(FromHex(r.zeroSector)));
}

TEST_P(RbaBchTest, RandomSectorsMatchLongDivision) {
    const BchRow& r = GetParam();
    std::mt19937 rng(7);
    for (int n = 0; n < 4; ++n) {
        Bytes message(521, 0xFF);
        for (size_t i = 0; i < 512; ++i) message[i] = static_cast<uint8_t>(rng());
        Poly m = MessagePoly(message, true);
        m.insert(m.begin(), r.trailingZeros, 0);  // zero bits after the data: the lowest powers
        const Bytes want = PackParity(Remainder(m, r.generator), r.order, 7);
        Bytes got(7);
        RbaSectorParity(r.row, message.data(), got.data());
        EXPECT_EQ(ToHex(got), ToHex(want)) << n;
    }
}

TEST_P(RbaBchTest, PageCodePlacesEachSectorAtSixteenIPlusNine) {
    const BchRow& r = GetParam();
    Bytes main(2048);
    for (size_t i = 0; i < main.size(); ++i) main[i] = static_cast<uint8_t>(i * 7 + 3);
    Bytes spare(64, 0xFF);
    ASSERT_TRUE(RbaSpareCode(r.row, main.data(), main.size(), spare.data(), spare.size()));
    for (size_t q = 0; q < 4; ++q) {
        Bytes want(7);
        RbaSectorParity(r.row, main.data() + 512 * q, want.data());
        EXPECT_EQ(ToHex(Bytes(spare.begin() + 16 * q + 9, spare.begin() + 16 * q + 16)), ToHex(want));
        EXPECT_EQ(ToHex(Bytes(spare.begin() + 16 * q, spare.begin() + 16 * q + 9)), ToHex(Bytes(9, 0xFF)));
    }
    EXPECT_FALSE(RbaSpareCode(r.row, main.data(), main.size(), spare.data(), 63));
}

INSTANTIATE_TEST_SUITE_P(Rows, RbaBchTest, ::testing::ValuesIn(BchRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// RS10_T4 from its definition: GF(2^10) on x^10 + x^3 + 1, an 8-stage shift register
// fed with the symbols (sector bytes 1, 0, 3, 2, .., 517, 516), check symbols packed as an
// 80-bit string cut into five 16-bit words stored low byte first.
uint32_t Mul10(uint32_t a, uint32_t b) { return GfMul(a, b, 10, 0x409); }

Bytes Rs10Reference(const Bytes& sector) {
    const uint32_t g[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    uint32_t reg[8] = {};  // reg[7] the highest stage
    for (size_t i = 0; i < 518; ++i) {
        const uint32_t sym = sector[i ^ 1];
        const uint32_t fb = sym ^ reg[7];
        for (int k = 7; k > 0; --k) reg[k] = reg[k - 1] ^ Mul10(fb, g[k]);
        reg[0] = Mul10(fb, g[0]);
    }
    std::vector<int> bits;
    for (int k = 7; k >= 0; --k)
        for (int b = 9; b >= 0; --b) bits.push_back(static_cast<int>((reg[k] >> b) & 1));
    Bytes out(10, 0);
    for (int w = 0; w < 5; ++w) {
        uint32_t word = 0;
        for (int b = 0; b < 16; ++b) word = (word << 1) | static_cast<uint32_t>(bits[static_cast<size_t>(16 * w + b)]);
        out[2 * w] = static_cast<uint8_t>(word);
        out[2 * w + 1] = static_cast<uint8_t>(word >> 8);
    }
    return out;
}

TEST(Rs10T4, GeneratorIsTheListedGx) {
    const std::vector<uint32_t> gx = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    EXPECT_EQ(Rs10T4Encoder().Generator(), gx);
}

TEST(Rs10T4, BlankSectorGivesTheWorkedCheck) {
    Bytes sector(528, 0x00);
    for (size_t i = 512; i < 518; ++i) sector[i] = 0xFF;
    RS10_T4(sector.data());
    EXPECT_EQ(ToHex(Bytes(sector.begin() + 518, sector.end())), ToHex(FromHex("83 5D 1B FB F9 E3 C5 0A D1 CA")));
    EXPECT_EQ(ToHex(Rs10Reference(sector)), ToHex(FromHex("83 5D 1B FB F9 E3 C5 0A D1 CA")));
}

TEST(Rs10T4, RandomSectorsMatchTheShiftRegister) {
    std::mt19937 rng(11);
    for (int n = 0; n < 8; ++n) {
        Bytes sector(528, 0);
        for (size_t i = 0; i < 518; ++i) sector[i] = static_cast<uint8_t>(rng());
        const Bytes want = Rs10Reference(sector);
        RS10_T4(sector.data());
        EXPECT_EQ(ToHex(Bytes(sector.begin() + 518, sector.end())), ToHex(want)) << n;
    }
}

// RS10_T3 from its definition: the listed generator as powers of alpha, a 6-stage shift
// register fed with each byte bit-reversed into symbol bits 9..2, the check bits written
// out one by one behind four 0 bits.
uint32_t Alpha10(int e) {
    uint32_t x = 1;
    for (int i = 0; i < e; ++i) x = Mul10(x, 2);
    return x;
}

std::vector<uint32_t> Rs10T3ListedGenerator() {
    return {Alpha10(15), Alpha10(976), Alpha10(308), Alpha10(603), Alpha10(303), Alpha10(966), 1};
}

Bytes Rs10T3Reference(const Bytes& unit) {
    const std::vector<uint32_t> g = Rs10T3ListedGenerator();
    uint32_t reg[6] = {};  // reg[5] the x^5 coefficient
    for (uint8_t byte : unit) {
        uint32_t sym = 0;
        for (int b = 0; b < 8; ++b) sym |= uint32_t{(byte >> b) & 1u} << (9 - b);
        const uint32_t fb = sym ^ reg[5];
        for (int k = 5; k > 0; --k) reg[k] = reg[k - 1] ^ Mul10(fb, g[static_cast<size_t>(k)]);
        reg[0] = Mul10(fb, g[0]);
    }
    std::vector<int> bits(4, 0);
    for (int k = 5; k >= 0; --k)
        for (int b = 0; b < 10; ++b) bits.push_back(static_cast<int>((reg[k] >> b) & 1));
    Bytes out(8, 0);
    for (size_t i = 0; i < 64; ++i) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (bits[i] << (7 - i % 8)));
    return out;
}

TEST(Rs10T3, GeneratorIsTheListedOne) {
    EXPECT_EQ(Rs10T3Encoder().Generator(), Rs10T3ListedGenerator());
    // Its roots are alpha^0 .. alpha^5.
    const std::vector<uint32_t> g = Rs10T3ListedGenerator();
    for (int r = 0; r < 6; ++r) {
        uint32_t v = 0;
        for (size_t i = g.size(); i-- > 0;) v = Mul10(v, Alpha10(r)) ^ g[i];
        EXPECT_EQ(v, 0u) << r;
    }
}

TEST(Rs10T3, ZeroUnitGivesEightZeroBytes) {
    const Bytes unit(520, 0x00);
    Bytes check(8, 0xAA);
    RS10_T3(unit.data(), check.data());
    EXPECT_EQ(ToHex(check), ToHex(Bytes(8, 0x00)));
}

TEST(Rs10T3, RandomUnitsMatchTheShiftRegister) {
    std::mt19937 rng(33);
    for (int n = 0; n < 8; ++n) {
        Bytes unit(520, 0xFF);
        if (n > 0)
            for (auto& b : unit) b = static_cast<uint8_t>(rng());
        Bytes check(8, 0);
        RS10_T3(unit.data(), check.data());
        EXPECT_EQ(ToHex(check), ToHex(Rs10T3Reference(unit))) << n;
        EXPECT_EQ(check[0] >> 4, 0) << n;  // the four leading 0 bits
    }
}

// ---- Table page forms ----
struct PageRow {
    const char* name;
    RbaBbtForm form;
    uint8_t pad;
    RbaBbtHeader header;
    std::vector<RbaBbtPair> pairs;
    size_t slots;
    const char* bytes;  // the first bytes of the page
};

class RbaBbtPageTest : public ::testing::TestWithParam<PageRow> {};

TEST_P(RbaBbtPageTest, WritesTheWorkedBytes) {
    const PageRow& r = GetParam();
    Bytes page(64, 0x5A);
    ASSERT_TRUE(RbaBbtPageWrite(r.form, r.header, r.pairs.data(), r.pairs.size(), r.slots, r.pad, page.data(),
                                page.size()));
    const Bytes want = FromHex(r.bytes);
    EXPECT_EQ(ToHex(Bytes(page.begin(), page.begin() + static_cast<long>(want.size()))), ToHex(want));
    for (size_t i = want.size(); i < page.size(); ++i) ASSERT_EQ(page[i], r.pad) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RbaBbtPageTest,
    ::testing::Values(
        // bad 5 and 2047 on 2048 blocks: {5, 2046}, one zero pair
        PageRow{"Be32", RbaBbtForm::Be32, 0x00, {0x8192A5A7, 2, 2045}, {{5, 2046}}, 2,
                "81 92 A5 A7 00 00 00 02 00 00 07 FD 00 00 00 05 00 00 07 FE 00 00 00 00 00 00 00 00"},
        // bad 5 and 9 on 1024 blocks
        PageRow{"Le32", RbaBbtForm::Le32, 0x00, {0x8192A5A6, 2, 1021}, {{5, 1023}, {9, 1022}}, 2,
                "A6 A5 92 81 02 00 00 00 FD 03 00 00 05 00 00 00 FF 03 00 00 09 00 00 00 FE 03 00 00"},
        // bad 7 and RBA block 1021
        PageRow{"Hyundai", RbaBbtForm::Hyundai, 0xFF, {0x817E, 2, 0}, {{7, 1020}}, 2,
                "81 7E 02 00 07 00 FC 03 FF FF FF FF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RbaBbtPage, RefusesATableLongerThanTheRoom) {
    Bytes page(28, 0x5A);
    const RbaBbtPair pair{1, 2};
    EXPECT_TRUE(RbaBbtPageWrite(RbaBbtForm::Be32, {}, &pair, 1, 2, 0, page.data(), 28));
    page.assign(28, 0x5A);
    EXPECT_FALSE(RbaBbtPageWrite(RbaBbtForm::Be32, {}, &pair, 1, 3, 0, page.data(), 28));
    EXPECT_FALSE(RbaBbtPageWrite(RbaBbtForm::Be32, {}, &pair, 2, 1, 0, page.data(), 28));
    EXPECT_EQ(page, Bytes(28, 0x5A));
}

}  // namespace

namespace {

// WSP: E1/E2 by summing the parity of every bit by its index, straight from the definition.
TEST(WspSpareCode, ChunkCodesAreTheParitySumsByBitIndex) {
    std::mt19937 rng(5);
    Bytes main(2048);
    for (auto& b : main) b = static_cast<uint8_t>(rng());
    Bytes spare(64, 0xFF);
    WspSpareCode(main.data(), spare.data());
    const size_t at[8] = {8, 12, 24, 28, 40, 44, 56, 60};
    for (size_t j = 0; j < 8; ++j) {
        uint32_t e1 = 0, e2 = 0;
        for (uint32_t idx = 0; idx < 2048; ++idx) {
            const uint32_t bit = (main[256 * j + idx / 8] >> (idx % 8)) & 1;
            for (unsigned t = 0; t < 11; ++t) {
                if ((idx >> t) & 1) e1 ^= bit << t;
                else e2 ^= bit << t;
            }
        }
        EXPECT_EQ(spare[at[j]] | spare[at[j] + 1] << 8, static_cast<int>(e1)) << j;
        EXPECT_EQ(spare[at[j] + 2] | spare[at[j] + 3] << 8, static_cast<int>(e2)) << j;
    }
    EXPECT_EQ(spare[0], 0xFF);
    EXPECT_EQ(spare[16], 0xFF);
    uint16_t e1 = 1, e2 = 1;
    const Bytes zero(256, 0);
    WspChunkCode(zero.data(), e1, e2);
    EXPECT_EQ(e1, 0);
    EXPECT_EQ(e2, 0);
}

}  // namespace
