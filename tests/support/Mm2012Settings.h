#pragma once
// The settings of an MM2012 boot layout: all 256 "MM2012 Partition N Attribute" (the
// partitions in order, then 0xFFFFFFFF), each partition's StartBlk, StartPage and
// SizeByte, the reserved blocks and the ARM DSP checksums ("ARMDSP Checksum %d ", with
// its trailing blank).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct Mm2012Part {
    uint32_t attr;
    uint32_t startBlk, startPage = 0, sizeByte = 0;
};

inline std::map<std::string, uint32_t> Mm2012Settings(const std::vector<Mm2012Part>& parts,
                                                      const std::vector<uint32_t>& checksums = {},
                                                      uint32_t reserved = 16) {
    std::map<std::string, uint32_t> s;
    for (uint32_t n = 1; n <= 256; ++n) {
        const std::string p = "MM2012 Partition " + std::to_string(n) + " ";
        if (n > parts.size()) {
            s[p + "Attribute"] = 0xFFFFFFFFu;
            continue;
        }
        const Mm2012Part& q = parts[n - 1];
        s[p + "Attribute"] = q.attr;
        s[p + "StartBlk"] = q.startBlk;
        s[p + "StartPage"] = q.startPage;
        s[p + "SizeByte"] = q.sizeByte;
    }
    for (size_t i = 0; i < checksums.size(); ++i) s["ARMDSP Checksum " + std::to_string(i) + " "] = checksums[i];
    s["MON: Number of Reserved blocks"] = reserved;
    return s;
}

}  // namespace testsupport
