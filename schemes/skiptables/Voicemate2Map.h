#pragma once
// The Voicemate2 product maps. The device is cut into fixed regions of logical blocks,
// each placed on the good blocks of its own physical range: skipped (with a clamp to the
// region's last block), as runs of 2, 3 or 4 consecutive good blocks, on one fixed block,
// or as dynamic regions of 398 blocks (two pairs, then two skipped parts). Per socket the
// scheme writes a management page (the byte address of every region, the bad-block list
// and two Hamming codes) into page 0 of logical blocks 0 and 65, and rebases the pointer
// tables that some image blocks carry onto that socket's physical blocks, each pointer
// with its Hamming code in a companion block.
//
// One class, one row set per ID: 0x33 (seven pairs and a triple, three dynamic regions)
// and 0x41 (a single block, seven pairs, two quads and 4 or 5 language regions).
#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

namespace vm2 {

inline constexpr uint32_t kMaxRegions = 16;
inline constexpr uint32_t kMaxStarts = 10;
inline constexpr uint32_t kMaxDynamic = 5;
inline constexpr uint32_t kDynamicBlocks = 398;
inline constexpr uint32_t kDynamicImageBlocks = 6;  // base + 0..3, base + 68, base + 69
inline constexpr uint32_t kWorkPerDynamic = 30;     // the six blocks, then six per socket

enum class Kind : uint8_t {
    Skip,     // skip from the first block, clamp to the last
    Pairs,    // pairs from start[param]: start[param + (k - first) / 2] + (k - first) % 2
    Run,      // start[param] + (k - first)
    Fixed,    // every block on physical `param`
    Dynamic,  // dynamic region `param`
};

struct Region {
    Kind kind;
    uint32_t first, last;  // logical blocks, inclusive
    uint32_t param;
};

// A pointer block and its code block (logical, logical + 1) rebased onto start[startIndex]
// + 2 per socket; workspace blocks ws, ws + 1 the image's, ws + 2 + 2s, ws + 3 + 2s socket
// s's copies.
struct FixedGroup {
    uint32_t logical;
    uint32_t ws;
    uint32_t startIndex;
};

struct Row {
    const char* file;
    const char* dtorLine;
    bool languages;  // 0x41: the language count setting, its regions and slots
};

}  // namespace vm2

class Voicemate2Scheme : public BBMgr_Skip {
public:
    Voicemate2Scheme(BB_SCHEME_CTOR_PARAMS, const vm2::Row& row);
    ~Voicemate2Scheme() override;

    int Initialize() override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;

private:
    bool BuildRegions();
    uint32_t Dynamics() const { return m_row.languages ? m_languages : 3; }
    uint32_t DynamicBase(uint32_t r) const;
    uint32_t DynamicWs(uint32_t r, uint32_t copy, uint32_t j) const;
    uint64_t BlockBytes() const { return uint64_t{m_page_sz_bytes} * m_pages_per_block; }
    unsigned char* Ws(uint32_t block) const { return m_work + block * BlockBytes(); }
    uint32_t WorkBlocks() const;
    bool Fetch(uint32_t logical, uint32_t wsBlock);

    uint32_t SearchValid(int s, uint32_t b) const;
    uint32_t AssignRun(int s, uint32_t b, uint32_t n) const;
    uint32_t SkipFrom(int s, uint32_t k, uint32_t first);
    uint32_t Place(int s, uint32_t k);
    void Starts(int s);
    void Slot(int s, uint32_t n, uint32_t block);
    void Code(int s, uint32_t from);
    bool MapSocket(int s);
    void Rebase(unsigned char* const* copies, const unsigned char* src, unsigned char* const* codes,
                const uint32_t* target);
    void PatchPointers();

    const vm2::Row& m_row;
    unsigned char* m_pMgmtPage[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_dwRegionStart[MAX_SOCKET_NUM][vm2::kMaxStarts] = {};
    uint32_t m_dwDynPairStart[MAX_SOCKET_NUM][2 * vm2::kMaxDynamic] = {};
    uint32_t m_languages = 0;
    unsigned char* m_work = nullptr;
    uint32_t m_dwMainBytes = 0;
    uint32_t* m_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    vm2::Region m_regions[vm2::kMaxRegions] = {};
    uint32_t m_regionCount = 0;
    vm2::FixedGroup m_groups[2] = {};
    uint32_t m_groupCount = 0;
    bool m_ready = false;
    bool m_mapped = false;
};
