#pragma once
// What the simulated host and console recorded, as the rigs hand it to the tests, and
// the host socket that serves a module socket index.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "sim/SimProgrammer.h"

namespace testsupport {

// Host socket of module socket index i (0..3).
inline uint16_t HostSocket(int socket) { return static_cast<uint16_t>(4 - socket); }

// Error reports the host received, as "code: text".
inline std::vector<std::string> ErrorTexts(const SimHost& host) {
    std::vector<std::string> out;
    for (const auto& e : host.Errors()) out.push_back(std::to_string(e.code) + ": " + e.text);
    return out;
}

// The host's record of selection calls (SimHost::SetRecordSelections) as
// "on <kind>:<block>", "off <kind>:<block>" and "apply", in order.
inline std::vector<std::string> SelectionTexts(const std::vector<SimHost::SelectCall>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        out.push_back(c.apply ? std::string("apply")
                              : (c.selected ? "on " : "off ") + std::to_string(c.kind) + ":" + std::to_string(c.block));
    return out;
}

// Selection calls as a test expects them, in SelectionTexts' form: blocks switched
// on or off (kind 1 unless given), ranges in the order named, applies.
class SelectOrder {
public:
    SelectOrder& On(uint32_t block, int kind = 1) { return Add("on ", kind, block); }
    SelectOrder& Off(uint32_t block, int kind = 1) { return Add("off ", kind, block); }
    // from, from + 1, ..., to (nothing when to < from).
    SelectOrder& OnUp(int64_t from, int64_t to) {
        for (int64_t b = from; b <= to; ++b) On(uint32_t(b));
        return *this;
    }
    SelectOrder& OffUp(int64_t from, int64_t to) {
        for (int64_t b = from; b <= to; ++b) Off(uint32_t(b));
        return *this;
    }
    // from, from - 1, ..., to (nothing when from < to).
    SelectOrder& OffDown(int64_t from, int64_t to) {
        for (int64_t b = from; b >= to; --b) Off(uint32_t(b));
        return *this;
    }
    SelectOrder& Apply() {
        calls.push_back("apply");
        return *this;
    }
    std::vector<std::string> calls;

private:
    SelectOrder& Add(const char* what, int kind, uint32_t block) {
        calls.push_back(what + std::to_string(kind) + ":" + std::to_string(block));
        return *this;
    }
};

inline bool ConsoleHas(const std::string& text) {
    return SimProgrammer::ConsoleText().find(text) != std::string::npos;
}

}  // namespace testsupport
