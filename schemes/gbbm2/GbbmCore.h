#pragma once
// GbbmCore: the Samsung GBBM replacement-block layout, driven by a layout row.
//
// The device is a user block area (UBA) from the UBA start up to a reserved block area
// (RBA) at the device end. Image block b lies at UBA start + b; each listed bad block is
// replaced per socket: locked-area blocks (below the unlocked start) from the device top
// downwards, unlocked-area blocks from above the RBA's special blocks upwards, RBA blocks
// by themselves. The special blocks (the first unlisted blocks of the RBA and of the
// device top) follow the image blocks as logical blocks and carry the control pages
// from which the target learns the replacements.
//
// What differs between the layouts is a GbbmRow: how many special blocks lie where and
// in which logical order, the block each header page names, the map form, the spare
// marks, a page table per page size and where the control pages are kept. A layout class
// adds its own settings and pages through the hooks.
#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace gbbm {

// Control page kinds.
enum Kind : uint8_t {
    kUnlockedHeader = 0,   // "ULOCKPCH"
    kPartitionPage = 1,    // the layout's own (hook)
    kLockedHeader = 2,     // "LOCKPCHD"
    kUnlockedMap = 3,      // unlocked-area map
    kLockedMap = 4,        // locked-area map
    kUnlockedHeader2 = 5,  // second "ULOCKPCH"
    kEpiaPage = 6,         // the layout's own (hook)
};
constexpr uint32_t kMaxKinds = 7;
constexpr uint32_t kMaxSpecials = 6;
constexpr uint32_t kSectorBytes = 512;

// A special block: the n-th unlisted block from the RBA start up, or from the top down.
struct SpecialSlot {
    bool top;
    uint8_t n;
};

enum class MapForm : uint8_t {
    // One 512-byte sector; the first 127 list entries are looked at; 128 or more bad
    // blocks fail the socket.
    OneSector,
    // Four sectors of 127 entries written each, each with its header; 255 or more bad
    // blocks fail the socket. Below 2048 main bytes the map is one sector as above (the
    // others would lie in the next control page).
    FourSectors,
};

enum class Storage : uint8_t {
    Heap,      // one buffer per page
    WorkArea,  // the host's work area, kinds in the row's order, sockets 0 to 3 each
};

// Source of one 512-byte sector of a composed page: bytes from..from + 511 of the
// socket's page of a kind, or 0xFF (kind < 0). With `bytes` below 512 only the first
// `bytes` are taken (a map's header) and the rest of the sector is 0xFF.
struct Sector {
    int8_t kind = -1;
    uint16_t from = 0;
    uint16_t bytes = 512;  // kSectorBytes
};

enum class Form : uint8_t {
    ErasedGang,  // the erased page, one buffer for all sockets
    Erased,      // the erased page per socket
    Page,        // the socket's control page of `kind`, whole
    Image,       // the image page of the logical block
    Composed,    // sectors composed in the socket's compose page
};

enum class Spare : uint8_t {
    OfKind,     // the spare area of sector 0's kind page
    CodedParts, // 16-byte part i: FF FF FF FF FF FE FF FF, inverted code of sector i, 5 x FF
                // (all FF for an erased sector)
    PartsOfKinds, // 16-byte part i: the first 16 spare bytes of sector i's kind page (kind < 0:
                  // the part stays as the page under the sectors has it)
};

constexpr uint16_t kLastPage = 0xFFFF;

// Pages first..last (kLastPage: to the end of the block) of special block `special`.
struct PageRule {
    uint8_t special;
    uint16_t first;
    uint16_t last;
    Form form;
    int8_t kind = -1;  // Form::Page
    Sector sectors[4] = {};
    uint8_t sectorCount = 0;
    Spare spare = Spare::OfKind;
    // Form::Composed: the sectors are laid over the image page of the logical block
    // instead of 0xFF.
    bool onImage = false;
};

// The rules the layouts' page tables are written in.
constexpr Sector S(int8_t kind, uint16_t from = 0) { return {kind, from}; }
constexpr Sector Header(int8_t kind) { return {kind, 0, 4}; }  // the map's header, FF behind it
inline constexpr Sector kFF{};
constexpr PageRule Whole(uint8_t k, uint16_t first, uint16_t last, Form form, int8_t kind = -1) {
    return {k, first, last, form, kind};
}
// Every page of special k erased, one buffer for all sockets.
constexpr PageRule Gang(uint8_t k) { return {k, 0, kLastPage, Form::ErasedGang}; }
// Pages first..last of special k: the kind's page with its first sector again behind it.
constexpr PageRule Doubled(uint8_t k, uint16_t first, uint16_t last, int8_t kind) {
    return {k, first, last, Form::Composed, -1, {{kind, 0}, {kind, 0}}, 2, Spare::OfKind};
}
// Page `page` of special k: four sectors, each spare part the first 16 spare bytes of its
// sector's page (an erased sector's part FF).
constexpr PageRule Parts(uint8_t k, uint16_t page, Sector a, Sector b, Sector c, Sector d) {
    return {k, page, page, Form::Composed, -1, {a, b, c, d}, 4, Spare::PartsOfKinds};
}
// Page `page` of special k composed of four sectors with the inverted code per spare part.
constexpr PageRule Coded(uint8_t k, uint16_t page, Sector a, Sector b, Sector c, Sector d) {
    return {k, page, page, Form::Composed, -1, {a, b, c, d}, 4, Spare::CodedParts};
}

// The pages of the special blocks on one page size (main words; bus width 0 = either).
// Pages no rule names are the erased page per socket.
struct PageTable {
    uint32_t mainWords;
    uint8_t busWidth;
    const PageRule* rules;
    uint32_t count;
};

// A code in spare bytes 8.. of 1024- and 2048-word control pages, over the page's first
// 512 bytes (before the target's byte order).
enum class LargeCode : uint8_t {
    None,
    Hamming4B,  // Hamming512_4B, bytes 8-11
    Adi3B,      // Hamming512_3B_ADI, bytes 8-10
};

struct GbbmRow {
    const char* file;  // error source
    uint8_t rbaSpecials;
    uint8_t topSpecials;
    SpecialSlot order[kMaxSpecials];  // logical special k (block N + k) -> its slot
    uint8_t kinds;                    // kinds 0 .. kinds - 1 are built
    // Special k named (bytes 10-11) by each header kind; -1 for the other kinds.
    int8_t names[kMaxKinds];
    MapForm map;
    bool wideSmallSpareMarks;  // 512-word 16-bit pages: FE at spare bytes 5 and 21
    Storage storage;
    uint8_t workOrder[kMaxKinds];  // Storage::WorkArea: the kinds in area order
    const PageTable* tables;
    uint32_t tableCount;
    // Main words of a page size whose control pages are built but not yet laid out in the
    // special blocks: paging those reports "Under development." (0: none).
    uint32_t developingWords = 0;
    LargeCode largeCode = LargeCode::None;
    // Listed bad blocks below this block lie in an area of the layout's own: no
    // replacement and no map entry.
    uint32_t lockedFrom = 0;
    // 512-word pages of either bus width take the 8-bit spare (page number, code).
    bool smallSpareAnyBus = false;
};

// The `bytes` at image byte offset `offset` when they lie wholly inside the host's window
// (null otherwise).
unsigned char* WindowPage(const ImagePageInfo& win, uint64_t offset, uint32_t bytes);
// `bytes` at image byte offset `offset` from the host into dst; false on a short answer.
bool ImageFetch(FlashProgAPI* host, uint64_t offset, unsigned char* dst, uint32_t bytes);

}  // namespace gbbm

class GbbmCore : public BadBlockMgr {
public:
    GbbmCore(const gbbm::GbbmRow& row, BB_SCHEME_CTOR_PARAMS);
    ~GbbmCore() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_NumLogBlks + Specials(); }
    uint32_t NumBlocksReadGet() override { return m_NumLogBlks; }
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page) override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Assigns replacements and special blocks, then builds every socket's control pages.
    // Nonzero: the host answered a failure report with 0.
    virtual int PCBBufferGenerate();
    virtual int CalculateReplacementBlks();

    // Special block k of socket s (kNoBlock for a socket that got none).
    uint32_t SpecialBlock(int s, uint32_t k) const;
    uint32_t NumLogBlks() const { return m_NumLogBlks; }
    // Socket s's control page of a kind (null before Initialize or for a kind not built).
    const unsigned char* ControlPage(uint32_t kind, int s) const;

protected:
    enum class Stage : uint8_t { First, BeforeUnlockedNote, AfterUnlockedNote };
    // A layout's own settings at each stage of Initialize; false after an error report.
    virtual bool ReadOwnSettings(Stage) { return true; }
    // The main bytes of a layout's own page kind (the page is all 0xFF on entry).
    virtual void BuildOwnPage(uint32_t /*kind*/, int /*s*/, unsigned char* /*page*/) {}
    // After socket s's special blocks are assigned.
    virtual void AssignedNote(int /*s*/) {}
    // The image page a composition over the image lies on (Sector rule onImage): the
    // page of logical block blk; null after an error report.
    virtual const unsigned char* ComposeBase(uint32_t blk, uint32_t page, ImagePageInfo& win);
    // Socket s's composed page of special k, page `page`, before it is handed over.
    virtual void ComposedNote(uint32_t /*k*/, uint32_t /*page*/, int /*s*/, unsigned char* /*out*/) {}

    uint32_t Specials() const { return uint32_t{m_row.rbaSpecials} + m_row.topSpecials; }
    // Fails socket s with an event-log line; true when the host answered 0 (stop).
    bool SocketFail(int s, const char* line);

    bool Built(int s) const { return s >= 0 && s < MAX_SOCKET_NUM && m_built[s]; }
    // Socket s gets no special blocks and no pages until the next assignment.
    void SocketUnbuilt(int s);
    // The control, erased and compose pages, all 0xFF; false after an error report.
    bool PagesAllocate();
    bool Listed(int s, uint32_t blk) const;

    const gbbm::GbbmRow& m_row;
    // Sockets the next assignment and page build leave as they are (kept failed).
    uint8_t m_keepSockets = 0;
    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usUBAStartNo = 0;
    uint32_t m_NumLogBlks = 0;
    uint32_t m_UnlockedAreaStartBlk = 13;
    uint32_t m_PageBytes = 0;

private:
    // Next block from `from` on, moving by `step`, that socket s does not list;
    // kNoBlock when the walk leaves the device.
    uint32_t NextUnlisted(int s, uint32_t from, int step) const;
    void BuildHeader(uint32_t kind, int s, unsigned char* page) const;
    void BuildMap(uint32_t kind, int s, unsigned char* page) const;
    // Spare bytes of a control page; false after an error report (no layout).
    bool FillSpare(uint32_t kind, unsigned char* page);
    // The swap of 16-bit targets whose host answers OptionGet(8) with 0.
    void TargetByteOrder(unsigned char* page) const;
    bool TargetExchanges() const;
    bool MapFourSectors() const;
    uint32_t MapLimit() const;
    const gbbm::PageTable* TableOf() const;
    // The error of a page size without a layout.
    void NoLayout(uint16_t line);
    unsigned char* Kind(uint32_t kind, int s) const;
    // `base`: the page the sectors are laid over (null: 0xFF).
    void Compose(const gbbm::PageRule& rule, int s, unsigned char* out, const unsigned char* base = nullptr) const;

    std::vector<unsigned char> m_heap;  // control pages (Storage::Heap)
    unsigned char* m_pages[gbbm::kMaxKinds][MAX_SOCKET_NUM] = {};
    std::vector<unsigned char> m_erased;
    std::vector<unsigned char> m_compose[MAX_SOCKET_NUM];
    uint32_t m_special[MAX_SOCKET_NUM][gbbm::kMaxSpecials] = {};
    bool m_built[MAX_SOCKET_NUM] = {};
};
