#pragma once
// The generated pages of the reserved-area layouts, built from their definitions: the
// file-system block map over page 0 of block 0 and the HiFFS map page.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace reservedpages {

using Bytes = std::vector<uint8_t>;

// Page 0 of block 0 of the file-system layout: the image page's bytes 0-7, the pairs
// (bad block, replacement) as 16-bit fields (low byte first unless highFirst), 0xFF to
// the end of the page.
inline Bytes FsPage0(const uint8_t* imagePage, uint32_t pageBytes,
                     const std::vector<std::pair<uint32_t, uint32_t>>& pairs, bool highFirst = false) {
    Bytes want(pageBytes, 0xFF);
    std::memcpy(want.data(), imagePage, 8);
    size_t at = 8;
    for (auto [bad, repl] : pairs) {
        for (uint32_t v : {bad, repl}) {
            want[at + (highFirst ? 1 : 0)] = static_cast<uint8_t>(v & 0xFF);
            want[at + (highFirst ? 0 : 1)] = static_cast<uint8_t>((v >> 8) & 0xFF);
            at += 2;
        }
    }
    return want;
}

using HiffsEntry = std::array<uint8_t, 4>;
constexpr HiffsEntry kHiffsMapBlock = {0xFC, 0xFF, 0xFF, 0x00};
constexpr HiffsEntry kHiffsBadBlock = {0xF9, 0xFF, 0xFF, 0x00};
inline HiffsEntry HiffsReplaces(uint32_t b) {
    return {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b >> 16), 0x00};
}

// A HiFFS map page (copy 1 or 2): magic, copy byte, zeros, 120 entries (the given ones
// over the preset FF FF FF and 00 for the area's maxBad + 2 blocks), zeros, the sum of the
// 127 little-endian words (less 1 in copy 1, whose copy byte is 0); 0xFF past byte 511.
inline Bytes HiffsMapPage(int copy, uint32_t maxBad, const std::map<uint32_t, HiffsEntry>& entries,
                          uint32_t pageBytes) {
    Bytes p(pageBytes, 0xFF);
    const uint8_t head[12] = {0x0E, 0xC7, 0xB3, 0x5D, static_cast<uint8_t>(copy == 1 ? 0 : 1), 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(p.data(), head, sizeof head);
    for (uint32_t e = 0; e < 120; ++e) {
        HiffsEntry v = {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(e < maxBad + 2 ? 0x00 : 0xFF)};
        if (auto it = entries.find(e); it != entries.end()) v = it->second;
        std::memcpy(p.data() + 12 + 4 * e, v.data(), 4);
    }
    std::memset(p.data() + 492, 0, 16);
    uint32_t sum = 0;
    for (size_t at = 0; at < 508; at += 4)
        sum += uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 | uint32_t{p[at + 3]} << 24;
    for (int k = 0; k < 4; ++k) p[508 + k] = static_cast<uint8_t>(sum >> (8 * k));
    return p;
}

}  // namespace reservedpages
