#include "tests/engine/TestScheme.h"

#include <algorithm>
#include <cstring>

namespace enginetest {

TestSchemeConfig& Cfg() {
    static TestSchemeConfig cfg;
    return cfg;
}

void ResetCfg() { Cfg() = TestSchemeConfig{}; }

}  // namespace enginetest

using enginetest::Cfg;
using enginetest::EngineTestScheme;

BB_REGISTER_SCHEME(EngineTestScheme, "Engine test scheme", enginetest::kTestSchemeId, "..\\EngineTestScheme");

namespace enginetest {

BadBlockMgr* EngineTestScheme::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<EngineTestScheme>(params, 0);
}

void EngineTestScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < 4; ++s) phys[s] = Cfg().map ? Cfg().map(blk, s) : blk;
}

int EngineTestScheme::ReportBadBlock(uint16_t socketMask, uint32_t blk) {
    Cfg().reported.emplace_back(socketMask, blk);
    if (Cfg().order.empty() || Cfg().order.back() != "ReportBadBlock") Cfg().order.push_back("ReportBadBlock");
    return BadBlockMgr::ReportBadBlock(socketMask, blk);
}

int EngineTestScheme::ReportBackBadBlock(unsigned char* table) {
    Cfg().order.push_back("ReportBackBadBlock");
    return BadBlockMgr::ReportBackBadBlock(table);
}

void EngineTestScheme::NewDevicesNotify() {
    ++Cfg().newDevicesCalls;
    Cfg().order.push_back("NewDevicesNotify");
    BadBlockMgr::NewDevicesNotify();
}

bool EngineTestScheme::BadBlocksReadNotify() {
    ++Cfg().readNotifyCalls;
    Cfg().order.push_back("BadBlocksReadNotify");
    return Cfg().badBlocksReadAnswer;
}

void EngineTestScheme::PostBadBlockInfo() {
    Cfg().order.push_back("PostBadBlockInfo");
    BadBlockMgr::PostBadBlockInfo();
}

int EngineTestScheme::GetBlocksToMarkBad(uint32_t* counts, uint32_t** lists, unsigned char* markPage,
                                         uint32_t* markPageCount) {
    Cfg().order.push_back("GetBlocksToMarkBad");
    for (int s = 0; s < 4; ++s) {
        counts[s] = static_cast<uint32_t>(Cfg().toMark[s].size());
        lists[s] = Cfg().toMark[s].empty() ? nullptr : Cfg().toMark[s].data();
    }
    for (const auto& [off, v] : Cfg().markPageBytes) markPage[off] = v;
    *markPageCount = Cfg().markPageCount;
    return Cfg().markResult;
}

void EngineTestScheme::CleanUpGetBlocksToMarkBad(uint32_t* counts, uint32_t** lists) {
    ++Cfg().cleanUpCalls;
    for (int s = 0; s < 4; ++s) {
        counts[s] = 0;
        lists[s] = nullptr;
    }
}

int EngineTestScheme::BB_MarkQueryPage(int idx, int blk, int& page, uint16_t* expected, uint16_t* mask) {
    if (Cfg().markQuery) Cfg().markQuery(idx, blk, page, expected, mask);
    return 0;
}

uint16_t EngineTestScheme::BB_MarkAnalyzePageResult(int, int blk, uint16_t* result) {
    Cfg().markResults.emplace_back(blk, std::vector<uint16_t>(result, result + m_page_sz));
    return Cfg().markAnswer;
}

int EngineTestScheme::BB_MarkGetNumPages(int blk) { return Cfg().markNumPages ? Cfg().markNumPages(blk) : 0; }

int EngineTestScheme::BB_TableQueryPage(int idx, int& blk, int& page) {
    blk = Cfg().tablePages.at(static_cast<size_t>(idx)).first;
    page = Cfg().tablePages.at(static_cast<size_t>(idx)).second;
    return 0;
}

int EngineTestScheme::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    std::array<std::vector<uint16_t>, 4> seen;
    for (int s = 0; s < 4; ++s) seen[s].assign(data[s], data[s] + m_page_sz);
    Cfg().tableSeen.push_back(std::move(seen));
    return idx == Cfg().tableStopAfter ? 0 : 1;
}

bool EngineTestScheme::BB_GetBadBlockInfo(unsigned char* table) {
    if (!Cfg().giveBBInfo) return false;
    std::memcpy(table, Cfg().bbInfo.data(), std::min<size_t>(Cfg().bbInfo.size(), m_dev_blocks));
    return true;
}

}  // namespace enginetest
