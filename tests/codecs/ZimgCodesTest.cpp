// The ZIMG codes: the word CRC (worked values, table entries) and the spare chunks of a
// generated page, checked against terms taken one bit at a time.
#include <gtest/gtest.h>

#include <vector>

#include "ReferenceHamming.h"
#include "codecs/Crc.h"
#include "schemes/customer_tables/CustomerCodes.h"

namespace {

using codectest::Bytes;

TEST(Crc32Zimg, WorkedValues) {
    const uint32_t a[] = {1, 2};
    EXPECT_EQ(Crc32Zimg(a, 2), 0xBDDDAD5Eu);
    const uint32_t b[] = {0x12345678u, 0x9ABCDEF0u, 0};
    EXPECT_EQ(Crc32Zimg(b, 3), 0x24293F01u);
    // The start value is not zero, so a run of zero words still changes the register: none gives
    // 0xFFFFFFFF, eight give 0xB8E644E4.
    const std::vector<uint32_t> zeros(8, 0);
    EXPECT_EQ(Crc32Zimg(zeros.data(), zeros.size()), 0xB8E644E4u);
    const std::vector<uint32_t> ones(4, 0xFFFFFFFFu);
    EXPECT_EQ(Crc32Zimg(ones.data(), ones.size()), 0xE709C598u);
}

TEST(Crc32Zimg, TableIsTheMsbFirstOne) {
    const CrcTable& t = crc32_init();
    // With the high bit first, entry 1 is the polynomial itself and entry 2 is that value shifted
    // left by one. A table for the reflected bit order would fail here.
    EXPECT_EQ(t[1], 0x04C11DB7u);
    EXPECT_EQ(t[2], 0x09823B6Eu);
    EXPECT_EQ(t[128], 0x690CE0EEu);
    EXPECT_EQ(t[255], 0xB1F740B4u);
}

TEST(Crc32Zimg, BytesAreLittleEndianWords) {
    // These bytes are the words 1 and 2, so the result must equal the first worked value above on
    // any host byte order.
    const unsigned char b[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(Crc32ZimgLE(b, 8), 0xBDDDAD5Eu);
    // Six bytes are not a whole number of words. The result is the start value, as for no data,
    // and not the CRC of the first word.
    EXPECT_EQ(Crc32ZimgLE(b, 6), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32ZimgLE(b, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32Zimg(nullptr, 0), 0xFFFFFFFFu);
}

// A head table of 32767 words: version, no entries; the CRC of the defaults.
TEST(Crc32Zimg, EmptyHeadTables) {
    std::vector<uint32_t> head(32767, 0);
    EXPECT_EQ(Crc32Zimg(head.data(), head.size()), 0xEF433FF2u);
    head[0] = 1;
    EXPECT_EQ(Crc32Zimg(head.data(), head.size()), 0x6EC7E792u);
    // Word 0 goes back to 0 first, so this value covers the entries alone; they start at word 1.
    head[0] = 0;
    const uint32_t entries[] = {3, 5, 6, 7, 8};
    for (int n = 0; n < 5; ++n) head[1 + n] = entries[n];
    EXPECT_EQ(Crc32Zimg(head.data(), head.size()), 0xCDB5A21Bu);
}

// Plain Hamming: byte 0 LP7..LP0, byte 1 LP15..LP8, byte 2 CP5..CP0 LP17 LP16.
const codectest::Layout kZimg = {
    {"LP0", "LP1", "LP2", "LP3", "LP4", "LP5", "LP6", "LP7"},
    {"LP8", "LP9", "LP10", "LP11", "LP12", "LP13", "LP14", "LP15"},
    {"LP16", "LP17", "CP0", "CP1", "CP2", "CP3", "CP4", "CP5"},
};

// Builds the 16 bytes expected for one 512-byte sector: three Hamming bytes, three marker letters,
// one byte of half-sector parities and nine 0xFF bytes.
Bytes ReferenceChunk(const uint8_t* sector) {
    Bytes c = codectest::PackByLayout(codectest::TermsByDefinition(sector, 512, 9), kZimg);
    c.push_back('A');
    c.push_back('F');
    c.push_back('M');
    int low = 0, high = 0;
    for (int i = 0; i < 512; ++i)
        for (int j = 0; j < 8; ++j) (i < 256 ? low : high) ^= (sector[i] >> j) & 1;
    // Bit 0 is the parity of bytes 0 .. 255, bit 1 that of bytes 256 .. 511: a lone set bit in
    // byte 0 gives 1, in byte 256 gives 2.
    c.push_back(static_cast<uint8_t>(high << 1 | low));
    for (int i = 0; i < 9; ++i) c.push_back(0xFF);
    return c;
}

struct ChunkCase {
    const char* name;
    // Receives a 2112-byte page already set to 0xFF and should change the first 2048 bytes only.
    void (*fill)(std::vector<uint8_t>&);
};
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
class ZimgSpareChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ZimgSpareChunks, MatchTheTermsBitByBit) {
    std::vector<uint8_t> page(2112, 0xFF);
    GetParam().fill(page);
    // Copied before the call, because the references below are taken from the page afterwards and
    // would follow any change to the data.
    const std::vector<uint8_t> main(page.begin(), page.begin() + 2048);
    custtab::ZimgSetSpareEcc(page.data(), 2048, 64);
    EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + 2048), main);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(Bytes(page.begin() + 2048 + 16 * s, page.begin() + 2064 + 16 * s), ReferenceChunk(page.data() + 512 * s))
            << s;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ZimgSpareChunks,
    ::testing::Values(ChunkCase{"Erased", [](std::vector<uint8_t>&) {}},
                      ChunkCase{"Zeros", [](std::vector<uint8_t>& p) { std::fill(p.begin(), p.begin() + 2048, 0); }},
                      ChunkCase{"OneBitFirst",
                                [](std::vector<uint8_t>& p) {
                                    std::fill(p.begin(), p.begin() + 2048, 0);
                                    p[0] = 1;
                                }},
                      ChunkCase{"Counting",
                                [](std::vector<uint8_t>& p) {
                                    // i * 7 alone repeats every 256 bytes and would make all four
                                    // sectors equal. Adding i >> 8 sets them apart (byte 0 is 0,
                                    // byte 256 is 1, byte 512 is 2), so swapped chunks show up.
                                    for (int i = 0; i < 2048; ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
                                }}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ZimgSpareChunks, WorkedExamples) {
    std::vector<uint8_t> page(2112, 0xFF);
    custtab::ZimgSetSpareEcc(page.data(), 2048, 64);
    const Bytes erased = {0, 0, 0, 0x41, 0x46, 0x4D, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int s = 0; s < 4; ++s) EXPECT_EQ(Bytes(page.begin() + 2048 + 16 * s, page.begin() + 2064 + 16 * s), erased);
    std::fill(page.begin(), page.begin() + 2048, 0);
    // The spare still holds the erased chunks, so the second call has to replace old codes, not
    // merge into 0xFF.
    page[0] = 1;
    custtab::ZimgSetSpareEcc(page.data(), 2048, 64);
    // Byte 0 bit 0 counts in every even-numbered LP and CP term, which sets bits 0, 2, 4 and 6 of
    // each Hamming byte: 0x55. The final 0x01 is the odd lower half.
    EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2055), (Bytes{0x55, 0x55, 0x55, 0x41, 0x46, 0x4D, 0x01}));
}

}  // namespace
