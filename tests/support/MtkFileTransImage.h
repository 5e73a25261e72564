#pragma once
// Settings and images of the MTK File Trans layouts: the 64 partition settings, and an
// image whose file-system placement table (one little-endian 32-bit value per FS block)
// lies right after the pattern blocks.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sim/SimGeometry.h"

namespace testsupport {

struct MtkPartition {
    uint32_t start;
    uint32_t size;
    uint32_t codeFlag;
    uint32_t mflag;  // MFlag (File Trans) or MRFlag (FDM 4.5)
    uint32_t maxBlocks = 0;  // FDM 4.5 only
};

// "MTK Partition n Start/Size/CodeFlag/MFlag" for n = 1..16 (with fdm45: MRFlag and Max
// blocks in place of MFlag); the partitions not given are unused code partitions.
inline std::map<std::string, uint32_t> MtkSettings(const std::vector<MtkPartition>& parts, bool fdm45 = false) {
    std::map<std::string, uint32_t> s;
    for (uint32_t n = 1; n <= 16; ++n) {
        const MtkPartition p = n <= parts.size() ? parts[n - 1] : MtkPartition{0xFFFFFFFFu, 0, 1, 0, 0};
        auto put = [&](const char* field, uint32_t v) {
            char name[64];
            std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(n), field);
            s[name] = v;
        };
        put("Start", p.start);
        put("Size", p.size);
        put("CodeFlag", p.codeFlag);
        if (fdm45) {
            put("MRFlag", p.mflag);
            put("Max blocks", p.maxBlocks);
        } else {
            put("MFlag", p.mflag);
        }
    }
    return s;
}

// The FDM 4.5 settings: the partitions' five and "Version" and "Feature set".
inline std::map<std::string, uint32_t> MtkFdm45Settings(const std::vector<MtkPartition>& parts, uint32_t version,
                                                        uint32_t feature) {
    std::map<std::string, uint32_t> s = MtkSettings(parts, true);
    s["Version"] = version;
    s["Feature set"] = feature;
    return s;
}

// `base` (whole blocks) extended with 0xFF blocks to hold the placement table at block
// fsStart + fsBlocks + regions, and the table written there.
inline std::vector<uint8_t> WithPlacementTable(std::vector<uint8_t> base, const sim::SimGeometry& g, uint32_t fsStart,
                                               uint32_t regions, const std::vector<uint32_t>& placement) {
    const size_t at = size_t{g.BlockBytes()} * (fsStart + placement.size() + regions);
    const size_t need = at + 4 * placement.size();
    if (base.size() < need) base.resize((need + g.BlockBytes() - 1) / g.BlockBytes() * g.BlockBytes(), 0xFF);
    for (size_t k = 0; k < placement.size(); ++k)
        for (size_t b = 0; b < 4; ++b) base[at + 4 * k + b] = static_cast<uint8_t>(placement[k] >> (8 * b));
    return base;
}

}  // namespace testsupport
