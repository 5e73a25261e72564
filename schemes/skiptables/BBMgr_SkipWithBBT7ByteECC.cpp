// BBMgr_SkipWithBBT7ByteECC: the plain skip layout from block 0 for 8-bit 2048 + 64 devices.
// Logical blocks 0 and 1 carry the target's boot pages from the image, into which each
// socket's physical places of logical blocks 1, 2 and 3 are written; page 0 of logical
// blocks 2 and 3 carries the socket's bad-block list (16-bit block numbers) and the place
// of the other table block. Changed pages get a new 7-byte BCH code of their first 520
// bytes. The tables of a programmed device are read back at every scan; programmed and
// fresh devices together are refused.
#include <algorithm>
#include <cstring>

#include "bbm/GoodBlocks.h"
#include "bbm/SocketPages.h"
#include "codecs/SkipTableBch.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

constexpr uint32_t kBootBlocks = 2;    // logical 0 and 1: the boot copies
constexpr uint32_t kFirstTable = 2;    // logical 2 and 3: the tables
constexpr uint32_t kPointerPages = 8;  // boot pages that carry the second copy's page number
constexpr uint32_t kCoded = 520;       // bytes under the code
constexpr uint32_t kCodeAt = 520;
constexpr uint32_t kMaxEntries = 256;  // 16-bit entries below byte 512
constexpr uint8_t kBootMark = 0xC9;    // byte 512 of a programmed device's boot page 0
constexpr uint32_t kReadPages = 5;     // boot page 0, then each socket's table page

class BBMgr_SkipWithBBT7ByteECC : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_SkipWithBBT7ByteECC";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_SkipWithBBT7ByteECC>(params, 0);
    }
    explicit BBMgr_SkipWithBBT7ByteECC(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_SkipWithBBT7ByteECC: dtor\n") {
        dbgprintf("BBMgr_SkipWithBBT7ByteECC: Ctor\n");
    }
    ~BBMgr_SkipWithBBT7ByteECC() override {
        m_pages.Free();
        m_readPages.Free();
        if (m_readBack != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m_readBack);
    }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        m_ready = false;
        if (m_dev_word_size != 1) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Current only support 8 bit device.");
            return rc;
        }
        if (m_page_size != 2048 || m_spare_sz != 64) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Current only support 2048+64 8bit.");
            return rc;
        }
        // Every listed block must fit below byte 512 of the table page.
        if (m_blk_bad_max > kMaxEntries) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Unexpected setting for BB: max allowed");
            return rc;
        }
        if (m_readBack == nullptr && m_flashapi_p != nullptr)
            m_readBack = static_cast<uint8_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks));
        if (m_readBack == nullptr) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
            return rc;
        }
        std::memset(m_readBack, 0, m_dev_blocks);
        if (!m_pages.Allocate(m_flashapi_p, m_dev_page_sz_bytes) ||
            !m_readPages.Allocate(m_flashapi_p, 2 * m_dev_page_sz_bytes)) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Malloc is not successful.\n");
            return rc;
        }
        m_pages.Fill(0xFF);
        m_readPages.Fill(0xFF);
        m_ready = true;
        return rc;
    }

    uint32_t NumBlocksProgGet() override {
        return std::min(m_img_blocks, m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0);
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        mode = DATA_MODE_GANG;
        if (!m_ready || data == nullptr || data[0] == nullptr) return;
        if (blk < kBootBlocks)
            BootPage(page, data);
        else if (blk < kFirstTable + 2 && page == 0)
            TablePage(blk, data);
        else
            return;
        mode = DATA_MODE_SET;
    }

    // ---- Read-back ----
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override {
        if (m_readBack != nullptr) std::memset(m_readBack, 0, m_dev_blocks);
        m_foundMask = 0;
        return 1;
    }
    int BB_TableGetNumPages() override { return static_cast<int>(kReadPages); }
    int BB_TableQueryPage(int idx, int& blk, int& page) override {
        if (idx < 0 || idx >= static_cast<int>(kReadPages)) return 0;
        blk = idx == 0 ? 0 : m_tableBlock[idx - 1];
        page = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override {
        if (idx < 0 || idx >= static_cast<int>(kReadPages) || data == nullptr || !m_ready) return 0;
        if (idx == 0) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                m_tableBlock[s] = kFirstTable;
                // The low byte of word 517: the low 8 bits of the first table block.
                if (data[s] != nullptr && (data[s][512] & 0xFFu) == kBootMark) m_tableBlock[s] = data[s][517] & 0xFFu;
            }
            return 1;
        }
        const int s = idx - 1;
        if (data[s] != nullptr) BBTable_Flexmemcpy(m_readPages.Page(s), data[s], m_page_size + m_spare_sz, 8);
        return idx == static_cast<int>(kReadPages) - 1 ? AnalyzeTables() : 1;
    }
    bool BB_GetBadBlockInfo(unsigned char* table) override {
        const uint32_t active = ActiveDUTMaskGet() & 0xFu;
        if (m_foundMask == 0 || m_readBack == nullptr) return false;
        if (m_foundMask == active) {
            if (table == nullptr) return false;
            std::memcpy(table, m_readBack, m_dev_blocks);
            return true;
        }
        const char* text = "Can not put new device and programmed device together!\n";
        MgrLogPrintf("%s", text);
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        return false;
    }

private:
    // Boot page `page` of logical block 0 or 1 for every socket.
    void BootPage(uint32_t page, unsigned char** data) {
        uint32_t second[MAX_SOCKET_NUM], t0[MAX_SOCKET_NUM], t1[MAX_SOCKET_NUM];
        SkipTranslate(1, second, 0, 0, kFile, __LINE__);
        SkipTranslate(kFirstTable, t0, 0, 0, kFile, __LINE__);
        SkipTranslate(kFirstTable + 1, t1, 0, 0, kFile, __LINE__);
        unsigned char* image = data[0];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* p = m_pages.Page(s);
            std::memcpy(p, image, m_dev_page_sz_bytes);
            if (page < kPointerPages) {
                const uint32_t first = second[s] * m_pages_per_block;
                p[514] = static_cast<uint8_t>(first);
                p[515] = static_cast<uint8_t>(first >> 8);
                p[516] = static_cast<uint8_t>(first >> 16);
            }
            p[517] = static_cast<uint8_t>(t0[s]);
            p[518] = static_cast<uint8_t>(t1[s]);
            data[s] = Coded(p, image, std::memcmp(p + 514, image + 514, 5) != 0);
        }
    }

    // Page 0 of table block blk (logical 2 or 3) for every socket.
    void TablePage(uint32_t blk, unsigned char** data) {
        uint32_t other[MAX_SOCKET_NUM];
        SkipTranslate(blk == kFirstTable ? kFirstTable + 1 : kFirstTable, other, 0, 0, kFile, __LINE__);
        unsigned char* image = data[0];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* p = m_pages.Page(s);
            std::memcpy(p, image, m_dev_page_sz_bytes);
            StoreLE16(p + 514, static_cast<uint16_t>(other[s]));
            uint32_t count = 0;
            const uint32_t* bad = SortedBadBlocks(*this, s, count);
            uint32_t entries = 0;
            for (uint32_t j = 0; j < count && entries < kMaxEntries; ++j) {
                if (bad[j] == 0 || bad[j] >= m_dev_blocks || (j > 0 && bad[j] == bad[j - 1])) continue;
                StoreLE16(p + 2 * entries++, static_cast<uint16_t>(bad[j]));
            }
            data[s] = Coded(p, image, entries != 0 || std::memcmp(p + 514, image + 514, 2) != 0);
        }
    }

    // The socket's page with a new code when it changed; else the image's page as it is.
    unsigned char* Coded(unsigned char* p, unsigned char* image, bool changed) {
        if (!changed) return image;
        ecc_caculator(p, kCoded, p + kCodeAt);
        return p;
    }

    int AnalyzeTables() {
        m_foundMask = 0;
        const uint32_t active = ActiveDUTMaskGet();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const unsigned char* p = m_readPages.Page(s);
            if ((active & (1u << s)) == 0 || p[512] != 0xBB || p[513] != 0xFF) continue;
            m_foundMask |= 1u << s;
            for (uint32_t e = 0; e < kMaxEntries; ++e) {
                const uint32_t v = LoadLE16(p + 2 * e);
                if (v == 0xFFFF || v >= m_dev_blocks) break;
                m_readBack[v] = static_cast<uint8_t>(m_readBack[v] | (1u << s));
            }
        }
        return 1;
    }

    SocketPages m_pages;      // per socket, the page handed out
    SocketPages m_readPages;  // per socket, its table page as read (bytes)
    uint8_t* m_readBack = nullptr;
    uint32_t m_tableBlock[MAX_SOCKET_NUM] = {kFirstTable, kFirstTable, kFirstTable, kFirstTable};
    uint32_t m_foundMask = 0;
    bool m_ready = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SkipWithBBT7ByteECC, "Skip BBT With 7ByteECC", 0x131, "..\\BBMgr_SkipWithBBT7ByteECC");
