#pragma once
// Reserved-block-area (RBA) layouts: every bad block of the user area is replaced by a
// good block of a reserved area, and a table page the scheme writes lists the pairs for
// the target. One skeleton serves the family; a scheme gives its areas, its replacement
// walk (a row), where its table copies go and how its table page is coded.
//
// Per socket the skeleton keeps a block map (one physical block per logical block,
// kNoBlock where there is none) and a table page built at every power-up; page 0 of each
// table block is handed out per socket in DATA_MODE_SET, the other pages of a table block
// get the shared filler page (also in DATA_MODE_SET) when the scheme has one, else the
// image's.
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"
#include "codecs/RbaBbtPage.h"

// Blocks of the image the engine writes for a scheme: the job's image size (job parameter
// 18) in whole or partial blocks, the scheme's image blocks when the host names no size.
uint64_t JobImageBlocks(const BadBlockMgr& scheme);

class RbaScheme : public BadBlockMgr {
public:
    // The replacement walk: candidate j starts at `first` and moves down (or up) one block
    // per replacement, passing over listed bad blocks; j serves while it is at or above
    // `limit` (at or below it upward). List entries below `serveBelow` are replaced; the
    // others are passed over.
    struct Walk {
        uint32_t first = 0;
        bool up = false;
        uint32_t limit = 0;
        uint32_t serveBelow = 0;
        uint32_t pairBelow = 0;   // replaced entries below this are written as pairs
        uint32_t countBelow = 0;  // the count starts from the listed entries below this
        bool replacementCounts = false;  // each replacement adds one to the count
    };

    struct Layout {
        int64_t rbaStart = 0;
        int64_t rbaNum = 0;
        int64_t ubaStart = 0;
        uint32_t tables[2] = {0, 0};  // logical table blocks
        uint32_t tableCount = 0;
        uint32_t progBlocks = 0;      // NumBlocksProgGet
        uint32_t deselectFrom = 0;    // blocks from here to the device end leave the selection
        int64_t lastWritten = -1;     // logical block the image must reach; -1: none
        bool filler = false;          // table blocks' other pages get the filler page
        bool block0Fails = true;      // the power-up check fails a listed block 0
        bool block0Line = false;      // the map step reports a listed block 0 once more
        uint32_t magic = 0;
        RbaBbtForm form = RbaBbtForm::Be32;
        uint8_t pad = 0x00;
        uint8_t pageFill = 0x00;      // the table page buffers as allocated
        Walk walk;
    };

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

    // Socket s's table page and header values, as built at the last power-up.
    const unsigned char* TablePage(int s) const { return m_pages.Page(s); }
    uint32_t TableCount(int s) const { return m_count[s]; }
    uint32_t TableNext(int s) const { return m_next[s]; }
    const Layout& Areas() const { return m_layout; }

protected:
    RbaScheme(BB_SCHEME_CTOR_PARAMS, const char* file);
    ~RbaScheme() override;

    // The shared Initialize after the scheme's event-log lines: the area checks, the image
    // reach and page checks, the m_blk_bad_max clamp, BadBlockMgr::Initialize, the buffers
    // and the selection. Each failure is error 553 and ends the set-up.
    int RbaInitialize(const Layout& layout);

    // Where socket s's table copies go (m_map[s] entries of the logical table blocks).
    // False after an error report. stop becomes true when the host answered 0 to a report.
    virtual bool PlaceTables(int s, bool& stop);
    // Table content bytes the page holds.
    virtual uint32_t ContentRoom() const { return m_mainarea_sz_bytes; }
    // Whether the page geometry carries the scheme's page code.
    virtual bool PageCodeFits() const = 0;
    // The page from the table content (ContentRoom() bytes): placed and coded.
    virtual void PagePlace(unsigned char* page, const unsigned char* content) const = 0;
    // The filler page (only with Layout::filler).
    virtual void FillerBuild(unsigned char* page) const { (void)page; }
    virtual const char* FillerAllocText() const { return "No enough space for malloc fill page."; }

    // Blocks of the image the engine writes.
    uint64_t ImageBlocks() const;
    // Event-log line and failure report of socket s; true when the host answered 0.
    bool FailSocket(int s, const char* text);
    // The lowest (highest when down) block of [lo, hi] that socket s does not list, from
    // lo up or from hi down; kNoBlock when there is none.
    uint32_t GoodIn(int s, int64_t lo, int64_t hi, bool down) const;
    void Release();
    bool MapsReady() const { return m_mapsReady; }
    // The per-socket page buffers (the table pages).
    SocketPages& Pages() { return m_pages; }

    const char* m_file;
    Layout m_layout;
    uint32_t* m_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char* m_filler = nullptr;

private:
    // Walk, count and map of socket s; false after an error report.
    bool MapSocket(int s, bool& stop);
    void PageBuild(int s);
    bool m_ready = false;       // Initialize completed
    bool m_mapsReady = false;   // maps and pages built at this power-up
    uint32_t m_count[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_next[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    SocketPages m_pages;
};
