// The scheme base class: geometry, bad-block lists, common settings, default answers,
// linear image paging, skip translation and arena placement.
#include "bbm/BadBlockMgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "phapi/ArenaNew.h"

namespace {

constexpr size_t kEventLineMax = 85;

// Host socket label of socket index i.
uint32_t SktLabel(int i) { return BadBlockMgr::SocketNumChange(static_cast<uint32_t>(i) + 1); }

}  // namespace

BadBlockMgr::BadBlockMgr(uint32_t dwDevBlocks, uint32_t dwImgBlocks, uint32_t dwPagesPerBlk,
                         uint32_t dwMaxBadBlks, uint32_t dwMainWords, uint32_t dwSpareWords,
                         FlashProgAPI* pFlashAPI, uint8_t ucBusWidth, uint32_t dwDevStartAddr,
                         uint32_t dwImgStartAddr, uint32_t dwDevEndAddr, uint32_t dwImgEndAddr,
                         uint32_t dwMaxAvailSize, uint32_t bbmarkOffset)
    : m_dev_blocks(dwDevBlocks),
      m_img_blocks(dwImgBlocks),
      m_dev_start_addr(dwDevStartAddr),
      m_img_start_addr(dwImgStartAddr),
      m_max_avail_size(dwMaxAvailSize),
      m_dev_end_addr(dwDevEndAddr),
      m_img_end_addr(dwImgEndAddr),
      m_pages_per_block(dwPagesPerBlk),
      m_page_size(dwMainWords),
      m_mainarea_sz(dwMainWords),
      m_spare_sz(dwSpareWords),
      m_page_sz(dwMainWords + dwSpareWords),
      m_mainarea_sz_bytes(static_cast<uint32_t>(uint64_t{dwMainWords} * ucBusWidth / 8)),
      m_spare_sz_bytes(static_cast<uint32_t>(uint64_t{dwSpareWords} * ucBusWidth / 8)),
      m_dev_page_sz_bytes(
          static_cast<uint32_t>((uint64_t{dwMainWords} + dwSpareWords) * ucBusWidth / 8)),
      m_page_sz_bytes(m_dev_page_sz_bytes),
      m_dev_word_size(ucBusWidth / 8u),
      m_dev_bus_width(ucBusWidth),
      m_prog_spare_area(0),
      m_blk_bad_max(dwMaxBadBlks),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_bInitialized(0),
      m_flashapi_p(pFlashAPI),
      m_BadBlkTable_p{nullptr, nullptr, nullptr, nullptr},
      m_BadBlkList_p(nullptr),
      m_usBadBlkFound{0, 0, 0, 0},
      m_usBadBlkTotal{0, 0, 0, 0},
      m_bbmark_offset(bbmarkOffset),
      m_post_info_cnt(0),
      m_list_entries(0) {}

BadBlockMgr::~BadBlockMgr() {
    zt_printf("BadBlockMgr: dtor\n");
    ListsFree();
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

void BadBlockMgr::SchemeError(uint32_t code, uint16_t line, const char* file,
                              const char* text) const {
    ExcErrorMsgVia(m_flashapi_p, code, line, file, text);
}

void BadBlockMgr::ListsFree() {
    if (m_flashapi_p != nullptr) {
        for (auto& list : m_BadBlkTable_p)
            if (list != nullptr) m_flashapi_p->BufferFree(list);
        if (m_BadBlkList_p != nullptr) m_flashapi_p->BufferFree(m_BadBlkList_p);
    }
    for (auto& list : m_BadBlkTable_p) list = nullptr;
    m_BadBlkList_p = nullptr;
    m_list_entries = 0;
}

uint32_t BadBlockMgr::ListedCount(int s) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || m_BadBlkTable_p[s] == nullptr) return 0;
    return m_usBadBlkFound[s] < m_list_entries ? m_usBadBlkFound[s] : m_list_entries;
}

bool BadBlockMgr::Listed(int s, int64_t blk) const {
    const uint32_t n = ListedCount(s);
    for (uint32_t j = 0; j < n; ++j)
        if (m_BadBlkTable_p[s][j].dwBadBlk == blk) return true;
    return false;
}

uint32_t BadBlockMgr::ReplacementOf(int s, uint32_t blk, uint32_t otherwise) const {
    const uint32_t n = ListedCount(s);
    for (uint32_t j = 0; j < n; ++j)
        if (m_BadBlkTable_p[s][j].dwBadBlk == blk) return m_BadBlkTable_p[s][j].dwReplaceBlk;
    return otherwise;
}

// ---- Slot 0 ----

int BadBlockMgr::Initialize() {
    int rc = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->SFValueGet("Required good block area: Start block", &start);
        m_flashapi_p->SFValueGet("Required good block area: Number of blocks", &size);
    }
    m_needed_good_blk_start = start;
    m_needed_good_blk_size = size;
    if (uint64_t{start} + size > m_dev_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
        rc = static_cast<int>(ERR_ALG_RUNTIME);
    }

    m_prog_spare_area = 1;

    uint32_t spare = 0;
    if (m_flashapi_p != nullptr && m_flashapi_p->SFValueGet("Spare area", &spare) != 0) {
        static const char* const kSpareNames[] = {"unused",    "enabled",          "ecc",
                                                  "ecc linux", "update ecc field", "ecc imx31"};
        const char* option = spare < 6 ? kSpareNames[spare] : "unkonw option";
        MgrLogPrintf("Spare Area settings = %s", option);
        zt_printf("Please note spare area will normally programmed even set as DISABLED unless "
                  "BBM has other handling\n");
    }
    zt_printf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // The lists hold m_blk_bad_max + 1 entries; a limit beyond the device (a bad setting)
    // needs no more room than one entry per device block.
    ListsFree();
    const uint64_t limit = m_blk_bad_max < m_dev_blocks ? m_blk_bad_max : m_dev_blocks;
    const uint64_t entries = limit + 1;
    const uint64_t tableBytes = entries * sizeof(BadBlkTable);
    const uint64_t listBytes = entries * sizeof(uint32_t);
    bool allocated = m_flashapi_p != nullptr && tableBytes <= 0xFFFFFFFFu;
    if (allocated) {
        for (auto& list : m_BadBlkTable_p) {
            list = static_cast<BadBlkTable*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(tableBytes)));
            if (list == nullptr) allocated = false;
        }
        m_BadBlkList_p = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(listBytes)));
        if (m_BadBlkList_p == nullptr) allocated = false;
    }
    if (allocated) {
        m_list_entries = static_cast<uint32_t>(entries);
        for (auto& list : m_BadBlkTable_p) std::memset(list, 0, static_cast<size_t>(tableBytes));
        std::memset(m_BadBlkList_p, 0, static_cast<size_t>(listBytes));
    } else {
        ListsFree();
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block lists.");
        rc = static_cast<int>(ERR_ALG_RUNTIME);
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_usBadBlkFound[s] = m_usBadBlkTotal[s] = 0;

    m_post_info_cnt = 0;
    m_bInitialized = 1;
    LM_Phapi::Ready();
    LM_Phapi::m_BBMgr_p = this;
    return rc;
}

// ---- Page geometry and linear image paging ----

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t, uint32_t) {
    return m_page_size + (m_prog_spare_area != 0 ? m_spare_sz : 0);
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t blk, uint32_t page) {
    return NumWordsProgPerPageGet(blk, page);
}

void BadBlockMgr::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode,
                              unsigned char** data, ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    if (data == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: data != NULL");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;

    const uint64_t pageIndex = uint64_t{blk} * m_pages_per_block + page;
    const uint64_t imagePages = uint64_t{m_img_blocks} * m_pages_per_block;
    const bool blockOutside = blk >= NumBlocksProgGet() && blk >= NumBlocksReadGet();
    // Page numbers run 0 .. pages per block - 1; page m_pages_per_block would be the
    // next block's page 0.
    if (pageIndex >= imagePages || blockOutside || page >= m_pages_per_block) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        return;
    }
    // The page must lie wholly inside the window [beg_data_p, end_data_p].
    const uint64_t pageOffset = pageIndex * m_page_sz_bytes;
    const uint64_t winOffset = win.offset_lo;
    const uintptr_t beg = reinterpret_cast<uintptr_t>(win.beg_data_p);
    const uintptr_t end = reinterpret_cast<uintptr_t>(win.end_data_p);
    const bool haveWindow = win.beg_data_p != nullptr && win.end_data_p != nullptr && end >= beg;
    const uint64_t winBytes = haveWindow ? uint64_t{end - beg} + 1 : 0;
    if (!haveWindow || pageOffset < winOffset || m_page_sz_bytes == 0 ||
        pageOffset - winOffset > winBytes || m_page_sz_bytes > winBytes - (pageOffset - winOffset)) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        return;
    }
    unsigned char* p = win.beg_data_p + static_cast<size_t>(pageOffset - winOffset);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
}

void BadBlockMgr::PageDataGetRead(uint32_t blk, uint32_t page, unsigned char*& data,
                                  ImagePageInfo& win) {
    DATA_MODE_E mode = DATA_MODE_GANG;
    unsigned char* pages[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(blk, page, mode, pages, win);
    data = pages[0];
}

// ---- Bad-block lists ----

int BadBlockMgr::ReportBadBlock(uint16_t socketMask, uint32_t blk) {
    if (m_bInitialized == 0) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "not intialized");
        return 0;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((socketMask & (1u << s)) == 0) continue;
        if (m_BadBlkTable_p[s] != nullptr && m_usBadBlkFound[s] < m_list_entries) {
            m_BadBlkTable_p[s][m_usBadBlkFound[s]].dwBadBlk = blk;
            m_BadBlkTable_p[s][m_usBadBlkFound[s]].dwReplaceBlk = 0;
            ++m_usBadBlkFound[s];
        }
        if (m_usBadBlkTotal[s] != 0xFFFFFFFFu) ++m_usBadBlkTotal[s];
    }
    return 0;
}

int BadBlockMgr::ReportBackBadBlock(unsigned char*) { return 0; }

void BadBlockMgr::NewDevicesNotify() {
    if (m_bInitialized == 0) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "not intialized");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_BadBlkTable_p[s] != nullptr)
            std::memset(m_BadBlkTable_p[s], 0, size_t{m_list_entries} * sizeof(BadBlkTable));
        m_usBadBlkFound[s] = 0;
        m_usBadBlkTotal[s] = 0;
    }
}

bool BadBlockMgr::BadBlocksReadNotify() { return BadBlocksCheck(true); }

bool BadBlockMgr::BadBlocksCheck(bool block0Fails) {
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        char msg[96];
        msg[0] = '\0';
        if (m_usBadBlkFound[s] > m_blk_bad_max) {
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks",
                          static_cast<int>(SktLabel(s)), static_cast<int>(m_usBadBlkFound[s] + 1));
            m_usBadBlkFound[s] = m_blk_bad_max;
        } else {
            const uint32_t n = ListedCount(s);
            bool block0 = false;
            bool inRequired = false;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                if (b == 0 && !block0Fails) continue;
                if (b == 0) block0 = true;
                if (b >= m_needed_good_blk_start && b - m_needed_good_blk_start < m_needed_good_blk_size)
                    inRequired = true;
            }
            if (block0)
                std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%d", static_cast<int>(SktLabel(s)));
            else if (inRequired)
                std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d",
                              static_cast<int>(SktLabel(s)));
        }
        if (msg[0] == '\0' || m_flashapi_p == nullptr) continue;
        MgrLogMsg(msg, static_cast<int>(std::strlen(msg)));
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s),
                                           0, 1) == 0)
            stop = true;
    }
    return stop;
}

void BadBlockMgr::NewImageDataNotify() {}

uint32_t BadBlockMgr::GetBadBlockMarkOffset() { return m_bbmark_offset; }

void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_info_cnt;
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        char part[64];
        std::snprintf(part, sizeof part, "Skt%d bad blocks= ", static_cast<int>(SktLabel(s)));
        std::string line = part;
        if ((active & (1u << s)) != 0) {
            std::snprintf(part, sizeof part, "<%2d>", static_cast<int>(m_usBadBlkTotal[s]));
            line += part;
            if (m_usBadBlkFound[s] < m_usBadBlkTotal[s]) {
                std::snprintf(part, sizeof part, " found(only %2d listed)",
                              static_cast<int>(m_usBadBlkFound[s]));
                line += part;
            }
        } else {
            line += "<disabled> ";
        }
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j) {
            std::snprintf(part, sizeof part, " %d,", static_cast<int>(m_BadBlkTable_p[s][j].dwBadBlk));
            line += part;
        }
        MgrLogMsg(line.c_str(), static_cast<int>(line.size()));
    }
}

// ---- Defaults of the engine's questions ----

int BadBlockMgr::GetBlocksToMarkBad(uint32_t*, uint32_t**, unsigned char*, uint32_t*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(uint32_t*, uint32_t**) {}
int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
int BadBlockMgr::HasSpecialBBmark() { return 0; }
const uint16_t* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
uint32_t BadBlockMgr::GetNumBlocksPreProg() { return 0; }
uint32_t BadBlockMgr::GetPreProgBlock(uint32_t, uint32_t*) { return kNoBlock; }
int BadBlockMgr::BBMDisturbBlankCheck() { return 0; }
BadBlockMgr::BB_QUERY_STYLE_E BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, uint16_t*, uint16_t*) { return 0; }
uint16_t BadBlockMgr::BB_MarkAnalyzePageResult(int, int, uint16_t*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
int BadBlockMgr::BB_TableAnalyzeResult(int, uint16_t**) { return 0; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
bool BadBlockMgr::BB_GetBadBlockInfo(unsigned char*) { return false; }
uint32_t BadBlockMgr::GetPIValue(uint32_t) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(uint32_t) { return 0; }
int BadBlockMgr::NeedBBMStyleErase() { return 0; }
uint32_t BadBlockMgr::ErrorBitsAllowedPerPage(uint32_t) { return kNoLimit; }
uint32_t BadBlockMgr::ErrorBitsAllowedPerSector(uint32_t blk) { return ErrorBitsAllowedPerPage(blk); }
uint32_t BadBlockMgr::TotallyErrorBitsAllowedInBlock(uint32_t) { return kNoLimit; }

// ---- Skip translation ----

void BadBlockMgr::SkipTranslate(uint32_t blk, uint32_t* phys, uint32_t start, uint32_t reportMask,
                                const char* file, uint16_t line) {
    if (phys == nullptr) {
        SchemeError(ERR_ASSERT, line, file, "assert failed: phys != NULL");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = ListedCount(s);
        // 64-bit positions: the ranges [lo, p] never wrap, each pass covers new ground,
        // so the walk ends after at most n + 1 passes.
        uint64_t p = blk;
        uint64_t lo = start;
        for (;;) {
            uint64_t c = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint64_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                if (b >= lo && b <= p) ++c;
            }
            lo = p + 1;
            p += c;
            if (c == 0) break;
        }
        phys[s] = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] >= m_dev_blocks && (reportMask & (1u << s)) != 0)
            SchemeError(ERR_OUT_OF_BLOCKS, line, file, nullptr);
}

void BadBlockMgr::BlockNumTranslate_Skip(uint32_t blk, uint32_t* phys, uint32_t start) {
    // Only active sockets report a block beyond the device; the mask is read only when
    // some socket needs it.
    SkipTranslate(blk, phys, start, 0, kFile, __LINE__);
    if (phys == nullptr) return;
    bool beyond = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) beyond = beyond || phys[s] >= m_dev_blocks;
    if (!beyond) return;
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] >= m_dev_blocks && (active & (1u << s)) != 0)
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
}

// ---- Byte-order helpers ----

void BadBlockMgr::BBMgr_SwapEndian(unsigned char* src, uint32_t bytes, unsigned char* dst,
                                   uint8_t width) {
    if (width == 0) width = static_cast<uint8_t>(8 * m_dev_word_size);
    if (bytes == 0) bytes = m_page_sz_bytes;
    if (width != 8 && width != 16 && width != 32) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "wrong parameters 1");
        return;
    }
    if (src == nullptr) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "wrong parameters A");
        return;
    }
    const uint32_t unit = width / 8u;
    if (bytes % unit != 0) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "wrong parameters 2");
        return;
    }
    if (dst == nullptr) dst = src;
    if (unit == 1) {
        if (dst != src) std::memmove(dst, src, bytes);
        return;
    }
    for (uint32_t i = 0; i < bytes; i += unit) {
        unsigned char u[4];
        for (uint32_t k = 0; k < unit; ++k) u[k] = src[i + k];
        for (uint32_t k = 0; k < unit; ++k) dst[i + k] = u[unit - 1 - k];
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(unsigned char* dst, const uint16_t* src, uint32_t words,
                                     uint8_t width) {
    if (width == 0) width = static_cast<uint8_t>(8 * m_dev_word_size);
    if (words == 0) words = m_page_size + m_spare_sz;
    if (dst == nullptr || src == nullptr || (width != 8 && width != 16)) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "BBTable_Flexmemcpy Error");
        return;
    }
    if (width == 8) {
        for (uint32_t i = 0; i < words; ++i) dst[i] = static_cast<unsigned char>(src[i] & 0xFFu);
    } else {
        // The 16-bit units as the target keeps them in memory: high byte first.
        for (uint32_t i = 0; i < words; ++i) {
            dst[2 * i] = static_cast<unsigned char>(src[i] >> 8);
            dst[2 * i + 1] = static_cast<unsigned char>(src[i]);
        }
    }
}

// ---- Other operations ----

int BadBlockMgr::UserDataSizeCheck(uint32_t size) {
    uint64_t image = 0;
    if (m_flashapi_p != nullptr) {
        const char* text = m_flashapi_p->JobParamGet(18);
        if (text != nullptr) image = std::strtoull(text, nullptr, 10);
    }
    if (image > 0xFFFFFFFFu) image = 0xFFFFFFFFu;
    const uint32_t imageSize = static_cast<uint32_t>(image);

    const char* msg = nullptr;
    uint32_t provided = 0;
    uint32_t maximum = 0;
    const uint32_t devWindow = m_dev_end_addr >= m_dev_start_addr ? m_dev_end_addr - m_dev_start_addr : 0;
    const uint32_t imgWindow = m_img_end_addr >= m_img_start_addr ? m_img_end_addr - m_img_start_addr : 0;
    if (m_max_avail_size == 0) {
        if (imageSize > size) {
            msg = "User data image size exceeds maximum available size";
            provided = imageSize;
            maximum = size;
        }
    } else if (imageSize > m_max_avail_size) {
        msg = "Whole user data image size exceeds whole maximum available size on the devic";
        provided = imageSize;
        maximum = m_max_avail_size;
    } else if (imgWindow > devWindow) {
        msg = "User data image size for the Die exceeds maximum available size on the Die";
        provided = imgWindow;
        maximum = devWindow;
    } else if (size < devWindow) {
        msg = "User data image size exceeds maximum available size on the Die for the "
              "requirement of the BadBlockScheme";
        provided = devWindow;
        maximum = size;
    }
    if (msg == nullptr) return 0;
    char text[256];
    std::snprintf(text, sizeof text, "%s (%d bytes provided, %d bytes max)", msg,
                  static_cast<int>(provided), static_cast<int>(maximum));
    SchemeError(ERR_IMAGE_TOO_LARGE, __LINE__, kFile, text);
    return static_cast<int>(ERR_IMAGE_TOO_LARGE);
}

void BadBlockMgr::MgrLogMsg(const char* text, int length) {
    if (text == nullptr || length <= 0 || m_flashapi_p == nullptr) return;
    const void* end = std::memchr(text, '\0', static_cast<size_t>(length));
    size_t rest = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text)
                                 : static_cast<size_t>(length);
    const char* p = text;
    char piece[kEventLineMax + 1];
    while (rest > 0) {
        size_t cut = rest;
        if (rest > kEventLineMax) {
            cut = kEventLineMax;
            for (size_t k = kEventLineMax; k > 0; --k) {
                if (p[k - 1] == ',') {
                    cut = k;
                    break;
                }
            }
        }
        std::memcpy(piece, p, cut);
        piece[cut] = '\0';
        m_flashapi_p->EventLogWrite(piece);
        p += cut;
        rest -= cut;
    }
}

void BadBlockMgr::MgrLogPrintf(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) return;
    MgrLogMsg(text, static_cast<int>(std::strlen(text)));
}

int BadBlockMgr::GetBadBlockTable(int nDUT, uint32_t** out) {
    if (out == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: pBBTable != NULL");
        return 0;
    }
    if (nDUT < 0) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
        *out = nullptr;
        return 0;
    }
    if (nDUT >= MAX_SOCKET_NUM) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
        *out = nullptr;
        return 0;
    }
    *out = m_BadBlkList_p;
    if (m_BadBlkList_p == nullptr) return 0;
    const uint32_t n = ListedCount(nDUT);
    for (uint32_t j = 0; j < n; ++j) m_BadBlkList_p[j] = m_BadBlkTable_p[nDUT][j].dwBadBlk;
    return static_cast<int>(n);
}

int BadBlockMgr::SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line,
                                   const char* file) {
    uint32_t scratch = 0;
    uint32_t* target = value != nullptr ? value : &scratch;
    if (m_flashapi_p != nullptr && name != nullptr && m_flashapi_p->SFValueGet(name, target) != 0)
        return 1;
    std::string text = "Missing parameter: ";
    text += name != nullptr ? name : "";
    SchemeError(ERR_ALG_RUNTIME, line, file, text.c_str());
    return 0;
}

bool BadBlockMgr::SettingPresent(const char* name, uint32_t* value) const {
    if (m_flashapi_p == nullptr || name == nullptr || value == nullptr) return false;
    uint32_t got = *value;
    if (m_flashapi_p->SFValueGet(name, &got) == 0) return false;
    *value = got;
    return true;
}

bool BadBlockMgr::SettingNameFormat(char* name, size_t room, const char* format, uint32_t number) {
    if (format == nullptr) return false;
    const int n = std::snprintf(name, room, format, static_cast<unsigned>(number));
    // A name that does not fit would ask for a different setting: the list ends there.
    return n > 0 && static_cast<size_t>(n) < room;
}

// ---- Arena placement ----

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) noexcept {
    // The arena starts every block on an 8-byte boundary (LM_Phapi::kArenaAlign).
    if (size > 0xFFFFFFFFu) {
        ExcErrorMsg(ERR_NO_ARENA_SPACE, __LINE__, kFile, "unable to alloc object");
        return nullptr;
    }
    return theLM_Phapi.AlignedBufGet(static_cast<uint32_t>(size));
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) noexcept { theLM_Phapi.AlignedBufFree(p); }

void BadBlockMgr::operator delete(void* p) noexcept { theLM_Phapi.AlignedBufFree(p); }

void BadBlockMgr::DeleteObj() { ArenaDelete(this); }
