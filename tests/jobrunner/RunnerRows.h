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

namespace runnertest {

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

// What a registered scheme needs before a plain job can run it: the settings it requires
// and the first block its layout lets be bad (blocks it requires good). A scheme that
// needs nothing has no row. Each scheme family adds its rows here.
struct SchemeNeeds {
    uint32_t id;
    std::map<std::string, uint32_t> settings;
    uint32_t firstBadAllowed = 0;
    // A layout defined only for other geometries: the error it reports on this device,
    // where its job writes nothing but the factory marks, on every path alike.
    const char* refusesThisDevice = nullptr;
};

inline const std::vector<SchemeNeeds>& SchemeNeedsRows() {
    static const std::vector<SchemeNeeds> rows = {
        {0x3C, {{"Bad Block Marker Offset", 0}}},
        {0x58, {}, 10},  // blocks 0 to 9 must be good
        {0x5E, {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 0}}},
        {0x6B, {{"Blocks of Private Area", 40}}},
        {0x5D,
         {{"PMP: BootCode Parition MaxBB", 3},
          {"PMP: Tokens Parition MaxBB", 3},
          {"PMP: Tokens Parition Physical Block starts", 8},
          {"PMP: OS Image Parition Physical Block starts", 16}}},
        // Two partitions of three image blocks, the second from physical block 8.
        {0xD5,
         {{"Partition 0 Physical Start", 0},
          {"Partition 0 Data Size", 3 * 64 * 2048},
          {"Partition 1 Physical Start", 8 * 64 * 2048},
          {"Partition 1 Data Size", 3 * 64 * 2048}}},
        {0xE1, {{"RBA area: Number of blocks", 20}}},
        {0x11E, {{"MON: Number of Reserved blocks", 20}}},
        // Its table partition from block 2 keeps the image short on the paired-plane device.
        {0xB7,
         {{"SPWT:Table Partition Start Block", 2},
          {"SPWT:Table Partition Block Number", 3776},
          {"SPWT:Data Partition Start Block", 0},
          {"SPWT:Free Block Numer", 208}},
         0,
         "553: Skip in Partitions with Table needs 4096+128-byte pages and 128 pages per block"},
    };
    return rows;
}

inline SchemeNeeds NeedsOf(uint32_t id) {
    for (const SchemeNeeds& n : SchemeNeedsRows())
        if (n.id == id) return n;
    return SchemeNeeds{id, {}, 0};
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
// note is let pass, only on the batch path.
inline std::vector<std::string> Objections(const jobrun::JobResult& r, jobrun::Path path) {
    std::vector<std::string> out;
    for (const std::string& n : r.notes) {
        if (path == jobrun::Path::Batch && n.find(": data output without a page read") != std::string::npos &&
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
