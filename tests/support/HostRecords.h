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

inline bool ConsoleHas(const std::string& text) {
    return SimProgrammer::ConsoleText().find(text) != std::string::npos;
}

}  // namespace testsupport
