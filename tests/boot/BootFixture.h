#pragma once
// Boot-layout schemes built through the registry on the FMND1G08U3B, with partition
// settings given as ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"
#include "schemes/boot_layouts/InPlaceMap.h"
#include "support/PartitionSettings.h"

namespace boottest {

class BootTest : public bbmtest::BbmTest {
protected:
    void Partitions(const std::vector<testsupport::PartitionRange>& parts) {
        for (const auto& [name, value] : testsupport::PartitionSettings(parts)) host.SetSetting(name, value);
    }
    // The registered scheme `id`, placed and initialised.
    InPlaceScheme* Build(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        BadBlockMgr::BB_QUERY_FP fp = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(id, &fp)) return nullptr;
        BadBlockMgr* s = nullptr;
        if (!BadBlockMgr::BBSchemeContruct(fp, &p, &s) || s == nullptr) return nullptr;
        InPlaceScheme* scheme = Keep<InPlaceScheme>(s);
        if (scheme != nullptr) scheme->Initialize();
        return scheme;
    }
    InPlaceScheme* Build(uint32_t id) { return Build(id, Params()); }
    // Bad blocks per socket index, then the maps.
    static void Power(InPlaceScheme* scheme, const std::vector<std::vector<uint32_t>>& bad) {
        scheme->NewDevicesNotify();
        for (size_t s = 0; s < bad.size(); ++s)
            for (uint32_t b : bad[s]) scheme->ReportBadBlock(static_cast<uint16_t>(1u << s), b);
        scheme->BadBlocksReadNotify();
    }
    bool Logged(const std::string& line) const {
        const auto log = host.EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

}  // namespace boottest
