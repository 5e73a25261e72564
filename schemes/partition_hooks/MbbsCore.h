#pragma once
// The MBBS partition core: up to 16 partitions from "ALG_MBBS: Partition <n> Start /
// Length / Size" (n from 0, each read only after the one before), each kept by one of
// three strategies chosen by the two "ALG_MBBS: BBS <k> partition" indexes: partitions
// 0 .. BBS0 keep their blocks in place (fixed), BBS0 + 1 .. BBS1 keep them in place by
// groups, and later ones move past the socket's bad blocks (skip). A block a socket does
// not map is not written there. Each layout is MbbsScheme with a constant MbbsRow.
#include <cstdint>

#include "schemes/multipartition/MpfCore.h"

namespace mbbs {

inline constexpr uint32_t kPartitions = 16;

// How a fixed-position strategy keeps a partition's blocks in place.
struct FixedRule {
    uint32_t group;      // blocks a group; 0 = the whole partition
    bool perBlock;       // each good block of a group kept (else a group only when all are good)
    bool clipToEnd;      // the last group ends at the partition's End (else it is a whole group)
    bool groupNeedsGood; // a group without a good block fails the socket
};

struct MbbsRow {
    // Gap selection, per-spare-byte mark table, file and destructor line.
    mpf::MpfRow base;
    FixedRule fixed;       // partitions 0 .. BBS0
    FixedRule grouped;     // partitions BBS0 + 1 .. BBS1
    bool pairsAligned;     // a grouped partition's Size must be a multiple of its group
    // ---- Added options; the defaults are the first layout's ----
    uint8_t bbsSettings = 2;  // 1: only "BBS 0" is read; no grouped partitions
    // The fixed strategy's group from this setting (preset groupPreset), which must be
    // nonzero and divide the last fixed partition's Length (else groupText).
    const char* groupSetting = nullptr;
    uint32_t groupPreset = 0;
    const char* groupText = nullptr;
};

// Maps [start, end] of a socket in place by the rule: map[b] = b for each kept block.
// False when the partition (or, with groupNeedsGood, a group) keeps no block, or when
// End lies below Start. `bad`: the socket's ascending list; blocks past `blocks` are never
// written.
bool FixedWalk(uint32_t* map, uint32_t blocks, const uint32_t* bad, uint32_t count, uint32_t start, uint32_t end,
               const FixedRule& rule);

}  // namespace mbbs

class MbbsScheme : public MpfScheme<16> {
public:
    MbbsScheme(BB_SCHEME_CTOR_PARAMS, const mbbs::MbbsRow& row);

    int Initialize() override;
    bool BadBlocksReadNotify() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    // Blank checks ask for page data, so that sockets without a block are left out.
    int BBMDisturbBlankCheck() override { return 1; }

    void MapBlocks();
    const mbbs::MbbsRow& MbbsRowOf() const { return m_mbbs; }

    uint32_t m_dwBBSPartition[2] = {0, 1};
    uint32_t m_dwGroup = 0;  // the fixed strategy's group read from groupSetting

protected:
    bool SetupDone() const { return m_setupDone; }

private:
    bool m_setupDone = false;
    // False after an error report.
    bool ReadPartitions();
    bool CheckStrategies();
    void Fail(uint16_t line, const char* text) const { SchemeError(ERR_ALG_RUNTIME, line, m_mbbs.base.file, text); }

    const mbbs::MbbsRow& m_mbbs;
};

// A layout that is nothing but its row (static storage).
template <const mbbs::MbbsRow& R>
class MbbsRowScheme : public MbbsScheme {
public:
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params) {
        return PlaceScheme<MbbsRowScheme>(params, 0);
    }
    explicit MbbsRowScheme(BB_SCHEME_CTOR_PARAMS) : MbbsScheme(BB_SCHEME_CTOR_ARGS, R) {}
};
