// The i.MX28 boot codes: the BCH-8 page code against its published generator and
// vectors and against a bit-serial division written here, the FCB's per-byte Hamming
// parity and its checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "ReferenceBch.h"
#include "codecs/BchEncoder.h"
#include "codecs/Imx28Boot.h"

using namespace codectest;

namespace {

constexpr size_t kPage = 2112;

// The code's generator as published: bit i = coefficient of x^i.
Poly PublishedGenerator() { return PolyFromHex("115 F914 E07B 0C13 8741 C5C4 FB23"); }

// Bit-serial systematic division: message bit order from bit 0 of each byte, the highest
// coefficient first; the remainder packed from x^103 down, each byte from bit 0.
Bytes SerialParity(const Bytes& message, const Poly& g) {
    std::vector<uint8_t> bb(104, 0);
    for (uint8_t byte : message)
        for (int b = 0; b < 8; ++b) {
            const uint8_t f = static_cast<uint8_t>(((byte >> b) & 1) ^ bb[103]);
            for (int j = 103; j >= 1; --j) bb[j] = static_cast<uint8_t>(bb[j - 1] ^ (g[j] & f));
            bb[0] = static_cast<uint8_t>(g[0] & f);
        }
    Bytes ecc(13, 0);
    for (int i = 0; i < 104; ++i)
        if (bb[103 - i]) ecc[i / 8] = static_cast<uint8_t>(ecc[i / 8] | (1u << (i % 8)));
    return ecc;
}

TEST(Imx28Bch8, GeneratorFromTheField) {
    const Poly g = RefGenerator(13, 0x201B, 8);
    ASSERT_EQ(g.size(), 105u);
    EXPECT_EQ(g, PublishedGenerator());
    EXPECT_EQ(Imx28Bch8Encoder().Generator(), g);
    EXPECT_EQ(Imx28Bch8Encoder().ParityBits(), 104u);
}

struct ChunkVector {
    const char* name;
    bool first;    // chunk 0: 522-byte message of metadata and data
    Bytes message;
    Bytes parity;
};

Bytes Abc(size_t n) {
    Bytes d(n, 0);
    d[0] = 'a';
    d[1] = 'b';
    d[2] = 'c';
    return d;
}

Bytes OneFf(size_t n, size_t at) {
    Bytes d(n, 0);
    d[at] = 0xFF;
    return d;
}

class Imx28Bch8Vectors : public ::testing::TestWithParam<ChunkVector> {};

TEST_P(Imx28Bch8Vectors, ChunkParity) {
    const ChunkVector& v = GetParam();
    // The chunk in place in a page: chunk 0, or chunk 2 for a data-only chunk.
    const uint32_t chunk = v.first ? 0 : 2;
    Bytes page(kPage, 0x33);
    const size_t at = v.first ? 0 : 10 + 525 * chunk;
    std::copy(v.message.begin(), v.message.end(), page.begin() + long(at));
    Imx28Bch8Chunk(page.data(), chunk);
    const Bytes got(page.begin() + long(522 + 525 * chunk), page.begin() + long(535 + 525 * chunk));
    EXPECT_EQ(got, v.parity);
    EXPECT_EQ(SerialParity(v.message, PublishedGenerator()), v.parity);
    // Nothing else in the page changes.
    Bytes want(kPage, 0x33);
    std::copy(v.message.begin(), v.message.end(), want.begin() + long(at));
    std::copy(v.parity.begin(), v.parity.end(), want.begin() + long(522 + 525 * chunk));
    EXPECT_EQ(page, want);
}

INSTANTIATE_TEST_SUITE_P(
    Published, Imx28Bch8Vectors,
    ::testing::Values(
        ChunkVector{"Zeros", false, Bytes(512, 0x00), Bytes(13, 0x00)},
        ChunkVector{"AllFf", false, Bytes(512, 0xFF),
                    {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
        ChunkVector{"FirstChunkAllFf", true, Bytes(522, 0xFF),
                    {0xD4, 0x9D, 0x8B, 0x30, 0x8A, 0x8E, 0x08, 0xA2, 0x72, 0x32, 0xBF, 0x3C, 0xA4}},
        ChunkVector{"FfAtByte463", false, OneFf(512, 463),
                    {0x92, 0x2A, 0xBD, 0x77, 0x36, 0x7E, 0xE7, 0xBD, 0x28, 0x20, 0x22, 0x28, 0x92}},
        ChunkVector{"Abc", false, Abc(512),
                    {0x76, 0xFE, 0x33, 0xFB, 0x1A, 0x20, 0xC3, 0xB2, 0x6F, 0x39, 0xE8, 0xBE, 0x0D}},
        ChunkVector{"FirstChunkAbc", true, Abc(522),
                    {0x06, 0xBB, 0x28, 0x15, 0xC1, 0x64, 0x77, 0xD0, 0x99, 0x0B, 0x06, 0x40, 0x58}}),
    [](const ::testing::TestParamInfo<ChunkVector>& i) { return std::string(i.param.name); });

TEST(Imx28Bch8, MetadataChangesOnlyChunkZero) {
    Bytes page(kPage, 0);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
    Bytes other = page;
    for (size_t i = 0; i < 10; ++i) other[i] = static_cast<uint8_t>(~other[i]);
    Imx28Bch8Page(page.data());
    Imx28Bch8Page(other.data());
    for (uint32_t l = 0; l < 4; ++l) {
        const Bytes a(page.begin() + long(522 + 525 * l), page.begin() + long(535 + 525 * l));
        const Bytes b(other.begin() + long(522 + 525 * l), other.begin() + long(535 + 525 * l));
        if (l == 0)
            EXPECT_NE(a, b);
        else
            EXPECT_EQ(a, b) << l;
        const size_t first = l == 0 ? 0 : 10 + 525 * l;
        const Bytes msg(page.begin() + long(first), page.begin() + long(10 + 525 * l + 512));
        EXPECT_EQ(a, SerialParity(msg, PublishedGenerator())) << l;
    }
    EXPECT_EQ(page[2110], static_cast<uint8_t>(2110 * 7 + 3));
    EXPECT_EQ(page[2111], static_cast<uint8_t>(2111 * 7 + 3));
}

TEST(Imx28Hamming13_8, PublishedParityBytes) {
    EXPECT_EQ(Imx28Hamming13_8(0x00), 0x00);
    EXPECT_EQ(Imx28Hamming13_8(0xFF), 0x06);
    EXPECT_EQ(Imx28Hamming13_8(0x01), 0x1C);
    EXPECT_EQ(Imx28Hamming13_8(0x80), 0x0E);
    EXPECT_EQ(Imx28Hamming13_8(0x55), 0x00);
}

TEST(Imx28CheckSum, InvertedByteSum) {
    EXPECT_EQ(Imx28CheckSum(Bytes(508, 0x00).data(), 508), 0xFFFFFFFFu);
    EXPECT_EQ(Imx28CheckSum(Bytes(508, 0xFF).data(), 508), 0xFFFE05FBu);  // ~(508 * 255)
    const Bytes d = {1, 2, 3, 0xFA};
    EXPECT_EQ(Imx28CheckSum(d.data(), 3), 0xFFFFFFF9u);
    EXPECT_EQ(Imx28CheckSum(d.data(), 4), ~uint32_t{0x100});
}

}  // namespace
