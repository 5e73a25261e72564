#pragma once
// Settings and synthetic images of the MTK WCT layouts: the partition settings (numbered
// from 0), the FMD 4.x map table (count and data ordinals at raw image offsets, the
// pattern template one page before it), and the little-endian words of the image, with
// each 16-bit pair swapped for a 16-bit device.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct WctPartition {
    uint32_t start;
    uint32_t size;
    uint32_t attr = 0;
    uint32_t maxBlks = 0;
};

// "Max Partitions", "MTK Partition %d Start/Size/Attribute/Max Blks" (from 0), "Feature
// set", "FMD Version", "ECC Version" and "FielSystem Start Block" (none by default).
inline std::map<std::string, uint32_t> WctSettings(const std::vector<WctPartition>& parts, uint32_t layout,
                                                   uint32_t fmd = 0x400, uint32_t ecc = 1) {
    std::map<std::string, uint32_t> s;
    s["Max Partitions"] = static_cast<uint32_t>(parts.size());
    s["Feature set"] = layout;
    s["FMD Version"] = fmd;
    s["ECC Version"] = ecc;
    s["FielSystem Start Block"] = 0xFFFFFFFFu;
    for (size_t i = 0; i < parts.size(); ++i) {
        auto put = [&](const char* field, uint32_t v) {
            char name[64];
            std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(i), field);
            s[name] = v;
        };
        put("Start", parts[i].start);
        put("Size", parts[i].size);
        put("Attribute", parts[i].attr);
        put("Max Blks", parts[i].maxBlks);
    }
    return s;
}

// The FMD 4.x file-system settings: logical start, physical start and blocks, the map
// table's offset.
inline std::map<std::string, uint32_t> WithFmd4Area(std::map<std::string, uint32_t> s, uint32_t startL,
                                                    uint32_t startP, uint32_t physBlocks, uint32_t tableOffset) {
    s["FielSystem Start Block"] = startL;
    s["FielSystem Start Physical Block"] = startP;
    s["FileSystem Physical number of Blocks"] = physBlocks;
    s["Map Table Offset"] = tableOffset;
    return s;
}

// Byte `offset` of a little-endian word as the image stores it (16-bit pairs swapped
// for a 16-bit device).
inline size_t StoredAt(size_t offset, bool swap16) { return swap16 ? offset ^ 1u : offset; }

inline void PutImageWord(std::vector<uint8_t>& img, size_t offset, uint32_t v, bool swap16 = false) {
    if (img.size() < offset + 4) img.resize(offset + 4, 0xFF);
    for (size_t b = 0; b < 4; ++b) img[StoredAt(offset + b, swap16)] = static_cast<uint8_t>(v >> (8 * b));
}

// The FMD 4.x map table at raw image offset `at`: the count, then one ordinal per logical
// file-system block; the image grown to whole blocks of blockBytes.
inline void PutFmd4MapTable(std::vector<uint8_t>& img, size_t blockBytes, size_t at,
                            const std::vector<uint32_t>& ordinals, bool swap16 = false) {
    PutImageWord(img, at, static_cast<uint32_t>(ordinals.size()), swap16);
    for (size_t j = 0; j < ordinals.size(); ++j) PutImageWord(img, at + 4 + 4 * j, ordinals[j], swap16);
    if (img.size() % blockBytes != 0) img.resize((img.size() / blockBytes + 1) * blockBytes, 0xFF);
}

// An FMD 5.x region header and block table: entry k = (physical block << 8) | group.
struct Fmd5Region {
    uint32_t headerBlks;
    uint32_t groups;
    uint32_t dataBlks;
    uint32_t rvdStart;
    uint32_t mapTableSize;
    std::vector<uint32_t> table;  // PhysicalBlkNum entries
};

inline uint32_t Fmd5Entry(uint32_t block, uint32_t group) { return block << 8 | group; }

// The region's header (twelve words) and block table at the start of image block h.
inline void PutFmd5Region(std::vector<uint8_t>& img, size_t blockBytes, uint32_t h, const Fmd5Region& r,
                          bool swap16 = false) {
    const size_t at = size_t{h} * blockBytes;
    const uint32_t words[12] = {r.headerBlks, r.groups, static_cast<uint32_t>(r.table.size()), r.dataBlks, 0,
                                r.rvdStart, 0, r.mapTableSize, 0, 0, 0, 0};
    for (size_t k = 0; k < 12; ++k) PutImageWord(img, at + 4 * k, words[k], swap16);
    for (size_t k = 0; k < r.table.size(); ++k) PutImageWord(img, at + 48 + 4 * k, r.table[k], swap16);
}

// The FMD 5.x map table: the count at raw image offset `at`, entry i at main-data offset
// at + 4 + 4i (each full page of main data before it skips a spare area).
inline void PutFmd5MapTable(std::vector<uint8_t>& img, size_t mainBytes, size_t spareBytes, size_t at,
                            uint32_t count, const std::vector<uint32_t>& entries, bool swap16 = false) {
    PutImageWord(img, at, count, swap16);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t L = at + 4 + 4 * i;
        PutImageWord(img, L + L / mainBytes * spareBytes, entries[i], swap16);
    }
}

}  // namespace testsupport
