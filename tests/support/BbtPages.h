#pragma once
// Bad-block table pages as the controllers keep them, built here from their layout, and a
// reader that reads a device's table the way Linux nand_bbt does; plus a row of the table
// core with a sector code of the tests' own, for tests of the core that do not depend on a
// controller's code.
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "schemes/bbt_controllers/BbtCore.h"
#include "support/JobRunner.h"

namespace bbttest {

constexpr uint32_t kSector = 528;

// A position-dependent nine-byte code over the first 519 bytes of a sector: any byte
// changed, moved or left out changes it.
constexpr void StandInCode(const uint8_t* sector, uint8_t* check) {
    for (uint32_t k = 0; k < 9; ++k) check[k] = static_cast<uint8_t>(0x5A ^ k);
    for (uint32_t i = 0; i < 519; ++i)
        check[i % 9] = static_cast<uint8_t>(check[i % 9] * 31u + sector[i] + i);
}

// Check bytes of sector 0 of a table page without bad blocks.
constexpr std::array<uint8_t, 9> EmptyCheck(bool main) {
    std::array<uint8_t, kSector> s{};
    for (auto& b : s) b = 0xFF;
    const char* pattern = main ? "Bbt0" : "1tbB";
    for (int i = 0; i < 4; ++i) s[512 + i] = static_cast<uint8_t>(pattern[i]);
    s[516] = 0x01;
    std::array<uint8_t, 9> c{};
    StandInCode(s.data(), c.data());
    return c;
}

// The 0xdc shape (main and mirror from the top, all four sectors coded, read-back of the
// last four blocks) with the stand-in code.
inline constexpr bbt::BbtRow kStandInRow = {
    "BBMgr_TestBbt",
    "BBMgr_TestBbt: dtor\n",
    {"Test BBT was built on %s %s    Bbt-P?:%d dbg:%d", "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
     "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x"},
    bbt::Gate::BbtEnabled,
    bbt::Placement::Gapped,
    bbt::TableBlocks::TopDown,
    bbt::ReadBack::Main,
    bbt::OwnBlock::ByDebugLevel,
    &StandInCode,
    4,
    EmptyCheck(true),
    EmptyCheck(false),
    true,
};
// The same with wrong check bytes for the empty main sector (the self-test fails).
inline constexpr bbt::BbtRow kWrongEmptyRow = {
    kStandInRow.file,  kStandInRow.dtorLine,  kStandInRow.texts, kStandInRow.gate,  kStandInRow.placement,
    kStandInRow.blocks, kStandInRow.readBack, kStandInRow.own,   kStandInRow.code,  kStandInRow.codedSectors,
    {1, 2, 3, 4, 5, 6, 7, 8, 9}, kStandInRow.emptyMirror, kStandInRow.swap16,
};

// A table page of the gapped layout: 0xFF, the entries of `bad` cleared in table byte
// floor(b / 4), table byte t in data byte t % 512 of sector t / 512; pattern, version 1
// and two 0xFF at 512..518; the code of each of the first `sectors` sectors at its 519.
inline std::vector<uint8_t> GappedTablePage(uint32_t pageBytes, const std::set<uint32_t>& bad, bool main,
                                            void (*code)(const uint8_t*, uint8_t*), uint32_t sectors) {
    std::vector<uint8_t> p(pageBytes, 0xFF);
    for (uint32_t b : bad) {
        const uint32_t t = b / 4;
        uint8_t& byte = p[(t / 512) * kSector + t % 512];
        byte = static_cast<uint8_t>(byte & ~(0x3u << (2 * (b % 4))));
    }
    std::memcpy(p.data() + 512, main ? "Bbt0" : "1tbB", 4);
    p[516] = 0x01;
    for (uint32_t k = 0; k < sectors && (k + 1) * kSector <= pageBytes; ++k)
        code(p.data() + k * kSector, p.data() + k * kSector + 519);
    return p;
}

// The entries of `bad` cleared in a table laid out from byte 0 (2 bits per block).
inline void ClearLinearEntries(std::vector<uint8_t>& page, const std::set<uint32_t>& bad) {
    for (uint32_t b : bad) page[b / 4] = static_cast<uint8_t>(page[b / 4] & ~(0x3u << (2 * (b % 4))));
}

// What Linux nand_bbt reads from a device whose table descriptor looks for `pattern` at
// page offset 512 with the version at 516, in page 0 of the last four blocks from the top
// down, 2 bits per block over the data bytes of the controller's 528-byte sectors: 11
// good, 00 factory bad, 01 and 10 worn.
struct NandBbt {
    bool found = false;
    uint32_t block = 0;
    uint8_t version = 0;
    std::set<uint32_t> factoryBad;
    std::set<uint32_t> worn;
};

// patternAt: the pattern's page offset (version 4 bytes on); sectors: the controller
// hands over the 512 data bytes of each 528-byte sector in turn (else the main bytes).
inline NandBbt ReadAsNandBbt(const jobrun::DeviceContents& d, const jobrun::Geometry& g, const char* pattern,
                             uint32_t patternAt = 512, bool sectors = true) {
    NandBbt r;
    for (uint32_t i = 0; i < 4 && !r.found; ++i) {
        const uint32_t blk = g.blocks - 1 - i;
        const std::vector<uint8_t> page = d.Page(blk, 0);
        if (page.size() < patternAt + 5 || std::memcmp(page.data() + patternAt, pattern, 4) != 0) continue;
        r.found = true;
        r.block = blk;
        r.version = page[patternAt + 4];
        std::vector<uint8_t> data;
        if (sectors) {
            for (size_t at = 0; at + kSector <= page.size(); at += kSector)
                data.insert(data.end(), page.begin() + long(at), page.begin() + long(at + 512));
        } else {
            data.assign(page.begin(), page.begin() + long(g.mainBytes));
        }
        for (uint32_t b = 0; b < g.blocks && b / 4 < data.size(); ++b) {
            const uint8_t e = static_cast<uint8_t>((data[b / 4] >> (2 * (b % 4))) & 0x3);
            if (e == 0) r.factoryBad.insert(b);
            else if (e != 0x3) r.worn.insert(b);
        }
    }
    return r;
}

}  // namespace bbttest
