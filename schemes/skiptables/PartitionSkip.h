#pragma once
// The partition-skip core. The user describes up to 28 partitions; the image is a flat
// picture of the device, and inside each partition the image blocks from its first block
// on go to the socket's good blocks in order, so that a bad block shifts the data of its
// own partition only. The spare blocks at each partition's end (and, by the row, the
// blocks outside every partition) are taken out of the job through the host's block flags.
//
// A layout is PartitionSkip with a constant PartitionSkipRow: how the settings are read
// (names, count, maximum, unit, required or optional with presets), which blocks are
// switched off and in what order, the mark table, the failure line. A layout with
// behaviour of its own derives from PartitionSkip and overrides the hooks below.
//
//   constexpr pskip::PartitionSkipRow kRow = {...};
//   using BBMgr_X = PartitionSkipRowScheme<kRow>;
//   BB_REGISTER_SCHEME(BBMgr_X, "X style", 0x42, "..\\BBMgr_X");
#include <cstddef>
#include <cstdint>

#include "bbm/SpecialMarkTable.h"
#include "schemes/multipartition/MpfCore.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace pskip {

inline constexpr uint32_t kMaxPartitions = 28;
inline constexpr uint32_t kUnused = 0xFFFFFFFFu;  // Start of an unused partition (optional reads)
inline constexpr uint32_t kNoBlock = BadBlockMgr::kNoBlock;

// What the Start, End and Length settings count.
enum class Unit : uint8_t {
    Pages,   // Start and End rounded down to their block, Length rounded up
    Blocks,  // taken as they are
    // Bytes of the main-data address space: Start rounded down to its block, End + 1
    // rounded down less one (an End below one block gives kNoBlock), Length rounded up
    Bytes,
    // Further units are added here and in ToBlocks.
};

// Which setting of a partition a value is.
enum class Field : uint8_t { Start, End, Length };

// How the partition settings are read.
struct ReaderRow {
    const char* prefix;        // "<prefix> Partition <n> Start" / End / Length, n from 1
    const char* countSetting;  // the partition count (required); null: always `max`
    uint32_t max;              // partitions the layout has room for (at most kMaxPartitions)
    Unit unit;
    bool required;  // required settings ("Missing parameter: %s"), else optional over the presets
    uint32_t presetStart = kUnused;
    uint32_t presetEnd = kUnused;
    uint32_t presetLength = 0;
    // Required settings whose Start kUnused marks a partition not in use.
    bool requiredUnused = false;
};

// Which blocks Initialize switches off (kind 1), in this order.
enum class Selection : uint8_t {
    // Each partition's spare blocks, from the last partition down and from End down; then
    // every block outside the partitions, ascending; one SectorSelectApply.
    GapsThenOutside,
    // Only the spare blocks, as above, of partitions from m_firstGapPartition on.
    GapsOnly,
    // The layout selects blocks itself (SelectBlocks overridden); nothing here.
    Fixed,
    // Passes n = max - 1 .. 0, each closed by SectorSelectApply: the blocks above the
    // last used partition's data, and the gap below each used partition's data; then
    // block 0 on and SectorSelectApply.
    PassesBlock0,
    // PassesBlock0 without block 0: the partitions' data keep the host's selection.
    Passes,
    // Every block off, then each used partition's data blocks (Start .. Start + Length -
    // 1) on; one SectorSelectApply.
    AllOffThenData,
};

// The special bad-block mark table handed to the engine.
enum class MarkRule : uint8_t {
    None,      // no table: the factory marks
    Settings,  // mpf::BuildSettingsMarkTable in markEntries entries
};

struct PartitionSkipRow {
    ReaderRow reader;
    Selection select;
    MarkRule mark;
    uint32_t markEntries;  // MarkRule::Settings: entries of the table (the last is END)
    mpf::FailLine failLine;
    bool maps;             // false: no per-socket maps (the layout translates itself)
    const char* file;      // source file named in error reports
    const char* dtorLine;  // debug line of the destructor
    const char* countText = "Unexpected setting for SMP Partition Number";
    // The used partitions must lie in the device, ascending, each Length within its Size
    // (error 553 otherwise); false: the layout checks them itself.
    bool checked = true;
};

// A setting's value converted into blocks by the unit (pagesPerBlock > 0; Unit::Bytes
// needs the main bytes a page).
uint32_t ToBlocks(Unit unit, Field field, uint32_t value, uint32_t pagesPerBlock, uint32_t mainBytes = 0);

}  // namespace pskip

class PartitionSkip : public BBMgr_Skip {
public:
    static constexpr uint32_t kPartitions = pskip::kMaxPartitions;

    PartitionSkip(BB_SCHEME_CTOR_PARAMS, const pskip::PartitionSkipRow& row);
    ~PartitionSkip() override;

    // Reads and checks the partitions, switches off the blocks by the row, allocates the
    // maps and builds the mark table. A refused setting is error 553 and leaves no
    // partition in use.
    int Initialize() override;
    // phys[s] = the socket's map entry; kNoBlock without a map or past the device.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    // Every block is offered; the host's block flags decide which are worked on.
    uint32_t NumBlocksProgGet() override;
    // The base checks, then the maps; true when the host asked to stop (also on a
    // shortage report answered with 0).
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    const uint16_t* GetSpecialBBmark() override;

    // Builds the four maps from the listed bad blocks; false when the host answered a
    // shortage report with "stop" (the maps are built all the same).
    bool MapBlocks();
    bool IsPartitionUsed(uint32_t index) const {
        return index < m_dwPartitionNum && m_dwPartitionStart[index] != pskip::kUnused;
    }
    const pskip::PartitionSkipRow& Row() const { return m_row; }
    // "<prefix> Partition <n> <what>" for partition index i.
    void PartitionSettingName(char* name, size_t room, uint32_t index, const char* what) const;

    // ---- Members (blocks) ----
    uint32_t m_dwPartitionStart[kPartitions] = {};
    uint32_t m_dwPartitionEnd[kPartitions] = {};
    uint32_t m_dwPartitionLength[kPartitions] = {};
    uint32_t m_dwPartitionSize[kPartitions] = {};  // End - Start + 1
    uint32_t m_dwPartitionBadBlks[MAX_SOCKET_NUM][kPartitions] = {};
    uint32_t m_dwPartitionNum = 0;
    SpecialMarkTable m_SpecialBBmark;
    uint32_t m_dwPartitionGap[kPartitions] = {};  // Size - Length
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

protected:
    // Right after BadBlockMgr::Initialize, before the partition settings.
    virtual void BaseInitialized() {}
    // After the partitions are read and accepted, before any block is switched off.
    virtual void PartitionsRead() {}
    // Switches off the blocks by the row's policy.
    virtual void SelectBlocks();
    // Bad blocks partition i may hold on a socket before the socket fails.
    virtual uint32_t Allowance(uint32_t index) const { return m_dwPartitionGap[index]; }
    // The logical block partition i's first good block receives.
    virtual uint32_t LogicalStart(uint32_t index) const { return m_dwPartitionStart[index]; }
    // Fills socket s's map for partition i from the ascending list `bad`: by default the
    // good-block walk from Start for the logical blocks LogicalStart .. End, no entry at
    // or past the device end.
    virtual void WalkPartition(int s, uint32_t index, const uint32_t* bad, uint32_t count, uint32_t* map);

    // The spare blocks of partitions first .. last used, from the last partition down and
    // from End down (no apply).
    void SwitchOffGaps(uint32_t first);
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_row.file, text); }
    // Partitions below this one keep their spare blocks (Selection::GapsOnly).
    uint32_t m_firstGapPartition = 0;

private:
    bool ReadPartitions();
    void SwitchOffOutside();
    void SelectPasses(bool block0);

    const pskip::PartitionSkipRow& m_row;
};

// A layout that is nothing but its row (the row must have static storage).
template <const pskip::PartitionSkipRow& R>
class PartitionSkipRowScheme : public PartitionSkip {
public:
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params) {
        return PlaceScheme<PartitionSkipRowScheme>(params, 0);
    }
    explicit PartitionSkipRowScheme(BB_SCHEME_CTOR_PARAMS) : PartitionSkip(BB_SCHEME_CTOR_ARGS, R) {}
};
