#pragma once
// The partition-structure page of the DPS skip layout as a target expects it, written
// from the layout's definition alone: the block numbers of the page moved past a
// socket's bad blocks, its bad-block count, and the 3-byte code of each 528-byte sector
// from the code's 256-word definition. Used by the scheme and the end-to-end tests.
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "include/ByteOrder.h"

namespace dpsref {

constexpr uint32_t kPageBytes = 2112;
// Field offsets of the structure page (little-endian 32-bit).
constexpr uint32_t kV = 52;
constexpr uint32_t kCount = 68;
// A[0] .. A[14] and the last block A[15].
inline uint32_t AField(uint32_t m) {
    if (m == 15) return 840;
    return m <= 8 ? 104 + 48 * m : 120 + 48 * m;
}

// The (n + 1)-th good block counting up from block 0.
inline uint32_t NthGoodFromBottom(uint32_t n, const std::set<uint32_t>& bad) {
    for (uint32_t b = 0;; ++b) {
        if (bad.count(b) != 0) continue;
        if (n-- == 0) return b;
    }
}

// The k-th good block counting down from the device top (k = 1: the highest).
inline uint32_t NthGoodFromTop(uint32_t k, uint32_t devBlocks, const std::set<uint32_t>& bad) {
    for (uint32_t b = devBlocks; b-- > 0;)
        if (bad.count(b) == 0 && --k == 0) return b;
    return 0xFFFFFFFFu;
}

// The sector code: word k = byte 2k + 256 * byte 2k+1; bit b of word k has address bits
// k0..k7 (i = 0..7) and b0..b3 (i = 8..11); result bit 2i + 1 is the XOR of the bits with
// address bit i set, bit 2i of those with it clear; the 24 bits complemented, stored as
// bits 0-7, 8-15, 16-23.
inline std::array<uint8_t, 3> SectorCode(const uint8_t* d) {
    uint32_t r = 0;
    for (unsigned k = 0; k < 256; ++k) {
        const unsigned w = d[2 * k] | (d[2 * k + 1] << 8);
        for (unsigned b = 0; b < 16; ++b) {
            if (((w >> b) & 1) == 0) continue;
            const unsigned address = k | (b << 8);
            for (unsigned i = 0; i < 12; ++i) r ^= 1u << (2 * i + ((address >> i) & 1));
        }
    }
    r = ~r;
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r >> 16)};
}

// The structure page a socket with these bad blocks gets from the image page. The
// fields must hold block numbers below 2^31 (A[15] below devBlocks).
inline std::vector<uint8_t> PatchedPage(const uint8_t* imagePage, const std::set<uint32_t>& bad,
                                        uint32_t devBlocks) {
    std::vector<uint8_t> p(imagePage, imagePage + kPageBytes);
    StoreLE32(&p[kV], NthGoodFromBottom(LoadLE32(&p[kV]), bad));
    StoreLE32(&p[kCount], static_cast<uint32_t>(bad.size()));
    uint32_t a[16];
    for (uint32_t m = 0; m < 16; ++m) a[m] = LoadLE32(&p[AField(m)]);
    // The leading ascending run: the first m from 1 to 14 with A[m] <= A[m - 1], else 14.
    uint32_t n = 14;
    for (uint32_t m = 1; m <= 14; ++m)
        if (a[m] <= a[m - 1]) {
            n = m;
            break;
        }
    for (uint32_t m = 0; m < n; ++m) StoreLE32(&p[AField(m)], NthGoodFromBottom(a[m], bad));
    // A[15] counts from the top: it becomes the (devBlocks - A[15])-th good block from it.
    StoreLE32(&p[AField(15)], NthGoodFromTop(devBlocks - a[15], devBlocks, bad));
    for (uint32_t q = 0; q < 4; ++q) {
        const auto code = SectorCode(&p[528 * q]);
        for (uint32_t i = 0; i < 3; ++i) p[528 * q + 518 + i] = code[i];
    }
    return p;
}

}  // namespace dpsref
