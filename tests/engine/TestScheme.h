#pragma once
// A scheme for the engine tests, registered with its own ID: every answer the engine asks
// for comes from a configuration the test sets before the engine is initialised, and
// every call the engine makes is recorded.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace enginetest {

constexpr uint32_t kTestSchemeId = 0x7E01;

struct TestSchemeConfig {
    // Translation: physical block of a logical block on socket s (identity when empty).
    std::function<uint32_t(uint32_t blk, int s)> map;
    uint32_t numBlocksProg = 1024;
    uint32_t numBlocksRead = 1024;

    // Mark scan.
    const uint16_t* specialTable = nullptr;
    BadBlockMgr::BB_QUERY_STYLE_E style = BadBlockMgr::BBMARK_DEFAULT;
    std::vector<std::pair<int, int>> tablePages;  // BBMARK_TABLE: (block, page) per index
    int tableStopAfter = -1;                      // index whose analysis answers 0
    std::function<int(int blk)> markNumPages;     // BBMARK_PAGECHECK
    std::function<void(int idx, int blk, int& page, uint16_t* expected, uint16_t* mask)> markQuery;
    uint16_t markAnswer = 0;
    bool giveBBInfo = false;
    std::vector<uint8_t> bbInfo;  // copied into the engine's table by BB_GetBadBlockInfo

    // Blocks to mark bad at power-up.
    int markResult = 2;
    std::array<std::vector<uint32_t>, 4> toMark;
    uint32_t markPageCount = 0;
    std::vector<std::pair<uint32_t, uint8_t>> markPageBytes;  // (offset, value) into the mark page

    int fillZeros = 0;
    int eraseBeforeFill = 0;
    bool badBlocksReadAnswer = false;

    // What the engine did.
    std::vector<std::pair<uint16_t, uint32_t>> reported;  // ReportBadBlock (mask, block), in order
    std::vector<std::array<std::vector<uint16_t>, 4>> tableSeen;
    std::vector<std::pair<int, std::vector<uint16_t>>> markResults;  // (block, result words)
    int newDevicesCalls = 0;
    int readNotifyCalls = 0;
    int cleanUpCalls = 0;
    std::vector<std::string> order;  // scheme calls at power-up, in order
};

TestSchemeConfig& Cfg();
void ResetCfg();

class EngineTestScheme : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit EngineTestScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return Cfg().numBlocksProg; }
    uint32_t NumBlocksReadGet() override { return Cfg().numBlocksRead; }
    int ReportBadBlock(uint16_t socketMask, uint32_t blk) override;
    int ReportBackBadBlock(unsigned char* table) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    void PostBadBlockInfo() override;
    int GetBlocksToMarkBad(uint32_t* counts, uint32_t** lists, unsigned char* markPage,
                           uint32_t* markPageCount) override;
    void CleanUpGetBlocksToMarkBad(uint32_t* counts, uint32_t** lists) override;
    int FillBadBlocksWithZeros() override { return Cfg().fillZeros; }
    int EraseBadBlockBeforeFillWithZeros() override { return Cfg().eraseBeforeFill; }
    int HasSpecialBBmark() override { return Cfg().specialTable != nullptr ? 1 : 0; }
    const uint16_t* GetSpecialBBmark() override { return Cfg().specialTable; }
    BB_QUERY_STYLE_E BB_QueryStyle() override { return Cfg().style; }
    int BB_MarkQueryPage(int idx, int blk, int& page, uint16_t* expected, uint16_t* mask) override;
    uint16_t BB_MarkAnalyzePageResult(int idx, int blk, uint16_t* result) override;
    int BB_MarkGetNumPages(int blk) override;
    int BB_TableQueryPage(int idx, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    int BB_TableGetNumPages() override { return static_cast<int>(Cfg().tablePages.size()); }
    bool BB_GetBadBlockInfo(unsigned char* table) override;
};

}  // namespace enginetest
