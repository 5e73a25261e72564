#pragma once
// The settings of a multi-partition layout: Start, End and Length of every partition, the
// ones not given as unused (Start and End all bits set, Length 0).
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct PartitionRange {
    uint32_t start;
    uint32_t end;  // inclusive
    uint32_t length;
};

inline constexpr uint32_t kUnusedPartition = 0xFFFFFFFFu;

// "<prefix> Partition <n> Start" / "End" / "Length" for n = first .. first + count - 1;
// the first parts.size() take the given ranges.
inline std::map<std::string, uint32_t> PartitionSettings(const std::vector<PartitionRange>& parts,
                                                         const char* prefix = "QMP", uint32_t count = 16,
                                                         uint32_t first = 1) {
    std::map<std::string, uint32_t> s;
    for (uint32_t i = 0; i < count; ++i) {
        const PartitionRange r = i < parts.size() ? parts[i] : PartitionRange{kUnusedPartition, kUnusedPartition, 0};
        char name[64];
        std::snprintf(name, sizeof name, "%s Partition %u Start", prefix, unsigned(first + i));
        s[name] = r.start;
        std::snprintf(name, sizeof name, "%s Partition %u End", prefix, unsigned(first + i));
        s[name] = r.end;
        std::snprintf(name, sizeof name, "%s Partition %u Length", prefix, unsigned(first + i));
        s[name] = r.length;
    }
    return s;
}

// The same with "<prefix> Partition <n> Attribute" = attribute for every partition.
inline std::map<std::string, uint32_t> PartitionSettingsWithAttributes(const std::vector<PartitionRange>& parts,
                                                                       uint32_t attribute = 0,
                                                                       const char* prefix = "QMP",
                                                                       uint32_t count = 16, uint32_t first = 1) {
    std::map<std::string, uint32_t> s = PartitionSettings(parts, prefix, count, first);
    for (uint32_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s Partition %u Attribute", prefix, unsigned(first + i));
        s[name] = attribute;
    }
    return s;
}

// The page-counted form ("SMP Partition Number", "SMP Partition <n> Start" / "End" /
// "Length", n from 1): Start the block's first page, End its last, Length the blocks'
// pages.
inline std::map<std::string, uint32_t> SmpPartitionSettings(const std::vector<PartitionRange>& parts,
                                                            uint32_t pagesPerBlock = 64) {
    std::map<std::string, uint32_t> s;
    s["SMP Partition Number"] = static_cast<uint32_t>(parts.size());
    for (uint32_t i = 0; i < parts.size(); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "SMP Partition %u Start", unsigned(i + 1));
        s[name] = parts[i].start * pagesPerBlock;
        std::snprintf(name, sizeof name, "SMP Partition %u End", unsigned(i + 1));
        s[name] = parts[i].end * pagesPerBlock + pagesPerBlock - 1;
        std::snprintf(name, sizeof name, "SMP Partition %u Length", unsigned(i + 1));
        s[name] = parts[i].length * pagesPerBlock;
    }
    return s;
}

}  // namespace testsupport
