// Samsung Windows CE style: image blocks at their own numbers, each bad block replaced by
// the next unlisted block down from below the table block, the highest good block of the
// device. The table block holds the image's first page, then the replacement table (one
// 16-bit entry a device block after a count, over the pages' main words); every other
// block's pages move one image page down.
#include <cstdio>
#include <cstring>

#include "codecs/Hamming.h"
#include "include/ByteOrder.h"
#include "schemes/gbbm2/GbbmCore.h"

namespace {
constexpr const char* kFile = "BBMgr_SamMS";
constexpr uint32_t kFree = 0xFFFF;  // the entry of a good block
}  // namespace

class BBMgr_SamMS : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_SamMS>(params, 0); }
    explicit BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_SamMS() override {
        if (m_flashapi_p != nullptr) {
            for (unsigned char*& t : m_pBBFI) Free(t);
            Free(m_pFirstPage);
            Free(m_pExtraPage);
            Free(m_pErased);
        }
        zt_printf("BBMgr_SamMS: dtor\n");
    }

    int Initialize() override {
        // One entry a device word: a page of 8-bit words holds half the entries it is laid
        // out for.
        if (m_dev_word_size != 2) {
            SchemeError(ERR_ALG_SETUP, __LINE__, kFile, "BBFI table needs 16-bit device words");
            return 1;
        }
        m_PageBytes = m_page_sz_bytes;
        m_BBFISize = m_pages_per_block > 1 ? (m_pages_per_block - 1) * m_PageBytes : 0;
        // The count and the entries must fit the table block's pages after page 0.
        if (m_pages_per_block < 2 || m_page_size == 0 || m_blk_bad_max + 2 > m_dev_blocks ||
            uint64_t{m_dev_blocks} + 1 > uint64_t{m_pages_per_block - 1} * m_page_size) {
            SchemeError(ERR_ALG_SETUP, __LINE__, kFile, "BBFI table does not fit its block");
            return 1;
        }
        if (!Alloc(m_pFirstPage, m_PageBytes) || !Alloc(m_pExtraPage, m_PageBytes) || !Alloc(m_pErased, m_PageBytes))
            return 1;
        for (unsigned char*& t : m_pBBFI)
            if (!Alloc(t, m_BBFISize)) return 1;
        std::memset(m_pErased, 0xFF, m_PageBytes);
        if (!gbbm::ImageFetch(m_flashapi_p, 0, m_pFirstPage, m_PageBytes)) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return 1;
        }
        const int rc = BadBlockMgr::Initialize();
        // The table block belongs to the job and to its erase.
        if (m_flashapi_p != nullptr) {
            m_flashapi_p->SectorSelectSet(1, TableLogical(), 1);
            m_flashapi_p->SectorSelectSet(0, TableLogical(), 1);
            m_flashapi_p->SectorSelectApply();
        }
        return rc;
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (!TableBuild(s)) stop = true;
        return stop;
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (phys == nullptr) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        if (blk >= NumBlocksProgGet()) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (blk == TableLogical()) {
                phys[s] = m_TableBlk[s];
                continue;
            }
            const uint16_t e = m_pBBFI[s] != nullptr ? LoadLE16(Entry(m_pBBFI[s], blk)) : kFree;
            phys[s] = e == kFree ? blk : e;
        }
    }

    // Every block but the reserve at the device top; the last is the table's.
    uint32_t NumBlocksProgGet() override { return Blocks(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        mode = DATA_MODE_GANG;
        if (data == nullptr) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        if (blk >= NumBlocksProgGet() || page >= m_pages_per_block || m_pErased == nullptr) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return;
        }
        if (blk == TableLogical()) {
            mode = DATA_MODE_SET;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = page == 0 ? m_pFirstPage : m_pBBFI[s] + uint64_t{page - 1} * m_PageBytes;
            return;
        }
        // Device page p holds image page p + 1 of the block; pages past the image are erased.
        const uint64_t index = uint64_t{blk} * m_pages_per_block + page + 1;
        if (index >= uint64_t{m_img_blocks} * m_pages_per_block) {
            data[0] = m_pErased;
            return;
        }
        unsigned char* p = gbbm::WindowPage(win, index * m_PageBytes, m_PageBytes);
        if (p == nullptr) {
            if (!gbbm::ImageFetch(m_flashapi_p, index * m_PageBytes, m_pExtraPage, m_PageBytes)) {
                SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
                return;
            }
            p = m_pExtraPage;
        }
        data[0] = p;
    }

    void PageDataGetRead(uint32_t blk, uint32_t page, unsigned char*& data, ImagePageInfo& win) override {
        data = nullptr;
        if (blk >= NumBlocksProgGet() || page >= m_pages_per_block || blk == TableLogical()) return;
        // The read lands where the page came from; pages past the image are passed over.
        const uint64_t index = uint64_t{blk} * m_pages_per_block + page + 1;
        if (index >= uint64_t{m_img_blocks} * m_pages_per_block) return;
        data = gbbm::WindowPage(win, index * m_PageBytes, m_PageBytes);
    }

private:
    uint32_t Blocks() const { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }
    uint32_t TableLogical() const { return Blocks() - 1; }

    // The run's word 1 + blk: main words of each page, the spare words passed over.
    unsigned char* Entry(unsigned char* table, uint32_t blk) const {
        const uint64_t word = uint64_t{blk} + 1;
        const uint64_t at = word + word / m_page_size * m_spare_sz;
        return table + 2 * at;
    }

    bool Listed(int s, uint32_t blk) const {
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j)
            if (m_BadBlkTable_p[s][j].dwBadBlk == blk) return true;
        return false;
    }

    // Socket s's table block, entries and count; false when the host answered a failure
    // report with 0.
    bool TableBuild(int s) {
        unsigned char* table = m_pBBFI[s];
        m_TableBlk[s] = kNoBlock;
        if (table == nullptr) return true;
        std::memset(table, 0xFF, m_BBFISize);
        uint32_t used = 0;
        uint32_t t = m_dev_blocks - 1;
        while (Listed(s, t) && t > m_dev_blocks - 2 - m_blk_bad_max) {
            ++used;
            --t;
        }
        m_TableBlk[s] = t;
        if (used >= m_blk_bad_max) return Fail(s);
        uint32_t next = (t - 1) & 0xFFFF;
        for (uint32_t l = 0; l < m_dev_blocks; ++l) {
            uint32_t e = kFree;
            if (Listed(s, l)) {
                ++used;
                while (Listed(s, next) && used <= m_blk_bad_max) {
                    next = (next - 1) & 0xFFFF;
                    ++used;
                }
                e = next;
                next = (next - 1) & 0xFFFF;
            }
            StoreLE16(Entry(table, l), static_cast<uint16_t>(e));
        }
        StoreLE16(table, static_cast<uint16_t>(used));
        // Full pages (count and entries over all their main words) take the first image
        // page's spare with the code of their first 512 bytes, once the count is in.
        const uint64_t fullPages = (uint64_t{m_dev_blocks} + 1) / m_page_size;
        for (uint64_t p = 0; p < fullPages; ++p) {
            unsigned char* page = table + p * m_PageBytes;
            std::memcpy(page + m_mainarea_sz_bytes, m_pFirstPage + m_mainarea_sz_bytes, m_spare_sz_bytes);
            make_ecc_512(page);
            const std::array<unsigned char, 3> e = EccGenResult();
            if (m_spare_sz_bytes >= 11) std::memcpy(page + m_mainarea_sz_bytes + 8, e.data(), e.size());
        }
        if (used >= m_blk_bad_max) return Fail(s);
        return true;
    }

    bool Fail(int s) {
        char line[64];
        std::snprintf(line, sizeof line, "Number of bad blocks exceeds maximum on dut%d",
                      static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
        MgrLogMsg(line, static_cast<int>(std::strlen(line)));
        return m_flashapi_p == nullptr ||
               m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) != 0;
    }

    bool Alloc(unsigned char*& p, uint32_t bytes) {
        if (p == nullptr && m_flashapi_p != nullptr) p = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(bytes));
        if (p == nullptr) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
            return false;
        }
        return true;
    }
    void Free(unsigned char*& p) {
        if (p != nullptr) m_flashapi_p->BufferFree(p);
        p = nullptr;
    }

    uint32_t m_TableBlk[MAX_SOCKET_NUM] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock};
    unsigned char* m_pBBFI[MAX_SOCKET_NUM] = {};
    unsigned char* m_pFirstPage = nullptr;
    unsigned char* m_pExtraPage = nullptr;
    unsigned char* m_pErased = nullptr;
    uint32_t m_BBFISize = 0;
    uint32_t m_PageBytes = 0;
};

BB_REGISTER_SCHEME(BBMgr_SamMS, "Samsung Windows CE style", 0x10, "..\\BBMgr_SamMS");
