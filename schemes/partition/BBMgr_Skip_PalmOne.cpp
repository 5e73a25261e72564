// BBMgr_Skip_PalmOne: the skip layout for PalmOne targets. Page 15 of logical block 0 is
// replaced, per socket, by a generated page listing the socket's bad blocks between two
// magic words, with a CRC32_M of its main area in the spare area. A socket with three
// bad blocks among blocks 0 to 3 is failed at power-up.
#include <cstring>

#include "bbm/SocketPages.h"
#include "codecs/Crc.h"
#include "include/ByteOrder.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_PalmOne : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_PalmOne";
    static constexpr uint32_t kListBlock = 0;
    static constexpr uint32_t kListPage = 15;
    static constexpr uint32_t kEarlyBlocks = 4;    // blocks 0 .. 3
    static constexpr uint32_t kEarlyBadMax = 2;    // more of them bad fails the socket
    static constexpr uint32_t kLargePage = 2048;   // main words of the large-page layout

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_PalmOne>(params, 0);
    }

    explicit BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_PalmOne: dtor\n") {}

    int Initialize() override {
        m_headMagic = 0xBAADFACEu;
        m_tailMagic = 0xCAFEDEAFu;
        // The mark is read at spare byte 0 of large pages, at 5 otherwise; the CRC keeps
        // clear of it.
        m_bbmark_offset = m_page_size == kLargePage ? 0 : 5;
        const int rc = BBMgr_Skip::Initialize();
        // Lists of 16-bit entries, as many as the base lists per socket.
        const uint32_t room = ListEntries();
        const bool pages = m_pages.Allocate(m_flashapi_p, m_page_sz_bytes);
        const bool lists = room != 0 && m_lists.Allocate(m_flashapi_p, room * 2u);
        if (!pages || !lists) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block list page.");
            return rc != 0 ? rc : static_cast<int>(ERR_ALG_RUNTIME);
        }
        m_pages.Fill(0xFF);
        m_lists.Fill(0xFF);
        for (auto& n : m_listed) n = 0;
        return rc;
    }

    bool BadBlocksReadNotify() override {
        const bool stop = BBMgr_Skip::BadBlocksReadNotify();
        const bool stopEarly = MapBlocks();
        return stop || stopEarly;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (blk != kListBlock || page != kListPage) {
            BBMgr_Skip::PageDataGet(blk, page, mode, data, win);
            return;
        }
        if (!m_pages.Ready() || data == nullptr) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block list page.");
            mode = DATA_MODE_SET;
            if (data != nullptr)
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) ListPageBuild(s);
        m_pages.HandOut(mode, data);
    }

private:
    // Records each socket's listed blocks (ascending, as the scan reports them) and fails
    // a socket with more than two bad blocks among blocks 0 to 3. True when the host
    // answered such a failure with 0.
    bool MapBlocks() {
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t n = ListedCount(s);
            unsigned char* list = m_lists.Page(s);
            if (list == nullptr) {
                m_listed[s] = 0;
                continue;
            }
            std::memset(list, 0xFF, m_lists.Bytes());
            uint32_t early = 0;
            bool reported = false;
            for (uint32_t k = 0, j = 0; k < m_dev_blocks && j < n; ++k) {
                if (m_BadBlkTable_p[s][j].dwBadBlk != k) continue;
                StoreLE16(list + 2 * j, static_cast<uint16_t>(k));
                ++j;
                if (k < kEarlyBlocks && ++early > kEarlyBadMax && !reported) {
                    reported = true;
                    MgrLogPrintf("Too many early bad blocks on Skt%d",
                                 static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
                    if (m_flashapi_p != nullptr &&
                        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s),
                                                       0, 1) == 0)
                        stop = true;
                }
            }
            m_listed[s] = n;
        }
        return stop;
    }

    // Socket s's list page: magic, count, entries, closing magic, 0xFF to the page end and
    // the CRC of the main area in the spare area. Nothing is written past the main area.
    void ListPageBuild(int s) {
        unsigned char* page = m_pages.Page(s);
        const unsigned char* list = m_lists.Page(s);
        const uint32_t main = m_mainarea_sz_bytes < m_pages.Bytes() ? m_mainarea_sz_bytes : m_pages.Bytes();
        std::memset(page, 0xFF, m_pages.Bytes());
        uint32_t at = 0;
        auto put = [&](uint32_t v) {
            if (main - at < 4) return false;
            StoreLE32(page + at, v);
            at += 4;
            return true;
        };
        const uint32_t n = list != nullptr ? m_listed[s] : 0;
        bool fits = put(m_headMagic) && put(n);
        for (uint32_t j = 0; fits && j < n; ++j) fits = put(LoadLE16(list + 2 * j));
        if (fits) put(m_tailMagic);
        const uint32_t crcAt = main + (m_page_size == kLargePage ? 1u : 0u);
        if (crcAt <= m_pages.Bytes() && m_pages.Bytes() - crcAt >= 4) StoreLE32(page + crcAt, calc_crc(page, main));
    }

    uint32_t m_headMagic = 0;
    uint32_t m_tailMagic = 0;
    SocketPages m_pages;  // the list page of each socket
    SocketPages m_lists;  // each socket's listed blocks, 16-bit little-endian entries
    uint32_t m_listed[MAX_SOCKET_NUM] = {0, 0, 0, 0};
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_PalmOne, "Skip PalmOne", 0x27, "..\\BBMgr_Skip_PalmOne");
