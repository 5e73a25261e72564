// The Lexmark sector code against its definition: the 512 bytes read with every 4-byte
// group reversed, the 2 x 12 Hamming words from terms computed bit by bit, and a bitwise
// reflected CRC-16 (0x8408 from 0xFFFF).
#include <gtest/gtest.h>

#include "CodecTestUtil.h"
#include "ReferenceHamming.h"
#include "codecs/Hamming512_2x12.h"

using namespace codectest;

namespace {

uint16_t BitwiseMcrf4xx(const uint8_t* d, size_t n) {
    uint16_t reg = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        reg ^= d[i];
        for (int k = 0; k < 8; ++k) reg = (reg & 1) != 0 ? static_cast<uint16_t>((reg >> 1) ^ 0x8408) : static_cast<uint16_t>(reg >> 1);
    }
    return reg;
}

// Bits 16-27: LP16 LP14 .. LP0 CP4 CP2 CP0 (LP16 in bit 27); bits 0-11 the odd terms.
uint32_t WordByDefinition(const Bytes& reversed) {
    const TermValues t = TermsByDefinition(reversed.data(), 512, 9);
    uint32_t even = 0, odd = 0;
    for (int m = 0; m < 3; ++m) {
        even |= uint32_t(t.cp[2 * m]) << m;
        odd |= uint32_t(t.cp[2 * m + 1]) << m;
    }
    for (int k = 0; k < 9; ++k) {
        even |= uint32_t(t.lp[2 * k]) << (3 + k);
        odd |= uint32_t(t.lp[2 * k + 1]) << (3 + k);
    }
    return (even << 16) | odd;
}

TEST(LexmarkSectorCode, ReversedGroupsHammingWordsAndCrc) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const Bytes data = RandomBytes(512, seed);
        Bytes reversed(512);
        for (size_t i = 0; i < 512; ++i) reversed[i] = data[(i & ~size_t{3}) + 3 - (i & 3)];
        const LexmarkSectorCode c = GenerateECCandCRC_512(data.data());
        EXPECT_EQ(c.ecc, WordByDefinition(reversed)) << "seed " << seed;
        EXPECT_EQ(c.crc, BitwiseMcrf4xx(reversed.data(), 512)) << "seed " << seed;
        EXPECT_EQ(c.ecc & 0xF000F000u, 0u);
    }
}

TEST(LexmarkSectorCode, OneSetBitByHand) {
    // Only bit 0 of byte 0, read as byte 3 of the reversed sector: index 3 (bits 0, 1 set,
    // 2..8 clear) gives LP1 LP3 LP4 LP6 .. LP16 and CP0 CP2 CP4.
    Bytes data(512, 0x00);
    data[0] = 0x01;
    const LexmarkSectorCode c = GenerateECCandCRC_512(data.data());
    // even: CP0 CP2 CP4 (bits 0-2), LP4..LP16 (bits 5..11); odd: LP1 LP3 (bits 3, 4).
    EXPECT_EQ(c.ecc, 0x0FE70018u);
    Bytes zeros(512, 0x00);
    EXPECT_EQ(GenerateECCandCRC_512(zeros.data()).ecc, 0u);
}

}  // namespace
