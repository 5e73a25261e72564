#pragma once
// Helpers of the partitioned-layout scheme tests: settings set by name, parameters of a
// device geometry, each socket's block map, the sockets failed at power-up, and the small
// value builders their case tables use.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SkipSchemeUtil.h"
#include "sim/SimGeometry.h"

namespace bbmtest {

// "0x1A".
inline std::string Hex(uint32_t id) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", id);
    return t;
}

// Blocks first .. first + n - 1.
inline std::set<uint32_t> Blocks(uint32_t first, uint32_t n) {
    std::set<uint32_t> s;
    for (uint32_t i = 0; i < n; ++i) s.insert(first + i);
    return s;
}

// Lines as one text (the event log writes long lines in pieces).
inline std::string Joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l;
    return t;
}

// The bad blocks of socket index k in a case's table (none past its end).
inline std::set<uint32_t> BadOfSocket(const std::vector<std::set<uint32_t>>& bad, int k) {
    return k < int(bad.size()) ? bad[size_t(k)] : std::set<uint32_t>{};
}

class PartitionSchemeTest : public SkipSchemeTest {
protected:
    void Set(const std::map<std::string, uint32_t>& settings) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
    }
    // The parameters of a device of geometry g (at most kDevBlocks blocks), every block
    // in the image.
    BadBlockMgr::BB_SCHEME_PARAMS ParamsOf(const sim::SimGeometry& g) {
        BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        p.dwDevBlocks = std::min<uint32_t>(g.blocks, kDevBlocks);
        p.dwImgBlocks = p.dwDevBlocks;
        p.dwPagesPerBlk = g.pagesPerBlock;
        p.dwMainWords = g.MainWords();
        p.dwSpareWords = g.SpareWords();
        p.ucBusWidth = g.busWidth;
        return p;
    }
    // The block map a scheme holds for socket index `socket`, one entry a device block.
    template <class Scheme>
    static std::vector<uint32_t> MapOf(const Scheme* s, int socket) {
        return std::vector<uint32_t>(s->m_dwBlockMap[socket], s->m_dwBlockMap[socket] + s->m_dev_blocks);
    }
    // The sockets failed so far, each report a read failure at address 0 with data 1 (and,
    // `eachOnce`, no socket in two reports); `reports`: how many reports there were.
    uint8_t FailMask(size_t* reports = nullptr, bool eachOnce = false) const {
        uint8_t mask = 0;
        for (const auto& f : host.FailReports()) {
            EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
            if (eachOnce) {
                EXPECT_EQ(mask & f.mask, 0);
            }
            mask = uint8_t(mask | f.mask);
        }
        if (reports != nullptr) *reports = host.FailReports().size();
        return mask;
    }
    uint8_t FailMaskEachOnce() const { return FailMask(nullptr, true); }
};

}  // namespace bbmtest
