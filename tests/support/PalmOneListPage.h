#pragma once
// The PalmOne bad-block list page as targets read it, written from its layout alone: the
// main area (magic, count, entries, closing magic, 0xFF) and CRC32_M computed bit by bit
// from its relation to CRC-32/MPEG-2, independent of the product's table.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace palmone {

// The complement of the MPEG-2 register over all but the last four bytes XOR those four
// read big-endian (n >= 4).
inline uint32_t Crc32MReference(const uint8_t* d, size_t n) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i + 4 < n; ++i) {
        reg ^= uint32_t{d[i]} << 24;
        for (int k = 0; k < 8; ++k) reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    const uint32_t last = (uint32_t{d[n - 4]} << 24) | (uint32_t{d[n - 3]} << 16) | (uint32_t{d[n - 2]} << 8) | d[n - 1];
    return ~(reg ^ last);
}

// The main area of a socket's list page for its ascending bad blocks; a field that would
// cross the end of the main area is left out.
inline std::vector<uint8_t> ListMain(const std::vector<uint32_t>& bad, uint32_t mainBytes) {
    std::vector<uint8_t> page(mainBytes, 0xFF);
    size_t at = 0;
    auto put = [&](uint32_t v) {
        if (at + 4 > mainBytes) return false;
        for (int k = 0; k < 4; ++k) page[at++] = static_cast<uint8_t>(v >> (8 * k));
        return true;
    };
    bool fits = put(0xBAADFACE) && put(static_cast<uint32_t>(bad.size()));
    for (size_t j = 0; fits && j < bad.size(); ++j) fits = put(bad[j] & 0xFFFFu);
    if (fits) put(0xCAFEDEAF);
    return page;
}

}  // namespace palmone
