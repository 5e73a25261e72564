// The PocketMory parity: the worked vectors, the file system's byte-serial register over
// other data, and the generator as the 4-bit BCH generator over GF(2^13) times x + 1.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "codecs/BchEncoder.h"
#include "codecs/PocketMoryBch.h"
#include "codecs/SkipTableBch.h"
#include "support/PocketMoryPages.h"

namespace {

std::array<uint8_t, 7> Parity(const std::vector<uint8_t>& sector) {
    std::array<uint8_t, 7> p{};
    p.fill(0x5A);
    PocketMoryParity(sector.data(), p.data());
    return p;
}

TEST(PocketMoryBch, WorkedVectors) {
    std::vector<uint8_t> s(512, 0x00);
    EXPECT_EQ(Parity(s), (std::array<uint8_t, 7>{0, 0, 0, 0, 0, 0, 0}));
    s[511] = 0x01;
    EXPECT_EQ(Parity(s), (std::array<uint8_t, 7>{0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}));
    s.assign(512, 0xFF);
    EXPECT_EQ(Parity(s), (std::array<uint8_t, 7>{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
}

TEST(PocketMoryBch, EqualsTheFileSystemsRegister) {
    std::vector<uint8_t> s(512);
    uint32_t x = 0x13579BDF;
    for (int round = 0; round < 20; ++round) {
        for (uint8_t& b : s) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 23);
        }
        if (round == 1) s.assign(512, 0x00), s[0] = 0x80;  // the highest message bit alone
        EXPECT_EQ(Parity(s), pmtest::RegisterParity(s.data(), s.size())) << "round " << round;
        EXPECT_EQ(Parity(s)[6] & 0x07, 0);
    }
}

TEST(PocketMoryBch, GeneratorIsTheFourBitGeneratorTimesXPlusOne) {
    const std::vector<uint8_t>& bch4 = SkipTableBchEncoder(SkipTableBch::Ecc7Byte).Generator();
    ASSERT_EQ(bch4.size(), 53u);
    std::vector<uint8_t> product(54, 0);
    for (size_t k = 0; k < bch4.size(); ++k) {
        product[k] ^= bch4[k];
        product[k + 1] ^= bch4[k];
    }
    EXPECT_EQ(PocketMoryBchEncoder().Generator(), product);
    uint64_t g = 0;
    for (size_t k = 0; k < product.size(); ++k) g |= uint64_t{product[k]} << k;
    EXPECT_EQ(g, 0x3CF650C4FC8BFDull);
}

}  // namespace
