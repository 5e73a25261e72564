#pragma once
// BadBlockMgr: the base of every bad-block scheme. It keeps the geometry a scheme is
// built from, the per-socket lists of the bad blocks found at power-up and the common
// settings, and answers every question the NAND engine asks a scheme with a default.
// It also holds the registry of schemes and the factory that builds one by its ID.
//
// Socket index i (0..3) is host socket SocketNumChange(i + 1) = 4 - i; socket masks
// have bit i for index i.
//
// A scheme file:
//   BB_REGISTER_SCHEME(BBMgr_X, "X style", 0x42, "..\\BBMgr_X");
//   BadBlockMgr* BBMgr_X::Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_X>(p, 0); }
//   BBMgr_X::BBMgr_X(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
//   BBMgr_X::~BBMgr_X() { zt_printf("BBMgr_X: dtor\n"); }
// Errors go through SchemeError(code, __LINE__, "BBMgr_X", text).
#include <cstddef>
#include <cstdint>

#include "include/ImagePageInfo.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"
#include "platform/FlashProgAPI.h"

// Codes of a special bad-block mark table: one code per spare byte (8-bit device) or
// spare word (16-bit device) from the start of the spare area, ended by SPBBM_END.
// With ALL codes a block is marked only when every ALL position is not erased; with ANY
// codes one such position suffices.
enum SPECIAL_BBMARK_E : uint16_t {
    SPBBM_SKIP = 0,
    SPBBM_WORD_ALL = 1,
    SPBBM_WORD_ANY = 2,
    SPBBM_LOW_ALL = 3,
    SPBBM_LOW_ANY = 4,
    SPBBM_HIGH_ALL = 5,
    SPBBM_HIGH_ANY = 6,
    SPBBM_END = 15,
};

class BadBlockMgr {
public:
    // The thirteen words every scheme is constructed from, in constructor order.
    struct BB_SCHEME_PARAMS {
        uint32_t dwDevBlocks = 0;
        uint32_t dwImgBlocks = 0;
        uint32_t dwPagesPerBlk = 0;
        uint32_t dwMaxBadBlks = 0;
        uint32_t dwMainWords = 0;
        uint32_t dwSpareWords = 0;
        FlashProgAPI* pFlashAPI = nullptr;
        uint8_t ucBusWidth = 8;  // data width in bits
        uint32_t dwDevStartAddr = 0;
        uint32_t dwImgStartAddr = 0;
        uint32_t dwDevEndAddr = 0;
        uint32_t dwImgEndAddr = 0;
        uint32_t dwMaxAvailSize = 0;
    };

    // One entry of a socket's bad-block list.
    struct BadBlkTable {
        uint32_t dwBadBlk;
        uint32_t dwReplaceBlk;
    };

    // Out-value of PageDataGet.
    enum DATA_MODE_E : int {
        DATA_MODE_GANG = 0,  // data[0] is programmed on every socket; null = nothing
        DATA_MODE_SET = 1,   // data[s] per socket; a null data[s] leaves socket s out
    };

    // How the engine finds bad blocks at power-up.
    enum BB_QUERY_STYLE_E : int {
        BBMARK_DEFAULT = 0,    // factory marks (or the scheme's special mark table)
        BBMARK_PAGECHECK = 1,  // pages, expected values and masks named by the scheme
        BBMARK_TABLE = 2,      // table pages named and analysed by the scheme
    };

    // The questions a registry entry answers.
    enum BB_SUPPORT_QUERY_E : int {
        BBQ_NAME = 0,       // const char*: the display name
        BBQ_UNIQUE_ID = 1,  // the unique ID as an unsigned value in the pointer
        BBQ_FILE_NAME = 2,  // const char*: "..\" and the source file name
        BBQ_CONSTRUCT = 3,  // const BB_CONSTRUCT_FP*: where the construct function is kept
    };

    enum ALIGNED_BUF_E : int { ALIGNED_BUF_GET = 1 };

    using BB_QUERY_FP = bool (*)(BB_SUPPORT_QUERY_E question, void** answer);
    using BB_CONSTRUCT_FP = BadBlockMgr* (*)(const BB_SCHEME_PARAMS* params);

    // What a scheme file registers: see BB_REGISTER_SCHEME below.
    struct BBSchemeRecord {
        const char* name;
        uint32_t uniqueId;
        const char* fileName;
        BB_CONSTRUCT_FP construct;
    };

    static constexpr int kMaxSchemes = 256;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;  // map entry: nothing for this socket
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;  // bit-error allowance: no limit
    static constexpr const char* kFile = "BadBlockMgr";
    // The setting that selects the scheme unless the engine names another.
    static constexpr const char m_spec_func_BB_type[100] = "Bad block handling type";

    BadBlockMgr(uint32_t dwDevBlocks, uint32_t dwImgBlocks, uint32_t dwPagesPerBlk,
                uint32_t dwMaxBadBlks, uint32_t dwMainWords, uint32_t dwSpareWords,
                FlashProgAPI* pFlashAPI, uint8_t ucBusWidth, uint32_t dwDevStartAddr,
                uint32_t dwImgStartAddr, uint32_t dwDevEndAddr, uint32_t dwImgEndAddr,
                uint32_t dwMaxAvailSize, uint32_t bbmarkOffset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // ---- Virtual operations, in slot order (0..42) ----
    /* 0*/ virtual int Initialize();
    /* 1*/ virtual void BlockNumTranslate(uint32_t blk, uint32_t* phys) = 0;
    /* 2*/ virtual uint32_t NumBlocksProgGet() = 0;
    /* 3*/ virtual uint32_t NumBlocksReadGet() = 0;
    /* 4*/ virtual uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page);
    /* 5*/ virtual uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page);
    /* 6*/ virtual void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode,
                                    unsigned char** data, ImagePageInfo& win);
    /* 7*/ virtual void PageDataGetRead(uint32_t blk, uint32_t page, unsigned char*& data,
                                        ImagePageInfo& win);
    /* 8*/ virtual int ReportBadBlock(uint16_t socketMask, uint32_t blk);
    /* 9*/ virtual int ReportBackBadBlock(unsigned char* table);
    /*10*/ virtual void NewDevicesNotify();
    /*11*/ virtual bool BadBlocksReadNotify();
    /*12*/ virtual void NewImageDataNotify();
    /*13*/ virtual uint32_t GetBadBlockMarkOffset();
    /*14*/ virtual void PostBadBlockInfo();
    /*15*/ virtual int GetBlocksToMarkBad(uint32_t* counts, uint32_t** lists,
                                          unsigned char* markPage, uint32_t* markPageCount);
    /*16*/ virtual void CleanUpGetBlocksToMarkBad(uint32_t* counts, uint32_t** lists);
    /*17*/ virtual int FillBadBlocksWithZeros();
    /*18*/ virtual int EraseBadBlockBeforeFillWithZeros();
    /*19*/ virtual int HasSpecialBBmark();
    /*20*/ virtual const uint16_t* GetSpecialBBmark();
    /*21*/ virtual uint32_t GetNumBlocksPreProg();
    /*22*/ virtual uint32_t GetPreProgBlock(uint32_t n, uint32_t* phys);
    /*23*/ virtual void BlockNumTranslate_Skip(uint32_t blk, uint32_t* phys, uint32_t start);
    /*24*/ virtual void BBMgr_SwapEndian(unsigned char* src, uint32_t bytes, unsigned char* dst,
                                         uint8_t width);
    /*25*/ virtual int BBMDisturbBlankCheck();
    /*26*/ virtual void BBTable_Flexmemcpy(unsigned char* dst, const uint16_t* src, uint32_t words,
                                           uint8_t width);
    /*27*/ virtual BB_QUERY_STYLE_E BB_QueryStyle();
    /*28*/ virtual int BB_InitialHandleBBMark();
    /*29*/ virtual int BB_MarkQueryPage(int idx, int blk, int& page, uint16_t* expected,
                                        uint16_t* mask);
    /*30*/ virtual uint16_t BB_MarkAnalyzePageResult(int idx, int blk, uint16_t* result);
    /*31*/ virtual int BB_MarkGetNumPages(int blk);
    /*32*/ virtual int BB_TableQueryPage(int idx, int& blk, int& page);
    /*33*/ virtual int BB_TableAnalyzeResult(int idx, uint16_t** data);
    /*34*/ virtual int BB_TableGetNumPages();
    /*35*/ virtual bool BB_GetBadBlockInfo(unsigned char* table);
    /*36*/ virtual uint32_t GetPIValue(uint32_t index);
    /*37*/ virtual int QueryExpOnChipECCState(uint32_t blk);
    /*38*/ virtual int NeedBBMStyleErase();
    /*39*/ virtual uint32_t ErrorBitsAllowedPerPage(uint32_t blk);
    /*40*/ virtual uint32_t ErrorBitsAllowedPerSector(uint32_t blk);
    /*41*/ virtual uint32_t TotallyErrorBitsAllowedInBlock(uint32_t blk);
    /*42*/ virtual ~BadBlockMgr();

    // ---- Other operations ----
    // Checks the image size (job parameter 18) against the space the scheme offers;
    // 0 when it fits, else ERR_IMAGE_TOO_LARGE after the error report.
    int UserDataSizeCheck(uint32_t size);
    // Writes a text to the event log, cut into pieces of at most 85 characters that end
    // at the last comma of their window where there is one.
    void MgrLogMsg(const char* text, int length);
    // Formats (bounded) and writes through MgrLogMsg.
    void MgrLogPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Copies socket nDUT's listed bad blocks into the scratch list; *out points to it.
    int GetBadBlockTable(int nDUT, uint32_t** out);
    // A required setting: nonzero when present; else error 553 "Missing parameter: %s"
    // reported with the caller's line and file, and *value keeps its preset.
    int SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* file);
    // Presence probe of an optional setting: true with *value when the host has it; false
    // when it answers "missing" (*value keeps its preset). No report either way.
    bool SettingPresent(const char* name, uint32_t* value) const;
    // A list of settings named by `format` (one %u: the entry number) from `first` on,
    // read until the host answers one missing or maxEntries are read: take (index from 0,
    // value) for each present one. Answers the entries read.
    template <class Take>
    uint32_t SettingListRead(const char* format, uint32_t first, uint32_t maxEntries, Take take) const;
    // The host socket label of socket index n - 1.
    static constexpr uint32_t SocketNumChange(uint32_t n) { return 5 - n; }

    // Error report through the scheme's host (without one through ExcErrorMsg).
    void SchemeError(uint32_t code, uint16_t line, const char* file, const char* text) const;

    // Room of each bad-block list (m_blk_bad_max + 1 once Initialize has run).
    uint32_t ListEntries() const { return m_list_entries; }

    // ---- Arena placement ----
    // Memory from the LM_Phapi arena (8-byte aligned blocks); null, after the arena's
    // error 31, when it is full, and then no constructor runs.
    static void* operator new(std::size_t size, ALIGNED_BUF_E) noexcept;
    static void operator delete(void* p, ALIGNED_BUF_E) noexcept;
    // `delete scheme` is DeleteObj: the arena block is returned, never the heap's.
    static void operator delete(void* p) noexcept;
    // Runs the virtual destructor and returns the arena block (last in, first out).
    void DeleteObj();

    // ---- Registry and factory ----
    static int AddBBScheme(BB_QUERY_FP query);
    static int GetAllBBSchemes();
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params, const char* key);
    static bool GetBBSchemeCallBack(uint32_t id, BB_QUERY_FP* out);
    static bool BBSchemeGetName(BB_QUERY_FP query, const char** name);
    static bool BBSchemeContruct(BB_QUERY_FP query, const BB_SCHEME_PARAMS* params,
                                 BadBlockMgr** out);
    // The answer of a registered scheme file's query function (used by BB_REGISTER_SCHEME).
    static bool BBSchemeQueryAnswer(const BBSchemeRecord& rec, BB_SUPPORT_QUERY_E question,
                                    void** answer);
    static int BBSchemeCount();
    static BB_QUERY_FP BBSchemeAt(int index);  // registration order; null out of range
    // Drops the entries registered after the first count (tests that register their own
    // entries put the registry back with it).
    static void BBSchemeRegistryTruncate(int count);

    // ---- Members, in this order; scheme members follow them ----
    uint32_t m_dev_blocks;
    uint32_t m_img_blocks;
    uint32_t m_dev_start_addr;
    uint32_t m_img_start_addr;
    uint32_t m_max_avail_size;
    uint32_t m_dev_end_addr;
    uint32_t m_img_end_addr;
    uint32_t m_pages_per_block;
    uint32_t m_page_size;    // main-area words per page
    uint32_t m_mainarea_sz;  // the same
    uint32_t m_spare_sz;     // spare words per page
    uint32_t m_page_sz;      // main + spare words
    uint32_t m_mainarea_sz_bytes;
    uint32_t m_spare_sz_bytes;
    uint32_t m_dev_page_sz_bytes;
    uint32_t m_page_sz_bytes;
    uint32_t m_dev_word_size;  // bytes per device word
    uint32_t m_dev_bus_width;  // 8 or 16
    uint32_t m_prog_spare_area;
    uint32_t m_blk_bad_max;
    uint32_t m_needed_good_blk_start;
    uint32_t m_needed_good_blk_size;
    uint8_t m_bInitialized;
    FlashProgAPI* m_flashapi_p;
    BadBlkTable* m_BadBlkTable_p[MAX_SOCKET_NUM];
    uint32_t* m_BadBlkList_p;
    uint32_t m_usBadBlkFound[MAX_SOCKET_NUM];  // listed entries per socket
    uint32_t m_usBadBlkTotal[MAX_SOCKET_NUM];  // reported bad blocks per socket
    uint32_t m_bbmark_offset;
    uint32_t m_post_info_cnt;

protected:
    // Skip translation, the one definition every skipping scheme uses: per socket,
    // phys[s] starts at blk and moves past the socket's listed bad blocks in
    // [start, phys[s]] until no further entry falls in; a block below start maps to
    // itself. A result at or past m_dev_blocks is error 40 (no text) for each socket
    // of reportMask, with the given file and line; the value stays in phys[s].
    void SkipTranslate(uint32_t blk, uint32_t* phys, uint32_t start, uint32_t reportMask,
                       const char* file, uint16_t line);
    // The power-up checks of BadBlocksReadNotify: per socket, too many bad blocks (the
    // count is cut to m_blk_bad_max), block 0 bad (only when block0Fails; otherwise a
    // listed block 0 is passed over, even inside the required-good area) or a bad block
    // in the required-good area fails the socket. True when the host asked to stop.
    bool BadBlocksCheck(bool block0Fails);
    // Listed entries of socket s that may be read (never more than the list holds).
    uint32_t ListedCount(int s) const;
    // Whether socket s's list (its readable entries) holds block blk.
    bool Listed(int s, int64_t blk) const;
    // The replacement of the first entry of socket s's list for block blk; `otherwise`
    // when the list does not hold blk.
    uint32_t ReplacementOf(int s, uint32_t blk, uint32_t otherwise) const;

private:
    static bool SettingNameFormat(char* name, size_t room, const char* format, uint32_t number);
    void ListsFree();
    uint32_t m_list_entries;  // room of each list and of the scratch list
};

template <class Take>
uint32_t BadBlockMgr::SettingListRead(const char* format, uint32_t first, uint32_t maxEntries, Take take) const {
    uint32_t n = 0;
    for (; n < maxEntries; ++n) {
        char name[128];
        if (!SettingNameFormat(name, sizeof name, format, first + n)) break;
        uint32_t value = 0;
        if (!SettingPresent(name, &value)) break;
        take(n, value);
    }
    return n;
}

// Builds a scheme of class T in the arena from the thirteen words and the scheme's
// bad-block-mark offset; null when the arena is full (error 31 already reported).
// Every scheme's Construct is `return PlaceScheme<MyScheme>(params, markOffset);`.
template <class T>
BadBlockMgr* PlaceScheme(const BadBlockMgr::BB_SCHEME_PARAMS* p, uint32_t markOffset) {
    static_assert(alignof(T) <= LM_Phapi::kArenaAlign, "arena blocks are not aligned for T");
    if (p == nullptr) return nullptr;
    return new (BadBlockMgr::ALIGNED_BUF_GET)
        T(p->dwDevBlocks, p->dwImgBlocks, p->dwPagesPerBlk, p->dwMaxBadBlks, p->dwMainWords,
          p->dwSpareWords, p->pFlashAPI, p->ucBusWidth, p->dwDevStartAddr, p->dwImgStartAddr,
          p->dwDevEndAddr, p->dwImgEndAddr, p->dwMaxAvailSize, markOffset);
}

// The fourteen constructor parameters of a scheme and their forwarding, so that a scheme
// constructor reads `MyScheme(BB_SCHEME_CTOR_PARAMS) : Base(BB_SCHEME_CTOR_ARGS) {}`.
#define BB_SCHEME_CTOR_PARAMS                                                                 \
    uint32_t dwDevBlocks, uint32_t dwImgBlocks, uint32_t dwPagesPerBlk, uint32_t dwMaxBadBlks,  \
        uint32_t dwMainWords, uint32_t dwSpareWords, FlashProgAPI *pFlashAPI,                 \
        uint8_t ucBusWidth, uint32_t dwDevStartAddr, uint32_t dwImgStartAddr,                 \
        uint32_t dwDevEndAddr, uint32_t dwImgEndAddr, uint32_t dwMaxAvailSize,                \
        uint32_t bbmarkOffset
#define BB_SCHEME_CTOR_ARGS                                                                   \
    dwDevBlocks, dwImgBlocks, dwPagesPerBlk, dwMaxBadBlks, dwMainWords, dwSpareWords,         \
        pFlashAPI, ucBusWidth, dwDevStartAddr, dwImgStartAddr, dwDevEndAddr, dwImgEndAddr,    \
        dwMaxAvailSize, bbmarkOffset

// Registers the scheme of a source file: once per scheme file, at namespace scope:
//   BB_REGISTER_SCHEME(BBMgr_Skip, "Skip Bad Blocks", 0x1, "..\\BBMgr_Skip")
// Class is the class whose static Construct builds the object (a registration-only file
// names the class it reuses). It defines the file's QueryBBScheme and the static
// registration; the product is an OBJECT library, so no registration is dropped.
#define BB_REGISTER_SCHEME(Class, name, id, file)                                             \
    namespace {                                                                               \
    constexpr BadBlockMgr::BBSchemeRecord BBSchemeRecordOfFile{(name), (id), (file),          \
                                                               &Class::Construct};            \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E question, void** answer) {             \
        return BadBlockMgr::BBSchemeQueryAnswer(BBSchemeRecordOfFile, question, answer);      \
    }                                                                                         \
    [[maybe_unused]] const int BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);            \
    }                                                                                         \
    static_assert(true, "")
