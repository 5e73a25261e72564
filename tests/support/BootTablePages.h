#pragma once
// The generated pages of the block-map boot layout and of the BTSS records, derived from
// their definitions with references that share nothing with the product's codes: the
// SmartMedia terms one data bit at a time, the CRC one message bit at a time, the BCH
// check bytes by long division with a generator built here from the field.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/ReferenceBch.h"
#include "codecs/ReferenceHamming.h"

namespace testsupport {

using PageBytes = std::vector<uint8_t>;

// The SmartMedia code of a 256-byte piece in spare order: ~LP7..~LP0, ~LP15..~LP8,
// ~CP5..~CP0 1 1 (most significant bit first).
inline PageBytes SmartMediaRef(const uint8_t* piece) {
    static const codectest::Layout kLayout = {
        {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
        {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
        {"1", "1", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"}};
    return codectest::PackByLayout(codectest::TermsByDefinition(piece, 256, 8), kLayout);
}

// Page 0 of block 0 of the boot layout for one socket (2048 + spare bytes): the image's
// main area, bytes 8..39 the socket's block bytes, spare bytes 4j .. 4j + 2 the code of
// piece j, every other spare byte 0xFF.
inline PageBytes EccBlBootPage(const uint8_t* imagePage, const uint8_t blockBytes[32], uint32_t spareBytes) {
    PageBytes p(2048 + spareBytes, 0xFF);
    std::memcpy(p.data(), imagePage, 2048);
    std::memcpy(p.data() + 8, blockBytes, 32);
    for (uint32_t j = 0; j < 8; ++j) {
        const PageBytes c = SmartMediaRef(p.data() + 256 * j);
        std::memcpy(p.data() + 2048 + 4 * j, c.data(), 3);
    }
    return p;
}

// CRC with polynomial 0x8005 from 0x4F4E, one message bit at a time, most significant
// first, no reflection, no final XOR.
inline uint16_t Crc8005BitByBit(const uint8_t* d, size_t n) {
    uint16_t crc = 0x4F4E;
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            const bool in = ((d[i] >> b) & 1) != 0;
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1);
            if (in != top) crc ^= 0x8005;
        }
    return crc;
}

// The 13 check bytes of a 512-byte sector: remainder of m(x) x^104 by the t = 8 generator
// over GF(2^13) with x^13 + x^4 + x^3 + x + 1, message and check bytes most significant
// bit first.
inline PageBytes BtssBchRef(const uint8_t* sector) {
    static const codectest::Poly g = codectest::RefGenerator(13, 0x201B, 8);
    const codectest::Bytes msg(sector, sector + 512);
    return codectest::PackParity(codectest::Remainder(codectest::MessagePoly(msg, true), g),
                                 codectest::RefOrder::HighFirstMsb, 13);
}

inline void BtssSpare(PageBytes& p) {
    for (uint32_t i = 0; i < 4; ++i) {
        const PageBytes c = BtssBchRef(p.data() + 512 * i);
        std::memcpy(p.data() + 2048 + 4 + 14 * i, c.data(), 13);
    }
}

// The list page (2048 + 64 bytes) of a socket with these listed bad blocks, in list order.
inline PageBytes BtssListPage(const std::vector<uint32_t>& bad) {
    PageBytes p(2112, 0xFF);
    const uint8_t head[6] = {0xBA, 0xDD, 0xB1, 0x0C, uint8_t(bad.size() >> 8), uint8_t(bad.size())};
    std::memcpy(p.data(), head, 6);
    for (size_t j = 0; j < bad.size(); ++j) {
        p[6 + 2 * j] = uint8_t(bad[j] >> 8);
        p[7 + 2 * j] = uint8_t(bad[j]);
    }
    const size_t at = 6 + 2 * bad.size();
    const uint16_t crc = Crc8005BitByBit(p.data(), at);
    p[at] = uint8_t(crc);
    p[at + 1] = uint8_t(crc >> 8);
    BtssSpare(p);
    return p;
}

// The status page of a socket with n listed bad blocks.
inline PageBytes BtssStatusPage(uint32_t n) {
    PageBytes p(2112, 0xFF);
    const uint8_t head[16] = {'S', 'T', 'A', 'T', uint8_t(n >> 8), uint8_t(n), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(p.data(), head, 16);
    std::memset(p.data() + 1266, 0, 4);
    const uint16_t crc = Crc8005BitByBit(p.data(), 2020);
    p[2020] = uint8_t(crc);
    p[2021] = uint8_t(crc >> 8);
    BtssSpare(p);
    return p;
}

// The two bytes of every 16-bit unit exchanged.
inline PageBytes Swapped16(PageBytes p) {
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

}  // namespace testsupport
