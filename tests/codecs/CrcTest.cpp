#include "codecs/Crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "CodecTestUtil.h"

using namespace codectest;

namespace {

// A CRC one bit at a time, from the polynomial division it stands for.
uint32_t BitwiseCrc(const CrcModel& m, const uint8_t* d, size_t n) {
    const uint32_t mask = m.width == 32 ? 0xFFFFFFFFu : (1u << m.width) - 1u;
    uint32_t rpoly = 0;
    for (unsigned k = 0; k < m.width; ++k) rpoly |= ((m.poly >> k) & 1u) << (m.width - 1 - k);
    uint32_t reg = m.init & mask;
    for (size_t i = 0; i < n; ++i) {
        for (int j = 0; j < 8; ++j) {
            if (m.reflected) {
                const uint32_t bit = (d[i] >> j) & 1u;
                const uint32_t fb = (reg ^ bit) & 1u;
                reg >>= 1;
                if (fb != 0) reg ^= rpoly;
            } else {
                const uint32_t bit = (d[i] >> (7 - j)) & 1u;
                const uint32_t fb = ((reg >> (m.width - 1)) ^ bit) & 1u;
                reg = (reg << 1) & mask;
                if (fb != 0) reg ^= m.poly;
            }
        }
    }
    return (reg ^ m.xorOut) & mask;
}

struct ModelRow {
    const char* name;
    CrcModel model;
    const char* message;
    uint32_t check;
};

class CrcModels : public ::testing::TestWithParam<ModelRow> {};

TEST_P(CrcModels, CheckValueAndEveryBufferAsTheBitwiseDivision) {
    const ModelRow& r = GetParam();
    const CrcTable table(r.model);
    const auto* msg = reinterpret_cast<const unsigned char*>(r.message);
    EXPECT_EQ(table.Compute(msg, std::strlen(r.message)), r.check);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const Bytes data = RandomBytes(seed * 37, seed);
        EXPECT_EQ(table.Compute(data.data(), data.size()), BitwiseCrc(r.model, data.data(), data.size()))
            << "length " << data.size();
    }
    EXPECT_EQ(table.Compute(msg, 0), (r.model.init ^ r.model.xorOut) & (r.model.width == 32 ? 0xFFFFFFFFu : (1u << r.model.width) - 1));
}

// Catalogue models and the checksums the schemes' formats name.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CrcModels,
    ::testing::Values(ModelRow{"Crc32IsoHdlc", {32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF}, "123456789", 0xCBF43926},
                      ModelRow{"Crc32Mpeg2", {32, 0x04C11DB7, 0xFFFFFFFF, false, 0}, "123456789", 0x0376E6E7},
                      ModelRow{"Crc32Bzip2", {32, 0x04C11DB7, 0xFFFFFFFF, false, 0xFFFFFFFF}, "123456789", 0xFC891918},
                      ModelRow{"Crc16Arc", {16, 0x8005, 0, true, 0}, "123456789", 0xBB3D},
                      ModelRow{"Crc16Ibm3740", {16, 0x1021, 0xFFFF, false, 0}, "123456789", 0x29B1},
                      ModelRow{"Crc16Kermit", {16, 0x1021, 0, true, 0}, "123456789", 0x2189},
                      ModelRow{"Crc8Smbus", {8, 0x07, 0, false, 0}, "123456789", 0xF4},
                      // 0x8005 from 0x4F4E, most significant bit first, no final XOR.
                      ModelRow{"Crc16_8005From4F4E", {16, 0x8005, 0x4F4E, false, 0}, "abc", 0x6B11},
                      // Reflected CRC-32 from 0xFFFFFFFF without the final complement.
                      ModelRow{"Crc32ReflectedNoFinal", {32, 0x04C11DB7, 0xFFFFFFFF, true, 0}, "abc", 0xCADBBE3D},
                      // Right-shifting register with 0x84088000 from 1, no final XOR.
                      ModelRow{"Crc32RightShift84088000", {32, 0x00011021, 1, true, 0}, "abc", 0x03794644},
                      ModelRow{"Crc16Mcrf4xx", kCrc16Mcrf4xx, "123456789", 0x6F91}),
    [](const ::testing::TestParamInfo<ModelRow>& i) { return std::string(i.param.name); });

TEST(Crc32M, TableIsTheMsbFirstTableOf04C11DB7) {
    const CrcTable& t = crc32_init();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0x04C11DB7u);
    EXPECT_EQ(t[2], 0x09823B6Eu);
    EXPECT_EQ(t[128], 0x690CE0EEu);
    EXPECT_EQ(t[255], 0xB1F740B4u);
}

TEST(Crc32M, CheckValues) {
    const std::string digits = "123456789";
    EXPECT_EQ(calc_crc(reinterpret_cast<const unsigned char*>(digits.data()), digits.size()), 0x74527081u);
    const Bytes ff = Filled(8, 0xFF);
    EXPECT_EQ(calc_crc(ff.data(), ff.size()), 0u);
}

// The list page of a socket: magic, count, entries, closing magic, 0xFF to 2048 bytes.
Bytes ListPage(const std::vector<uint32_t>& bad) {
    Bytes page = Filled(2048, 0xFF);
    size_t at = 0;
    auto put = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) page[at++] = static_cast<uint8_t>(v >> (8 * k));
    };
    put(0xBAADFACE);
    put(static_cast<uint32_t>(bad.size()));
    for (uint32_t b : bad) put(b);
    put(0xCAFEDEAF);
    return page;
}

TEST(Crc32M, ListPageValues) {
    const Bytes none = ListPage({});
    EXPECT_EQ(ToHex(none.data(), 12), "CE FA AD BA 00 00 00 00 AF DE FE CA");
    EXPECT_EQ(calc_crc(none.data(), none.size()), 0xC56225A0u);
    const Bytes two = ListPage({5, 700});
    EXPECT_EQ(ToHex(two.data(), 20), "CE FA AD BA 02 00 00 00 05 00 00 00 BC 02 00 00 AF DE FE CA");
    EXPECT_EQ(calc_crc(two.data(), two.size()), 0xAB0FB2EFu);
}

TEST(Crc32M, IsTheComplementOfMpeg2OfAllButTheLastFourXorTheLastFour) {
    const CrcModel mpeg2{32, 0x04C11DB7, 0xFFFFFFFF, false, 0};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const Bytes data = RandomBytes(4 + (seed * 53) % 700, seed + 100);
        const size_t n = data.size();
        const uint32_t last = (uint32_t{data[n - 4]} << 24) | (uint32_t{data[n - 3]} << 16) |
                              (uint32_t{data[n - 2]} << 8) | data[n - 1];
        const uint32_t want = ~(BitwiseCrc(mpeg2, data.data(), n - 4) ^ last);
        EXPECT_EQ(calc_crc(data.data(), n), want) << "length " << n;
    }
}

TEST(Crc32M, ShortInputsAreTheirBytesBigEndian) {
    const Bytes d = {0x12, 0x34, 0x56};
    EXPECT_EQ(calc_crc(d.data(), 0), 0u);
    EXPECT_EQ(calc_crc(d.data(), 2), 0x1234u);
    EXPECT_EQ(calc_crc(d.data(), 3), 0x123456u);
}

}  // namespace

namespace {

TEST(Crc32R, TableIsTheReflectedTableOfEDB88320) {
    const CrcTable& t = crc32_table();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0x77073096u);
    EXPECT_EQ(t[128], 0xEDB88320u);
    EXPECT_EQ(t[255], 0x2D02EF8Du);
}

TEST(Crc32R, FromAllOnesIsTheComplementOfTheCommonCrc32) {
    const std::string abc = "abc";
    const std::string digits = "123456789";
    const auto* a = reinterpret_cast<const unsigned char*>(abc.data());
    const auto* d = reinterpret_cast<const unsigned char*>(digits.data());
    EXPECT_EQ(crc32(0xFFFFFFFFu, a, 3), 0xCADBBE3Du);
    EXPECT_EQ(crc32(0xFFFFFFFFu, d, 9), ~0xCBF43926u);
    // The register carries on from the caller's value.
    EXPECT_EQ(crc32(crc32(0xFFFFFFFFu, d, 4), d + 4, 5), ~0xCBF43926u);
}

TEST(Crc32R, NoBytesLeaveTheRegister) {
    const unsigned char b[1] = {0x55};
    EXPECT_EQ(crc32(0x12345678u, b, 0), 0x12345678u);
    EXPECT_EQ(crc32(0x12345678u, b, -5), 0x12345678u);
}

// The UBI erase-counter header of image sequence 0x12345678 (what ubinize writes with
// -e 0 -Q 0x12345678): its CRC field is CRC32_R from all ones over bytes 0..59.
TEST(Crc32R, UbiEcHeaderVector) {
    const Bytes hdr = FromHex("55424923 01000000 00000000 00000000 00000800 00001000 12345678"
                              "00000000000000000000000000000000 00000000000000000000000000000000");
    ASSERT_EQ(hdr.size(), 60u);
    EXPECT_EQ(crc32(0xFFFFFFFFu, hdr.data(), 60), 0xF0EF3182u);
}

}  // namespace
// The checksum of the bad-block list and status records.
TEST(Crc16_8005, RecordChecksums) {
    const auto* abc = reinterpret_cast<const unsigned char*>("abc");
    EXPECT_EQ(CRC16_8005(abc, 3), 0x6B11);
    // List record without bad blocks: magic, count 0.
    const Bytes empty = FromHex("BA DD B1 0C 00 00");
    EXPECT_EQ(CRC16_8005(empty.data(), empty.size()), 0xF734);
    // One bad block, block 5.
    const Bytes one = FromHex("BA DD B1 0C 00 01 00 05");
    EXPECT_EQ(CRC16_8005(one.data(), one.size()), 0x32BE);
    // Status record with n = 0, bytes 0 .. 2019.
    Bytes stat = Filled(2020, 0xFF);
    const Bytes head = FromHex("53 54 41 54 00 00 00 01 00 01 00 00 00 00 00 00");
    std::copy(head.begin(), head.end(), stat.begin());
    for (size_t i = 1266; i < 1270; ++i) stat[i] = 0x00;
    EXPECT_EQ(CRC16_8005(stat.data(), stat.size()), 0x1FB8);
    // Any buffer as the bitwise division of the row's model.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const Bytes d = RandomBytes(seed * 61, seed);
        EXPECT_EQ(CRC16_8005(d.data(), d.size()), BitwiseCrc(kCrc16_8005, d.data(), d.size()));
    }
    EXPECT_EQ(CRC16_8005(abc, 0), 0x4F4E);
}

// ---- HCC EFFS table page ----

namespace {

// The register as the table page's format states it: for every bit, least significant
// first, when (register XOR bit) has bit 0 set, shift and XOR 0x84088000, else shift.
uint32_t HccCrcByTheRule(const Bytes& d) {
    uint32_t reg = 1;
    for (uint8_t byte : d)
        for (int k = 0; k < 8; ++k) {
            const uint32_t bit = (byte >> k) & 1u;
            reg = ((reg ^ bit) & 1u) != 0 ? (reg >> 1) ^ 0x84088000u : reg >> 1;
        }
    return reg;
}

// The check word by its definition: the area as little-endian 32-bit words, bit j = word
// j / 32 bit j % 32, the XOR of (j + 1) x 0xFFFF over the set bits.
uint32_t CheckWordByDefinition(const Bytes& d) {
    uint32_t w = 0;
    for (size_t word = 0; word * 4 < d.size(); ++word) {
        const uint32_t v = d[4 * word] | uint32_t{d[4 * word + 1]} << 8 | uint32_t{d[4 * word + 2]} << 16 |
                           uint32_t{d[4 * word + 3]} << 24;
        for (uint32_t b = 0; b < 32; ++b)
            if ((v >> b) & 1u) w ^= static_cast<uint32_t>((32 * word + b + 1) * 0xFFFFull);
    }
    return w;
}

}  // namespace

TEST(HccEffs, CrcCheckValueAndTheRule) {
    EXPECT_EQ(HccEffsCrc(reinterpret_cast<const unsigned char*>("abc"), 3), 0x03794644u);
    EXPECT_EQ(HccEffsCrc(nullptr, 0), 1u);
    // The table page's CRC area: bytes 8 .. 2047.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const Bytes d = RandomBytes(2040, seed);
        EXPECT_EQ(HccEffsCrc(d.data(), d.size()), HccCrcByTheRule(d)) << seed;
    }
    // A socket without bad blocks: count 0, everything else 0xFF.
    Bytes empty = Filled(2040, 0xFF);
    empty[0] = empty[1] = 0;
    EXPECT_EQ(HccEffsCrc(empty.data(), empty.size()), HccCrcByTheRule(empty));
}

TEST(HccEffs, CheckWordByItsDefinition) {
    EXPECT_EQ(HccEffsCheckWord(Filled(2048, 0x00).data(), 2048), 0u);
    // Bit 0 alone: 1 x 0xFFFF; bits 0 and 1: 0xFFFF ^ 0x1FFFE; the last bit: 16384 x 0xFFFF.
    Bytes d = Filled(2048, 0x00);
    d[0] = 0x01;
    EXPECT_EQ(HccEffsCheckWord(d.data(), 2048), 0x0000FFFFu);
    d[0] = 0x03;
    EXPECT_EQ(HccEffsCheckWord(d.data(), 2048), 0x00010001u);
    d[0] = 0x00;
    d[2047] = 0x80;
    EXPECT_EQ(HccEffsCheckWord(d.data(), 2048), 0x3FFFC000u);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const Bytes r = RandomBytes(2048, seed + 40);
        EXPECT_EQ(HccEffsCheckWord(r.data(), r.size()), CheckWordByDefinition(r)) << seed;
    }
    const Bytes ones = Filled(2048, 0xFF);
    EXPECT_EQ(HccEffsCheckWord(ones.data(), ones.size()), CheckWordByDefinition(ones));
}

TEST(Crc16Mcrf4xx, CheckValueThroughTheNamedFunction) {
    const auto* msg = reinterpret_cast<const unsigned char*>("123456789");
    EXPECT_EQ(Crc16Mcrf4xx(msg, 9), 0x6F91);
    EXPECT_EQ(Crc16Mcrf4xx(msg, 0), 0xFFFF);
}
