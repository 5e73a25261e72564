#pragma once
// Helpers of the skip-layout scheme tests: schemes built through the registry, bad
// blocks reported as the power-up scan reports them, and the translation reference.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "BbmFixture.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace bbmtest {

// The physical block of logical block L from start: L itself below start, else the
// (L - start + 1)-th block from start upward that is not listed bad.
inline uint32_t SkipReference(uint32_t L, uint32_t start, const std::multiset<uint32_t>& bad) {
    if (L < start) return L;
    uint32_t b = start;
    uint32_t good = 0;
    for (;; ++b) {
        const size_t listed = bad.count(b);
        if (listed == 0) {
            if (good == L - start) return b;
            ++good;
        }
    }
}

class SkipSchemeTest : public BbmTest {
protected:
    // The scheme registered under id, placed in the arena (not initialised).
    BadBlockMgr* Build(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        host.SetSetting("Bad block handling type", id);
        return Keep<BadBlockMgr>(BadBlockMgr::Construct(&p, nullptr));
    }
    BadBlockMgr* BuildReady(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        BadBlockMgr* s = Build(id, p);
        if (s != nullptr) {
            s->Initialize();
            s->NewDevicesNotify();
        }
        return s;
    }
    // Bad blocks by socket index, in ascending block order with the mask of the sockets
    // that have each, as the power-up scan reports them.
    static void Report(BadBlockMgr* s, const std::vector<std::set<uint32_t>>& bad) {
        std::set<uint32_t> all;
        for (const auto& b : bad) all.insert(b.begin(), b.end());
        for (uint32_t b : all) {
            uint16_t mask = 0;
            for (size_t k = 0; k < bad.size(); ++k)
                if (bad[k].count(b) != 0) mask = static_cast<uint16_t>(mask | (1u << k));
            s->ReportBadBlock(mask, b);
        }
    }
    // The listed bad blocks of socket s, as the base hands them out.
    static std::vector<uint32_t> Listed(BadBlockMgr* s, int socket) {
        uint32_t* list = nullptr;
        const int n = s->GetBadBlockTable(socket, &list);
        return n > 0 && list != nullptr ? std::vector<uint32_t>(list, list + n) : std::vector<uint32_t>{};
    }
    // The host buffer that holds p, if any: its size in bytes, else 0.
    uint32_t BufferBytes(const void* p) const {
        for (const auto& b : host.LiveBuffers())
            if (b.p == p) return b.bytes;
        return 0;
    }
};

inline std::string IdName(uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "Id0x%X", id);
    return name;
}

}  // namespace bbmtest
