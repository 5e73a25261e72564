#pragma once
// i.MX28 boot pages as the boot ROM reads them, built for tests from the layout and a
// BCH reference of their own (long division by the generator derived from the field): FCB
// pages, the image's DBBT page, the DBBT header and table pages, the chip-ID page.
#include <cstdint>
#include <set>
#include <vector>

#include "codecs/ReferenceBch.h"

namespace imx28test {

using Page = std::vector<uint8_t>;
constexpr size_t kPageBytes = 2112;

inline void PutLe32(Page& p, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

inline uint32_t InvertedSum(const Page& p, size_t from, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += p[from + i];
    return ~sum;
}

// The 13 parity bytes of chunk l (0..3) written into the page.
inline void Encode(Page& p) {
    static const codectest::Poly g = codectest::RefGenerator(13, 0x201B, 8);
    for (size_t l = 0; l < 4; ++l) {
        const size_t first = l == 0 ? 0 : 10 + 525 * l;
        const size_t end = 10 + 525 * l + 512;
        const codectest::Bytes msg(p.begin() + long(first), p.begin() + long(end));
        const codectest::Bytes parity = codectest::PackParity(codectest::Remainder(codectest::MessagePoly(msg, false), g),
                                                              codectest::RefOrder::HighFirstLsb, 13);
        std::copy(parity.begin(), parity.end(), p.begin() + long(end));
    }
}

// Five check bits of one FCB byte.
inline uint8_t FcbParity(uint8_t d) {
    auto b = [d](int i) { return (d >> i) & 1; };
    return static_cast<uint8_t>((b(6) ^ b(5) ^ b(3) ^ b(2)) | (b(7) ^ b(5) ^ b(4) ^ b(2) ^ b(1)) << 1 |
                                (b(7) ^ b(6) ^ b(5) ^ b(1) ^ b(0)) << 2 | (b(7) ^ b(4) ^ b(3) ^ b(0)) << 3 |
                                (b(6) ^ b(4) ^ b(3) ^ b(2) ^ b(1) ^ b(0)) << 4);
}

// An image page turned into a valid FCB page: checksum of 16..523 at 12..15, parity bytes
// of 12..523 at 524..1035.
inline void MakeFcb(Page& p) {
    PutLe32(p, 12, InvertedSum(p, 16, 508));
    for (size_t i = 0; i < 512; ++i) p[524 + i] = FcbParity(p[12 + i]);
}

// An image page turned into the image's DBBT page: "DBBT" at 14..17 and chunk 3's data
// zero except 0xFF at byte 2048.
inline void MakeImageDbbt(Page& p) {
    p[14] = 'D';
    p[15] = 'B';
    p[16] = 'B';
    p[17] = 'T';
    std::fill(p.begin() + 1585, p.begin() + 2097, 0x00);
    p[2048] = 0xFF;
}

inline Page Header(Page imageDbbt, uint32_t c) {
    PutLe32(imageDbbt, 22, c);
    PutLe32(imageDbbt, 26, 4 * c / 2048 + 1);
    PutLe32(imageDbbt, 10, InvertedSum(imageDbbt, 14, 508));
    Encode(imageDbbt);
    return imageDbbt;
}

// markAt: the byte at the main area's size in words (2048 on the 8-bit device, 1024 on
// a 16-bit one with the same pages).
inline Page Table(const std::set<uint32_t>& bad, size_t markAt = 2048) {
    Page p(kPageBytes, 0x00);
    std::fill(p.begin() + 1, p.begin() + 10, 0xFF);
    p[markAt] = 0xFF;
    PutLe32(p, 14, static_cast<uint32_t>(bad.size()));
    size_t i = 0;
    for (uint32_t b : bad) PutLe32(p, 18 + 4 * i++, b);
    Encode(p);
    return p;
}

// The two bytes of every 16-bit unit exchanged.
inline Page Swap16(Page p) {
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

// The chip-ID page: the 32 ID bytes at 10..41, 0xFF at 0..9, the rest as in the image.
inline Page ChipIdPage(Page image, const std::vector<uint8_t>& id) {
    std::fill(image.begin(), image.begin() + 10, 0xFF);
    std::copy(id.begin(), id.begin() + 32, image.begin() + 10);
    Encode(image);
    return image;
}

}  // namespace imx28test
