#pragma once
// Pages of the GBBM layouts written out by hand for the job-runner rows: the sector
// code from its definition, the header and map sectors, the 512 + 16-byte control page,
// and the first page that differs from what a socket must hold.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/JobRunner.h"

namespace gbbmtest {

using Bytes = std::vector<uint8_t>;

// The 3-byte sector code from its definition: line parities over the byte index, column
// parities over the bit position, packed LP7..LP0, LP15..LP8, CP5..CP0 LP17 LP16.
inline std::array<uint8_t, 3> RefCode(const uint8_t* d) {
    int lp[18] = {};
    int cp[6] = {};
    for (int i = 0; i < 512; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            if (((d[i] >> bit) & 1) == 0) continue;
            for (int k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1)] ^= 1;
            for (int j = 0; j < 3; ++j) cp[2 * j + ((bit >> j) & 1)] ^= 1;
        }
    std::array<uint8_t, 3> e{};
    for (int n = 0; n < 8; ++n) {
        e[0] = static_cast<uint8_t>(e[0] | lp[n] << n);
        e[1] = static_cast<uint8_t>(e[1] | lp[8 + n] << n);
    }
    e[2] = static_cast<uint8_t>(lp[16] | lp[17] << 1);
    for (int j = 0; j < 6; ++j) e[2] = static_cast<uint8_t>(e[2] | cp[j] << (j + 2));
    return e;
}

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

// 512-byte sectors of the control pages.
inline Bytes HeaderSector(const char* text, uint32_t named) {
    Bytes s(512, 0xFF);
    std::memcpy(s.data(), text, 8);
    Put16(s, 8, 1);
    Put16(s, 10, named);
    std::fill(s.begin() + 12, s.begin() + 20, uint8_t{0});
    return s;
}
inline Bytes MapSector(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    Bytes s(512, 0xFF);
    const uint8_t head[4] = {0xFE, 0xFC, 0x01, 0x00};
    std::copy(head, head + 4, s.begin());
    for (size_t i = 0; i < entries.size(); ++i) {
        Put16(s, 4 + 4 * i, entries[i].first);
        Put16(s, 6 + 4 * i, entries[i].second);
    }
    return s;
}

// A 512 + 16-byte page: the sector, then the page number (when given, 24 bits little
// endian), FE FF FF, the plain code, 00 00, FF to the end.
inline Bytes SmallPage(const Bytes& sector, int pageNo) {
    Bytes page(528, 0xFF);
    std::copy(sector.begin(), sector.end(), page.begin());
    size_t at = 512;
    if (pageNo >= 0) {
        page[at++] = static_cast<uint8_t>(pageNo);
        page[at++] = static_cast<uint8_t>(pageNo >> 8);
        page[at++] = static_cast<uint8_t>(pageNo >> 16);
    }
    const std::array<uint8_t, 3> e = RefCode(sector.data());
    const uint8_t tail[8] = {0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0x00, 0x00};
    std::copy(tail, tail + 8, page.begin() + static_cast<long>(at));
    return page;
}

inline std::string FirstMismatch(const jobrun::Geometry& g, const jobrun::DeviceContents& got, const std::map<uint32_t, Bytes>& want) {
    const uint32_t ppb = g.pagesPerBlock;
    for (const auto& [row, bytes] : want) {
        const auto f = got.pages.find(row);
        if (f == got.pages.end()) return "missing block " + std::to_string(row / ppb) + " page " + std::to_string(row % ppb);
        if (f->second != bytes) {
            size_t i = 0;
            while (f->second[i] == bytes[i]) ++i;
            return "block " + std::to_string(row / ppb) + " page " + std::to_string(row % ppb) + " byte " +
                   std::to_string(i);
        }
    }
    for (const auto& [row, bytes] : got.pages)
        if (want.count(row) == 0)
            return "unexpected block " + std::to_string(row / ppb) + " page " + std::to_string(row % ppb);
    return "";
}

// Both bytes of every 16-bit word the other way round (a host answering OptionGet(8) with 0).
inline Bytes Exchanged(Bytes d, bool exchanged) {
    if (exchanged)
        for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
    return d;
}

// A 2048 + 64-byte page over `base`: sector i (when given) at 512 i with the control
// pages' spare part FF FF FF FF FF FE FF FF, FF x 8 at 2048 + 16 i; both as the target
// reads them.
inline Bytes LargePage(Bytes base, const std::array<Bytes, 4>& sectors, bool exchanged) {
    Bytes part(16, 0xFF);
    part[5] = 0xFE;
    const Bytes swappedPart = Exchanged(part, exchanged);
    for (size_t i = 0; i < 4; ++i) {
        if (sectors[i].empty()) continue;
        const Bytes s = Exchanged(sectors[i], exchanged);
        std::copy(s.begin(), s.end(), base.begin() + static_cast<long>(512 * i));
        std::copy(swappedPart.begin(), swappedPart.end(), base.begin() + static_cast<long>(2048 + 16 * i));
    }
    return base;
}

// Pages 0 and 1 of a factory bad block.
inline Bytes MarkPage(const jobrun::Geometry& g) {
    Bytes d(g.PageBytes(), 0xFF);
    if (g.markStyle == jobrun::Geometry::MarkStyle::WholeSpare)
        std::fill(d.begin() + g.mainBytes, d.end(), uint8_t{0x00});
    else
        std::fill_n(d.begin() + g.mainBytes + g.MarkSpareOffset(), g.MarkBytes(), uint8_t{0x00});
    return d;
}

// One GBBM2 socket as written out by hand.
struct Gbbm2Socket {
    std::set<uint32_t> bad;
    bool failed = false;
    std::array<uint32_t, 3> special{};                                   // UPCB 1, UPCB 2, LPCB
    std::map<uint32_t, uint32_t> replaced;                               // image block -> physical
    std::vector<std::pair<uint32_t, uint32_t>> unlockedMap, lockedMap;  // (bad, RBA index)
};

// The four sockets of the GBBM2 jobs, on a device whose RBA is its last rbaBlocks blocks
// (R its first, T the device's last block).
inline std::vector<Gbbm2Socket> Gbbm2Cases(const jobrun::Geometry& g, uint32_t rbaBlocks = 24) {
    const uint32_t R = g.blocks - rbaBlocks, T = g.blocks - 1;
    std::vector<Gbbm2Socket> c(4);
    c[0].special = {R, R + 1, T};  // host socket 1: no bad block
    // Host socket 2: block 5 (locked area, image block 3) from below the LPCB down, block
    // 20 (unlocked area, image block 18) from above the second UPCB up.
    c[1].bad = {5, 20};
    c[1].special = c[0].special;
    c[1].replaced = {{3, T - 1}, {18, R + 2}};
    c[1].lockedMap = {{5, T - 1 - R}};
    c[1].unlockedMap = {{20, 2}};
    // Host socket 3: the list {5, 20, R + 1, T}: LPCB T - 1, UPCBs R and R + 2; 5 takes
    // T - 2, 20 takes R + 3; the RBA's own bad blocks are in neither map.
    c[2].bad = {5, 20, R + 1, T};
    c[2].special = {R, R + 2, T - 1};
    c[2].replaced = {{3, T - 2}, {18, R + 3}};
    c[2].lockedMap = {{5, T - 2 - R}};
    c[2].unlockedMap = {{20, 3}};
    // Host socket 4: 22 bad blocks against a limit of 24 - 3.
    for (uint32_t b = 30; b < 52; ++b) c[3].bad.insert(b);
    c[3].failed = true;
    return c;
}

}  // namespace gbbmtest
