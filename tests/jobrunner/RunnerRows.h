#pragma once
// What the job-runner tests share: the registered schemes as rows, readable row names,
// the simulation's objections to a job, and where two devices first differ.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/support/JobRunner.h"
#include "tests/support/SchemeNeeds.h"

namespace runnertest {

using testsupport::EquivalenceBlocks;
using testsupport::NeedsOf;
using testsupport::SchemeNeeds;
using testsupport::SchemeNeedsRows;

struct SchemeRow {
    uint32_t id;
    std::string name;
};

inline void PrintTo(const SchemeRow& row, std::ostream* os) { *os << '"' << row.name << "\" 0x" << std::hex << row.id; }

// Every scheme in the registry, in registration order.
inline std::vector<SchemeRow> RegisteredSchemes() {
    std::vector<SchemeRow> rows;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
        BadBlockMgr::BB_QUERY_FP q = BadBlockMgr::BBSchemeAt(i);
        void* id = nullptr;
        void* name = nullptr;
        if (q == nullptr || !q(BadBlockMgr::BBQ_UNIQUE_ID, &id) || !q(BadBlockMgr::BBQ_NAME, &name)) continue;
        rows.push_back({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)),
                        name != nullptr ? static_cast<const char*>(name) : ""});
    }
    return rows;
}


// "Skip Bad Blocks" 0x1 -> "SkipBadBlocks_0x1": letters and digits of the name, then the ID.
inline std::string RowName(const SchemeRow& row) {
    std::string out;
    for (char c : row.name)
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) out += c;
    std::ostringstream id;
    id << "_0x" << std::hex << std::uppercase << row.id;
    return out + id.str();
}

// The simulation's objections to a job. The batch path's program start reads the gang
// data port once after the reset that leaves the devices in read set-up (the read is
// thrown away); the devices note that as data output without a page read, and only that
// note is let pass, only on the batch path, or on the streaming build when the engine
// turned streaming off for the job and took the batch path.
inline std::vector<std::string> Objections(const jobrun::JobResult& r, jobrun::Path path) {
    bool batch = path == jobrun::Path::Batch;
    for (const std::string& l : r.eventLog)
        batch = batch || (path == jobrun::Path::Streaming && l.rfind("Disable ZW as", 0) == 0);
    std::vector<std::string> out;
    for (const std::string& n : r.notes) {
        if (batch && n.find(": data output without a page read") != std::string::npos &&
            n.rfind("host socket ", 0) == 0)
            continue;
        out.push_back(n);
    }
    return out;
}

// Where two devices first differ, or "" when they hold the same.
inline std::string FirstDifference(const jobrun::DeviceContents& a, const jobrun::DeviceContents& b) {
    if (a == b) return "";
    const jobrun::Geometry& g = a.geometry;
    for (uint32_t blk = 0; blk < g.blocks; ++blk)
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            if (a.Erased(blk, p) && b.Erased(blk, p)) continue;
            const std::vector<uint8_t> pa = a.Page(blk, p);
            const std::vector<uint8_t> pb = b.Page(blk, p);
            for (size_t k = 0; k < pa.size(); ++k)
                if (pa[k] != pb[k]) {
                    std::ostringstream s;
                    s << "block " << blk << " page " << p << " byte " << k << ": 0x" << std::hex << int(pa[k])
                      << " against 0x" << int(pb[k]);
                    return s.str();
                }
        }
    return "the geometries differ";
}

}  // namespace runnertest
