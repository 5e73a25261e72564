#pragma once
// The partition core with on-chip bad-block tables. A full-device image lies in up to 16
// partitions ("QMP Partition <n> Start/End/Length"); data partitions move past each
// socket's bad blocks, and the last used partition is the table partition: page 0 of its
// top logical blocks carries the controller's bad-block table of the socket (main "Bbt0",
// mirror "1tbB", version 1, 2 bits per block, 00 = bad, as Linux nand_bbt reads it),
// with the controller's sector check bytes. Reprogrammed devices are recognised by their
// main tables, whose bad blocks replace the factory marks.
//
// Every controller scheme is BbtScheme with a constant BbtRow that says how it differs
// (as nand_bbt's descriptors): gate, texts, table placement, table blocks, page writer,
// sector code, read-back. A scheme file holds its registration, row and texts:
//   constexpr bbt::BbtRow kRow = {...};
//   using BBMgr_X = BbtRowScheme<kRow>;
//   BB_REGISTER_SCHEME(BBMgr_X, "X", 0x42, "..\\BBMgr_X");
#include <array>
#include <cstdint>

#include "bbm/SocketPages.h"
#include "bbm/SpecialMarkTable.h"
#include "platform/Console.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/multipartition/MpfCore.h"

namespace bbt {

inline constexpr uint32_t kPartitions = 16;
inline constexpr uint32_t kUnused = 0xFFFFFFFFu;
inline constexpr uint32_t kSector = 528;      // controller sector: 512 data + 16 spare bytes
inline constexpr uint32_t kSectorData = 512;
inline constexpr uint32_t kSignature = 512;   // pattern offset inside sector 0
inline constexpr uint32_t kCheckOffset = 519; // first check byte inside a sector
inline constexpr uint32_t kCheckBytes = 9;
inline constexpr uint32_t kTablePages = 4;    // pages read back: page 0 of the last four blocks

// The sector code over the first 519 bytes of a 528-byte sector; nine check bytes.
using SectorCode = void (*)(const uint8_t* sector, uint8_t* check);
// The three check bytes of page[offset .. offset + 511].
using UnitCode = void (*)(const unsigned char* page, unsigned char* ecc, int offset);

// When tables are generated.
enum class Gate : uint8_t {
    BbtEnabled,  // while "BBT Enabled" reads 0 (absent reads 0; nonzero acts as 1)
    Always,      // no setting
    // Never: the word holds "Internal ECC Starting Block #" (preset 0, kept as read).
    IntEccStart,
    // Another setting in the same word is added here.
};

// Where table byte t lies in the page.
enum class Placement : uint8_t {
    Gapped,       // t + 16 * floor(t / 512): the data bytes of sectors 0, 1, ...
    PlusSixteen,  // t, and t + 16 from t = 512 on
    Linear,       // t
};

// Which physical blocks the table partition's selected logical blocks get.
enum class TableBlocks : uint8_t {
    // From the top: logical N-1 on the highest good block at or below End; each lower
    // selected one keeps its own block if good and below the one just placed, else the
    // highest good block below that one; none left at or above Start fails the socket.
    TopDown,
    // Blocks End .. End - 3 are selected; logical N-1 .. N-4 each take the next good block
    // walking down from N-1. A drift of more than four blocks, fewer than four blocks at or
    // above Start, or a block a data partition programs fails the socket.
    WalkFour,
    // The table partition is a data partition (Length blocks from Start, mapped past the
    // bad blocks); page 0 of every logical block from its Start carries the main table.
    // Blocks outside every partition are not mapped; translating one for an active socket
    // is error 40. One partition, or a last one starting where the first does: no table.
    FromLastStart,
    // Every partition is a data partition; the top four blocks are kept outside them, and
    // main and mirror go onto the two highest good ones (fewer than two fails the socket,
    // an unplaced table block gets no block).
    Reserved4,
    // A fixed placement is added here and in MapTablePartition.
};

// Which blocks of the table partition are selected for programming.
enum class TableSelect : uint8_t {
    FromTop,          // Length blocks counted down from End
    FromStartAndMain, // Length blocks from Start, as a data partition, and logical N-1
};

// Which table pages are written, and what the table blocks' other pages carry.
enum class TablePages : uint8_t {
    MainAndMirror,      // page 0 of logical N-1 and N-2 built from nothing; other pages the image's
    MainOnImage,        // page 0 of logical N-1 built on the image's own page, which must begin
                        // "Bbt0", 0x01, 0xFF; no mirror
    MainAndMirrorOnly,  // page 0 of logical N-1 and N-2 built from nothing; other pages not programmed
};

// Where pattern and check bytes lie in a table page.
enum class Layout : uint8_t {
    Sectors528,  // pattern at 512, check bytes at 519 of each coded 528-byte sector
    // Pattern at S = m_page_size / 4, version at S + 4, 0xFF at S + 5; the 24-bit code of
    // bytes 0..511 at S + 6..S + 8 and the short code of S..S + 2 at S + 9, S + 10.
    NfcHamming,
    // Pattern at sigAt, version at sigAt + 4 (and two 0xFF after it with versionPad); the
    // three check bytes of each 512-byte unit j at unitAt + 3j (none without a unit code).
    Spare,
};

// What the engine reads at power-up.
enum class ReadBack : uint8_t {
    None,  // the factory marks with the core's mark table
    Main,  // page 0 of the last four blocks; main tables only; all four pages read
    // Page 0 of the last four blocks; a main table, or a mirror while the socket has none;
    // reading stops once every active socket has a table.
    MainOrMirror,
    // Table style, but no page is looked at: no table is ever found.
    Refused,
};

// A table that lists the block it was read from.
enum class OwnBlock : uint8_t {
    ByDebugLevel,  // level 1: logical N-1 out of erase and program; 2 or more: into both
    EnableRead,    // the block the table was read from into erase and program
    EnableMainUnlessLevel0,  // level 0: nothing; else logical N-1 into erase and program (ownOn)
};

// How a 16-bit device's table page is stored.
enum class Swap16 : uint8_t {
    AfterCodeByOption8,  // host option 8 at 0: every 16-bit unit swapped after coding
    BeforeCode,          // every 16-bit unit swapped, then coded (host option 8 not asked)
    PatternOnly,         // only the units of the pattern and version (512..517) swapped
};

// The special bad-block mark table.
enum class MarkRule : uint8_t {
    Core,          // see BuildMarkTable
    BothEnds,      // 8-bit: spare bytes 0 and 53; 16-bit: words 0 and 5
    MarkerOffset,  // a preset (5 on 512-byte 8-bit pages, else 0) and "Bad Block Marker Offset"
};

// The partition checks.
enum class Checks : uint8_t {
    Ordered,  // End in the device, Start <= End, Length <= Size, no overlap
    Bounds,   // End, Start and Start + Length in the device only
};

// The lines that print each coded sector's nine check bytes (without the block), and the
// debug level from which each is written.
struct CheckLines {
    const char* format[4];
    uint8_t level[4];
};

// The start-up event-log line and the other texts a scheme prints.
struct BbtTexts {
    const char* startLine;  // "%s %s ... %d ... %d": build date, time, "BBT Enabled", level
    const char* searching;  // read-back: index, block, page words
    const char* hello;      // read-back at level 2: s, block, idx, page words, mask, s, b512, b513
};

struct BbtRow {
    const char* file;      // source file named in error reports
    const char* dtorLine;  // debug line of the destructor
    BbtTexts texts;
    Gate gate;
    Placement placement;
    TableBlocks blocks;
    ReadBack readBack;
    OwnBlock own;
    SectorCode code = nullptr;
    uint8_t codedSectors = 0;    // sectors 0 .. codedSectors - 1 carry check bytes
    std::array<uint8_t, kCheckBytes> emptyMain{};    // check bytes of an empty main table sector 0
    std::array<uint8_t, kCheckBytes> emptyMirror{};  // the same for the mirror
    bool swap16 = false;  // 16-bit devices are swapped by swapRule
    // ---- Added options; the defaults are the first layout's ----
    Swap16 swapRule = Swap16::AfterCodeByOption8;
    Checks checks = Checks::Ordered;
    MarkRule mark = MarkRule::Core;
    bool mirror = true;       // false: every table page carries the main pattern
    bool selfTest = true;     // the empty sector's code checked against emptyMain/emptyMirror
    bool sectorsByTable = false;  // sector k >= 1 coded only when N / 4 > 512 * k
    bool restErased = false;  // pages 1.. of the table blocks all 0xFF; inactive sockets 0xFF
    bool quiet = false;       // diagnostics to the debug output, not the event log
    bool zeroBadBlocks = false;  // FillBadBlocksWithZeros
    const char* lengthText = "Partition length exceeds partition size.";
    const char* tooManyText = "Too many bad (%d) blocks in partition %d on DUT%d";
    const char* widthText = "device data width specified nither 16 nor 8!?";
    mpf::FailLine shortage = mpf::FailLine::Dut;

    // ---- Further layouts (the defaults are the shape above) ----
    TableSelect select = TableSelect::FromTop;
    TablePages pages = TablePages::MainAndMirror;
    Layout layout = Layout::Sectors528;
    uint32_t sigAt = 512;     // Spare: pattern offset
    bool versionPad = false;  // Spare: two 0xFF after the version
    uint32_t unitAt = 0;      // Spare: first check byte
    UnitCode unitCode = nullptr;
    // 16-bit devices: every 16-bit unit swapped before the check bytes, host option unasked.
    bool swapBeforeCode = false;
    // The only page (main + spare bytes) the layout is defined for; 0 = any.
    uint32_t onlyMain = 0;
    uint32_t onlySpare = 0;
    // "Debug Messages in Eventlog": preset, and whether 0 is raised to 1.
    uint8_t debugPreset = 1;
    bool debugRaise = true;
    uint8_t preProgBlocks = 1;  // logical N-1, N-2, ... in that order
    const char* preProgLine = "PreProgram (BB-table) Block # %d ";
    bool searchingHasBlock = true;  // the search line prints idx, block, page size (else idx, page size)
    uint8_t foundLineLevel = 0;     // "BB-Signature found ..." from this level on
    const char* ownOff = "BBmark found: s:%d b:%d i:%d ofst:%x, Disabling Erase & Program for BBTABLE block.";
    const char* ownOn = "BBmark found: s:%d b:%d i:%d ofst:%x, Enabling Erase & Program for BBTABLE block.";
    bool printsNeedDebug = false;  // partition rows and mapped blocks only at level 1 or more
    bool printsMapped = true;      // the mapped bad blocks are printed
    bool mappedAlwaysTo = false;   // "--> %d" also for a block that is not moved
    const char* pageLine = nullptr;  // page 0 of a table block, gate or not: blk, page, page bytes, gate
    bool searchNeedsDebug = false;   // the search line for idx 0 only at level 1 or more
    const CheckLines* checkLines = nullptr;  // replaces the "ecc-tbl<k>Check blk:%d ..." lines
    uint8_t addedLineLevel = 0;      // "Added BB-TABLE in image.bin ..." from this level on
};

// The read-back merge of the table schemes: which sockets' tables list each block, which
// sockets had a table, and the index of the last table page found. Cleared at every scan
// start, so a fresh device in a socket that once held a table is not taken for
// reprogrammed.
class TableReadBack {
public:
    ~TableReadBack() { Free(); }
    bool Allocate(FlashProgAPI* host, uint32_t blocks);
    void Start();
    // Socket s's table lists block b (inside the device) as bad.
    void MarkBad(int s, uint32_t b);
    void Found(int s, uint32_t block, int index);
    int FoundIndex() const { return m_index; }
    bool FoundOn(int s) const { return m_found[s]; }
    uint32_t FoundBlock(int s) const { return m_block[s]; }
    const uint8_t* Bits() const { return m_bits; }
    // The engine's answer: false when bits is null or no table was found; else every
    // active socket without a table fails ("Fresh and Reprogram devices are mixed %x",
    // 0x4242) and the merged bits are copied to the engine's table.
    bool Deliver(BadBlockMgr& scheme, unsigned char* bits, uint32_t active);
    // The same with the scheme's own failure line for socket s, written instead.
    using MixedLine = void (*)(BadBlockMgr& scheme, int s);
    bool Deliver(BadBlockMgr& scheme, unsigned char* bits, uint32_t active, MixedLine line);
    // Sockets with a table found.
    int FoundCount() const;
    // A fresh-socket report of the last Deliver was answered with stop (cleared by Start).
    bool StopAsked() const { return m_stopAsked; }
    void Free();

private:
    FlashProgAPI* m_host = nullptr;
    uint8_t* m_bits = nullptr;
    uint32_t m_blocks = 0;
    bool m_found[MAX_SOCKET_NUM] = {};
    uint32_t m_block[MAX_SOCKET_NUM] = {};
    int m_index = -1;
    bool m_stopAsked = false;
};

// The 64-entry special mark table of the table schemes and the in-place boot layouts:
// 8-bit devices mark at spare byte 5 on 512-byte pages, else at byte 0; 16-bit devices at
// word 0 (and 5 on 256-word pages); "Special BB Mark Valid" adds the offset's entry.
// Nothing is done while the table exists.
void BuildMarkTable64(BadBlockMgr& scheme, SpecialMarkTable& table, const char* file);

// The checks of the sixteen "QMP Partition <n> Start/End/Length" settings, in order.
enum class PartitionFault : uint8_t {
    None,
    Missing,           // a required setting is missing (reported by the reader)
    EndBeyondDevice,   // "Partition End Address exceeds device size."
    StartAboveEnd,     // "Partition Start address exceeds end address."
    LengthAboveSize,   // "Partition length exceeds partition size."
    Overlap,           // "Partition overlap."
};
struct PartitionRead {
    PartitionFault fault = PartitionFault::None;
    uint32_t index = 0;       // partition index of the fault
    uint32_t partitions = 0;  // 1 + the highest used index; 0 when none
};
// Reads the partitions into the arrays (16 entries each; size = End - Start + 1) and stops
// at the first fault without reporting it (a missing setting is reported by the reader).
// endOnly: only an End past the device is a fault.
PartitionRead ReadPartitionSettings(BadBlockMgr& scheme, const char* file, uint32_t* start, uint32_t* end,
                                    uint32_t* length, uint32_t* size, bool endOnly = false);
const char* PartitionFaultText(PartitionFault fault);

// A table page of 528-byte sectors built from nothing: all 0xFF, the pattern ("Bbt0" for
// the main table, else "1tbB"), version 1 and two 0xFF at 512, the entries of the listed
// blocks below `blocks` cleared at the gapped placement, and sectors 0 .. sectors - 1 coded
// (only whole sectors inside the page).
void WriteSectorTable(uint8_t* page, uint32_t pageBytes, bool main, const uint32_t* bad, uint32_t count,
                      uint32_t blocks, SectorCode code, uint32_t sectors);

}  // namespace bbt

class BbtScheme : public BBMgr_Qualcomm {
public:
    BbtScheme(BB_SCHEME_CTOR_PARAMS, const bbt::BbtRow& row);
    ~BbtScheme() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    const uint16_t* GetSpecialBBmark() override;
    uint32_t GetNumBlocksPreProg() override;
    uint32_t GetPreProgBlock(uint32_t n, uint32_t* phys) override;
    BB_QUERY_STYLE_E BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(unsigned char* bits) override;
    int FillBadBlocksWithZeros() override;

    void MapBlocks();
    bool IsPartitionUsed(uint32_t j) const { return j < bbt::kPartitions && m_dwPartitionStart[j] != bbt::kUnused; }
    bool TablesOn() const {
        return m_row.gate == bbt::Gate::Always || (m_row.gate == bbt::Gate::BbtEnabled && m_dwBbtEnabled == 0);
    }
    // The last used partition holds the table blocks (tables on; not in reserved blocks, nor
    // a data partition itself).
    bool IsTablePartition(uint32_t j) const {
        return TablesOn() && m_row.blocks != bbt::TableBlocks::Reserved4 &&
               m_row.blocks != bbt::TableBlocks::FromLastStart && j + 1 == m_dwNumPartitions;
    }
    // Page offset of the pattern.
    uint32_t SignatureAt() const;
    const bbt::BbtRow& Row() const { return m_row; }
    // Page offset of table byte t.
    uint32_t TableOffset(uint32_t t) const;

    // ---- Members, in this order ----
    uint32_t m_dwPartitionStart[bbt::kPartitions] = {};
    uint32_t m_dwPartitionEnd[bbt::kPartitions] = {};
    uint32_t m_dwPartitionLength[bbt::kPartitions] = {};
    uint32_t m_dwPartitionSize[bbt::kPartitions] = {};
    uint32_t m_dwPartitionBadBlks[MAX_SOCKET_NUM][bbt::kPartitions] = {};
    SpecialMarkTable m_SpecialBBmark;
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    SocketPages m_TablePage;
    bbt::TableReadBack m_ReadBack;
    uint32_t m_dwNumPartitions = 0;
    uint32_t m_dwBbtEnabled = 0;
    uint32_t m_dwDebugLevel = 1;
    uint32_t m_dwBbtPartStart = 0;  // FromLastStart: first logical block with a table page

private:
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_row.file, text); }
    bool ReadPartitions();
    void BuildMarkTable();
    void MapTablePartition(int s, uint32_t j, const uint32_t* sorted, uint32_t count);
    void WalkTableBlocks(int s, uint32_t j, const uint32_t* sorted, uint32_t count);
    void TableBlockFail(int s, uint32_t j);
    bool IsTablePage(uint32_t blk, uint32_t page) const;
    bool CheckBounds(uint32_t j);
    template <class... A>
    void Note(const char* format, A... a) {
        if (m_row.quiet)
            dbgprintf(format, a...);
        else
            MgrLogPrintf(format, a...);
    }
    void MapReservedBlocks(int s, const uint32_t* sorted, uint32_t count);
    // The selected logical blocks of table partition j from the highest down.
    template <class F>
    void ForTableSelected(uint32_t j, F f) const;
    bool CheckLayout();
    void BuildNfcPage(int s, uint32_t blk, unsigned char* buf);
    void BuildSparePage(int s, uint32_t blk, unsigned char* buf);
    void ClearEntries(int s, uint32_t blk, unsigned char* buf);
    void BuildTablePage(int s, uint32_t blk, unsigned char* buf);
    void OwnBlockListed(int s, uint32_t block, int idx, uint32_t t);
    void PrintPartitionTable(int s, uint32_t j);
    void PrintMappedBlocks(int s);
    void FreeMaps();

    const bbt::BbtRow& m_row;
};

// A scheme that is nothing but its row (the row must have static storage).
template <const bbt::BbtRow& R>
class BbtRowScheme : public BbtScheme {
public:
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BbtRowScheme>(params, 0);
    }
    explicit BbtRowScheme(BB_SCHEME_CTOR_PARAMS) : BbtScheme(BB_SCHEME_CTOR_ARGS, R) {}
};
