#pragma once
// The multi-partition core. The image is a flat picture of the device, laid into up to N
// partitions given by settings: partition n holds the image blocks Start(n) ..
// Start(n) + Length(n) - 1 in its physical range Start(n) .. End(n); the range's other
// blocks are spares for its own bad blocks, so a bad block never moves the data of another
// partition. Spare blocks, gaps between partitions and the tail are never programmed.
//
// Every layout of the family is MpfScheme<N> with a constant MpfRow that says how it
// differs: setting names, how blocks are switched off, when a socket runs short, how far
// a walk may go, the failure line, the special mark table and its debug lines. A layout
// that adds behaviour is a small class over it (or over BBMgr_QualcommMPF).
//
//   constexpr mpf::MpfRow kRow = {...};
//   using BBMgr_X = MpfRowScheme<kRow>;      // a layout that is only its row
//   BB_REGISTER_SCHEME(BBMgr_X, "X style", 0x42, "..\\BBMgr_X");
// A layout with behaviour of its own derives from MpfScheme<N> (or BBMgr_QualcommMPF),
// passes its row and overrides the hooks below or the base's operations.
// The layouts whose partition count is a setting and whose names count from 0 use the
// run-time form of the same core, MpfCountScheme (MpfCountScheme.h), which shares the walk,
// the shortage report and the sorted list below.
#include <cstddef>
#include <cstdint>

#include "bbm/GoodBlocks.h"
#include "bbm/SpecialMarkTable.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"

namespace mpf {

inline constexpr uint32_t kUnused = 0xFFFFFFFFu;  // a partition's Start when it is unused
inline constexpr uint32_t kNoBlock = BadBlockMgr::kNoBlock;

// How Initialize switches off the blocks outside the partitions' data (kind 1).
enum class Selection : uint8_t {
    // Gaps below each partition from the last down, the tail above the last partition's
    // data first; one SectorSelectApply per partition.
    Gap,
    // The same without the tail rule for a used last partition; one SectorSelectApply at
    // the end.
    GapNoTailNoApply,
    // Every block off, then each used partition's data on; one SectorSelectApply. A
    // partition whose Start or Length fails its check is left off.
    Window,
    // Window with block 0 switched on as well, whatever the partitions.
    WindowBlock0,
    // Further policies are added here and in MpfScheme::SelectBlocks.
};

// When a socket with more bad blocks in a range than spare blocks fails.
enum class Shortage : uint8_t {
    Always,     // every used partition
    BelowMtd1,  // only partitions whose Start lies below m_mtd1StartBlock
};

// How far a partition's walk may go.
enum class WalkBound : uint8_t {
    None,  // past End into the following blocks (such a socket has failed)
    End,   // never past End: logical blocks left over get kNoBlock
};

// Event-log line of a socket that runs short (partition index, host socket).
enum class FailLine : uint8_t {
    Skt,  // "Not enough blocks in partition %d on SKT %d \n"
    Dut,  // "Not enough blocks in partition %d on DUT%d \n"
    DutPart,  // "Not enough blocks in part %d on DUT%d \n"
    SktLower,  // "Not enough blocks in partition %d on skt %d \n"
};

// Length and contents of the special bad-block mark table.
enum class MarkTable : uint8_t {
    // The settings' codes (below), one entry per spare byte, for the main-area sizes of
    // MpfRow::pageSizes.
    PerSpareByte,
    // The settings' codes; 16, 64 or 224 entries for 512-, 2048- and 4096-byte main areas,
    // no table for others.
    Omap,
    // The settings' codes in 64 entries whatever the geometry.
    Fixed64,
    // 9 entries, 7 used: marks at bytes 0 and 5 (x8 LOW_ALL, x16 WORD_ALL).
    Fixed9,
    // 55 entries: x8 marks at 0, 52, 53; x16 marks at 0, 26, 27, end at 28.
    Infinion55,
    // 225 entries: x8 marks at 0 and 90; x16 marks at 0 and 45, end at 112.
    Marvell225,
    // No table: the engine reads the marks in its default way.
    None,
};
// The settings' codes read "Special BB Mark Valid", "Bad Block Marker Offset" and "Bad
// Block Mark Masks": x8 LOW_ALL at entry 0, at 5 on 512-byte pages and at the offset when
// valid; x16 WORD_ALL (LOW_ALL with masks 1, HIGH_ALL with masks 2, when valid) at 0, at 5
// on 256-word pages and at the offset when valid.

// Main-area sizes (bytes) of MarkTable::PerSpareByte.
inline constexpr uint8_t kPage512 = 1, kPage2048 = 2, kPage4096 = 4, kPage8192 = 8;
inline constexpr uint8_t kPagesCore = kPage512 | kPage2048 | kPage4096 | kPage8192;
inline constexpr uint8_t kPagesNo8192 = kPage512 | kPage2048 | kPage4096;

// When the engine is given the table.
enum class MarkWhen : uint8_t {
    Always,
    SmallPages,  // only when the page has at most 512 main words
    LargePages,  // only when the page has more than 512 main words
};

struct MpfRow {
    const char* prefix;    // setting names "<prefix> Partition <n> Start" / End / Length
    uint32_t firstNumber;  // n of the first partition
    Selection select;
    Shortage shortage;
    WalkBound walk;
    FailLine failLine;
    MarkTable mark;
    uint8_t pageSizes;    // PerSpareByte: main-area sizes that get a table
    bool pageSizeReport;  // other sizes report 553 "Page Size is not supported"
    MarkWhen markWhen;
    const char* file;      // source file named in error reports
    const char* dtorLine;  // debug line of the destructor
    // Source lines named in the reports of Initialize and MapBlocks (0: the core's own).
    struct Lines {
        uint16_t missingStart, missingEnd, missingLength, endBeyond, assertEnd, assertStart;
    };
    const Lines* lines = nullptr;
    const char* lengthWord = "Length";  // the third setting of a partition
    const char* endText = "Partition End Address exceeds device size.";
};

// Logical blocks start .. last in turn: start + k gets the (k + 1)-th block at or after
// start that is not in `sorted` (ascending, duplicates allowed). put(logical, physical,
// good): physical is kNoBlock for a block past `bound` (and so for every later one), good
// the block it would have been.
template <class Put>
void GoodBlockWalk(const uint32_t* sorted, uint32_t count, uint32_t start, uint32_t last, uint64_t bound, Put put) {
    uint32_t j = 0;
    uint64_t p = start;
    for (uint64_t k = start; k <= last; ++k) {
        while (j < count && sorted[j] < p) ++j;
        while (j < count && sorted[j] == p) {
            ++p;
            while (j < count && sorted[j] < p) ++j;
        }
        put(static_cast<uint32_t>(k), p > bound || p >= kNoBlock ? kNoBlock : static_cast<uint32_t>(p), p);
        ++p;
    }
}

// The (rank + 1)-th block at or after start that is not in `sorted` (ascending); kNoBlock
// when it lies past `bound` (inclusive) or past 32-bit block numbers. The search down from
// the top of the device is NthHighestGood (bbm/GoodBlocks.h).
uint32_t NthGoodBlock(const uint32_t* sorted, uint32_t count, uint32_t start, uint32_t rank, uint64_t bound);

// The one report of a socket that runs short in a partition: the failure line (partition
// index, host socket 4 - s) through MgrLogPrintf, then SocketFailReport(6, 1 << s, 0, 1).
// Answers the host's answer: true to go on (also without a host), false to stop.
bool ReportShortage(BadBlockMgr& scheme, FailLine line, uint32_t index, int s);

// The settings' mark table (MarkTable::PerSpareByte's codes, above) in `entries` entries,
// built while `table` has none: "Special BB Mark Valid", "Bad Block Marker Offset" and
// "Bad Block Mark Masks" read once. An offset at or past the closing END is error 553
// "Unexpected setting for Bad Block Marker Offset"; a device neither 8 nor 16 bits wide
// 553 "device data width specified niether 16 nor 8!?" (both under `file`).
void BuildSettingsMarkTable(BadBlockMgr& scheme, SpecialMarkTable& table, uint32_t entries, const char* file);
// The same codes into an allocated table.
void SettingsMarkCodes(BadBlockMgr& scheme, SpecialMarkTable& table, const char* file);

// Socket s's listed bad blocks in ascending order (bbm/GoodBlocks.h, beside the search
// down from the top of the device, NthHighestGood).
using ::SortedBadBlocks;

// One host buffer of `entries` 32-bit entries for each socket that has none yet (nothing
// without a host). A socket whose buffer cannot be had (no entries, more than 4 GiB, the
// host refuses) keeps none and is reported as ERR_ALG_RUNTIME "Not Enough Available
// Memory." under `file` at `line`.
void AllocSocketBuffers(const BadBlockMgr& scheme, uint32_t* (&buffers)[MAX_SOCKET_NUM], uint32_t entries,
                        uint16_t line, const char* file);
// Gives every socket's buffer back to the host; all left null.
void FreeSocketBuffers(const BadBlockMgr& scheme, uint32_t* (&buffers)[MAX_SOCKET_NUM]);
// phys[s] = maps[s][blk]; kNoBlock for a socket without a map or past devBlocks.
void TranslateByMaps(uint32_t* const (&maps)[MAX_SOCKET_NUM], uint32_t devBlocks, uint32_t blk, uint32_t* phys);

}  // namespace mpf

template <uint32_t N>
class MpfScheme : public BBMgr_Qualcomm {
public:
    static_assert(N == 16 || N == 256, "the layouts have 16 or 256 partitions");
    static constexpr uint32_t kPartitions = N;

    MpfScheme(BB_SCHEME_CTOR_PARAMS, const mpf::MpfRow& row);
    ~MpfScheme() override;

    // Reads the partitions, switches off the blocks outside their data, allocates the
    // maps and builds the mark table.
    int Initialize() override;
    // phys[s] = the socket's map entry; kNoBlock without a map or past the device.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    // The base check, then the maps rebuilt when it lets the job go on.
    bool BadBlocksReadNotify() override;
    // True only when a table exists and the row hands it out for this page size.
    int HasSpecialBBmark() override;
    const uint16_t* GetSpecialBBmark() override;

    // Builds the four per-socket maps from the listed bad blocks.
    void MapBlocks();
    bool IsPartitionUsed(uint32_t index) const { return index < N && m_dwPartitionStart[index] != mpf::kUnused; }
    const mpf::MpfRow& Row() const { return m_row; }
    // "<prefix> Partition <n> <what>" for partition index i.
    void PartitionSettingName(char* name, size_t room, uint32_t index, const char* what) const;

    // ---- Members, in this order ----
    uint32_t m_dwPartitionStart[N] = {};
    uint32_t m_dwPartitionEnd[N] = {};
    uint32_t m_dwPartitionLength[N] = {};
    uint32_t m_dwPartitionSize[N] = {};  // End - Start + 1, modulo 2^32
    uint32_t m_dwPartitionBadBlks[MAX_SOCKET_NUM][N] = {};
    SpecialMarkTable m_SpecialBBmark;  // host buffer, built once
    uint32_t m_dwPartitionGap[N] = {};  // blocks switched off below partition n (Gap policies)
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

protected:
    // Right after BadBlockMgr::Initialize, before any setting is read.
    virtual void BaseInitialized() {}
    // After partition index i's Start, End and Length are read (settings of its own).
    virtual void PartitionSettingsRead(uint32_t index) { (void)index; }
    // After the partition settings are read, before any block is switched off.
    virtual void PartitionsRead() {}
    // Switches off the blocks outside the partitions' data, by the row's policy.
    virtual void SelectBlocks();
    // The mark table, built while none exists.
    virtual void BuildMarkTable();
    // The gap policies' choice for partition index i (gap blocks switched off below it),
    // for i = N - 1 down to 0, before its gap blocks are switched off.
    virtual void GapChosen(uint32_t index, uint32_t gap) {
        (void)index;
        (void)gap;
    }
    // A logical block the bounded walk leaves without a block (p: the good block it would
    // have had).
    virtual void BlockLeftUnmapped(int s, uint32_t logical, uint64_t p) {
        (void)s;
        (void)logical;
        (void)p;
    }
    // The ascending block list MapBlocks walks for socket s (the listed bad blocks); false
    // leaves that socket unmapped.
    virtual bool MapList(int s, const uint32_t*& list, uint32_t& count) {
        list = SortedBadBlocks(s, count);
        return true;
    }
    // Partitions starting at or past this block are not mapped.
    virtual uint64_t MapStartLimit() const { return m_dev_blocks; }
    // The map entry of the walked block c (kNoBlock stays kNoBlock).
    virtual uint32_t MapEntry(uint32_t c) const { return c; }
    // Whether partition index i can fail a socket for running short.
    bool ShortageChecked(uint32_t index) const;
    // The failure line through MgrLogPrintf, then SocketFailReport(6, 1 << s, 0, 1).
    void ReportShortage(uint32_t index, int s);
    // Socket s's listed bad blocks in ascending order (the scratch list); count set.
    const uint32_t* SortedBadBlocks(int s, uint32_t& count);
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_row.file, text); }
    // The row's line for a report (the core's own line when the row names none).
    uint16_t RowLine(uint16_t mpf::MpfRow::Lines::*which, uint16_t own) const {
        return m_row.lines != nullptr && m_row.lines->*which != 0 ? m_row.lines->*which : own;
    }

    // First block of the area where a short socket no longer fails (Shortage::BelowMtd1).
    uint32_t m_mtd1StartBlock = 0;

private:
    void SelectGap(bool tail, bool applyEach);
    void SelectWindow(bool block0);
    void SwitchOffOutsideData(bool tail);
    void MarkCodes();
    void FixedCodes();

    const mpf::MpfRow& m_row;
};

// A layout that is nothing but its row (the row must have static storage).
template <const mpf::MpfRow& R, uint32_t N = 16>
class MpfRowScheme : public MpfScheme<N> {
public:
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params) {
        return PlaceScheme<MpfRowScheme>(params, 0);
    }
    explicit MpfRowScheme(BB_SCHEME_CTOR_PARAMS) : MpfScheme<N>(BB_SCHEME_CTOR_ARGS, R) {}
};

extern template class MpfScheme<16>;
extern template class MpfScheme<256>;
