// The two Hamming packings of the table schemes: the 16-bit chunk code of the bad-block
// table pages, from its definition over the data bit numbers, and the 32-bit code of the
// management pages and pointers, from the terms placed by its layout. Every single bit on
// an all-0x00 and an all-0xFF block, random blocks and the worked vectors.
#include "codecs/TableHamming.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CodecTestUtil.h"
#include "ReferenceHamming.h"

using namespace codectest;

namespace {

// The chunk code straight from its definition: a = 8 x byte + bit.
uint16_t Ecc1ByDefinition(const Bytes& d) {
    unsigned bits[16] = {};
    for (size_t i = 0; i < d.size(); ++i)
        for (unsigned j = 0; j < 8; ++j) {
            if (((d[i] >> j) & 1u) == 0) continue;
            const size_t a = 8 * i + j;
            for (unsigned k = 0; k <= 10; ++k) bits[k] ^= (a >> k) & 1u;
            bits[12] ^= ((a & 1u) == 0) ? 1u : 0u;
            bits[13] ^= ((a & 2u) == 0) ? 1u : 0u;
        }
    for (unsigned k = 1; k <= 10; ++k) bits[15] ^= bits[k];
    bits[15] ^= bits[13];
    uint16_t v = 0;
    for (unsigned k = 0; k < 16; ++k) v = static_cast<uint16_t>(v | (bits[k] << k));
    return v;
}

Bytes Ecc1(const Bytes& d) {
    uint16_t out[2] = {0x5A5A, 0x5A5A};
    NAND_m_Ecc1Calculate(d.data(), out, d.size());
    EXPECT_EQ(out[1], 0x5A5A);  // one code per 256 bytes
    return {static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[0] >> 8)};
}
Bytes Ecc1Expected(const Bytes& d) {
    const uint16_t v = Ecc1ByDefinition(d);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// The stored bytes of tools_calculate_ecc, most significant first.
Bytes Tools(const Bytes& d) {
    const uint32_t v = tools_calculate_ecc(d.data(), d.size());
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
const Layout kTools128 = {{"0", "0", "0", "0", "0", "0", "0", "0"},
                          {"CP0", "CP1", "CP2", "CP3", "CP4", "CP5", "0", "0"},
                          {"LP8", "LP9", "LP10", "LP11", "LP12", "LP13", "0", "0"},
                          {"LP0", "LP1", "LP2", "LP3", "LP4", "LP5", "LP6", "LP7"}};
const Layout kTools4 = {{"0", "0", "0", "0", "0", "0", "0", "0"},
                        {"CP0", "CP1", "CP2", "CP3", "CP4", "CP5", "0", "0"},
                        {"0", "0", "0", "0", "0", "0", "0", "0"},
                        {"LP0", "LP1", "LP2", "LP3", "0", "0", "0", "0"}};

struct PackingCase {
    const char* name;
    size_t blockBytes;
    std::function<Bytes(const Bytes&)> code;
    std::function<Bytes(const Bytes&)> expected;
};

const PackingCase kPackings[] = {
    {"NAND_m_Ecc1Calculate", 256, Ecc1, Ecc1Expected},
    {"tools_calculate_ecc_128", 128, Tools,
     [](const Bytes& d) { return PackByLayout(TermsByDefinition(d.data(), d.size(), 7), kTools128); }},
    {"tools_calculate_ecc_4", 4, Tools,
     [](const Bytes& d) { return PackByLayout(TermsByDefinition(d.data(), d.size(), 2), kTools4); }},
};

class TablePackings : public ::testing::TestWithParam<PackingCase> {};

}  // namespace

TEST_P(TablePackings, EverySingleBit) {
    const PackingCase& c = GetParam();
    for (uint8_t background : {uint8_t{0x00}, uint8_t{0xFF}}) {
        Bytes d = Filled(c.blockBytes, background);
        ASSERT_EQ(ToHex(c.code(d)), ToHex(c.expected(d)));
        for (size_t i = 0; i < c.blockBytes; ++i)
            for (unsigned j = 0; j < 8; ++j) {
                d[i] = static_cast<uint8_t>(d[i] ^ (1u << j));
                ASSERT_EQ(ToHex(c.code(d)), ToHex(c.expected(d)))
                    << "background " << int(background) << " byte " << i << " bit " << j;
                d[i] = background;
            }
    }
}

TEST_P(TablePackings, RandomBlocksMatchTheDefinition) {
    const PackingCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        const Bytes d = RandomBytes(c.blockBytes, seed);
        EXPECT_EQ(ToHex(c.code(d)), ToHex(c.expected(d))) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, TablePackings, ::testing::ValuesIn(kPackings),
                         [](const ::testing::TestParamInfo<PackingCase>& i) { return std::string(i.param.name); });

TEST(NandEcc1, WorkedVectors) {
    EXPECT_EQ(NandEcc1Of256(Filled(256, 0x00).data()), 0x0000);
    EXPECT_EQ(NandEcc1Of256(Filled(256, 0xFF).data()), 0x0000);
    Bytes d = Filled(256, 0x00);
    d[0] = 0x01;
    EXPECT_EQ(NandEcc1Of256(d.data()), 0xB000);  // bits 12, 13 and 15
}

// A table page's 2048 main bytes give eight codes in chunk order; a partial chunk none.
TEST(NandEcc1, OneCodePerWholeChunk) {
    const Bytes page = RandomBytes(2048 + 100, 7);
    uint16_t out[10];
    for (auto& v : out) v = 0x5A5A;
    NAND_m_Ecc1Calculate(page.data(), out, page.size());
    for (size_t c = 0; c < 8; ++c) {
        const Bytes chunk(page.begin() + static_cast<long>(256 * c), page.begin() + static_cast<long>(256 * c + 256));
        EXPECT_EQ(out[c], Ecc1ByDefinition(chunk)) << c;
    }
    EXPECT_EQ(out[8], 0x5A5A);
}

TEST(ToolsCalculateEcc, WorkedVectors) {
    // Every parity of an all-0xFF 128-byte block covers an even number of ones.
    EXPECT_EQ(tools_calculate_ecc(Filled(128, 0xFF).data(), 128), 0u);
    EXPECT_EQ(tools_calculate_ecc(Filled(128, 0x00).data(), 128), 0u);
    // Byte 0 bit 0 alone: every LP(2k), CP0, CP2, CP4.
    Bytes d = Filled(128, 0x00);
    d[0] = 0x01;
    EXPECT_EQ(tools_calculate_ecc(d.data(), 128), 0x00151555u);
    // The pointer 00 00 01 40: bytes 2 and 3 odd gives LP0 LP1 (LP2 LP3 cancel); the
    // column XOR 0x41 gives CP2 .. CP5.
    const Bytes p = FromHex("00 00 01 40");
    EXPECT_EQ(tools_calculate_ecc(p.data(), 4), 0x003C0003u);
    EXPECT_EQ(tools_calculate_ecc(p.data(), 0), 0u);
    EXPECT_EQ(tools_calculate_ecc(nullptr, 4), 0u);
}
