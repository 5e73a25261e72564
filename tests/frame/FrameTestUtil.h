#pragma once
// Small helpers shared by the frame tests.
#include <algorithm>
#include <string>
#include <vector>

#include "sim/SimSignals.h"

namespace frametest {

inline long CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// Index of the first line equal to `line`, or -1.
inline long IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

// Signals allocated after `mark` (an earlier LastSerial) and still not freed.
inline std::vector<SimSignals::LiveSignal> LiveSince(uint64_t mark) {
    std::vector<SimSignals::LiveSignal> out;
    for (const auto& s : SimSignals::LiveSignals())
        if (s.serial > mark) out.push_back(s);
    return out;
}

}  // namespace frametest
