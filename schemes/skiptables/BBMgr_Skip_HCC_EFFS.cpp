// BBMgr_Skip_HCC_EFFS: the plain skip layout, with the last page of block 0 replaced on
// every socket by the bad-block table page the HCC EFFS file system reads: the socket's
// bad blocks, a CRC over the page and a check word in the spare area.
#include <algorithm>
#include <cstring>

#include "bbm/SocketPages.h"
#include "codecs/Crc.h"
#include "include/ByteOrder.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

constexpr unsigned char kHead[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr unsigned char kTail[4] = {0x53, 0x74, 0x98, 0x78};
constexpr uint32_t kTableBytes = 2048;  // list, CRC and check word cover these
constexpr uint32_t kLayoutBytes = 2112;
constexpr uint32_t kListEntries = (kTableBytes - 10) / 2;

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_HCC_EFFS";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_HCC_EFFS>(params, 0);
    }
    explicit BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_HCC_EFFS: dtor\n") {}

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        m_built = false;
        if (m_blk_bad_max > kListEntries) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Unexpected setting for BB: max allowed");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
        // The table layout needs 2112 bytes; a smaller page gets the part that fits.
        if (!m_pages.Allocate(m_flashapi_p, std::max(m_page_sz_bytes, kLayoutBytes))) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not Enough Available Memory.");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
        return rc;
    }

    bool BadBlocksReadNotify() override {
        const bool stop = BadBlockMgr::BadBlocksReadNotify();
        m_built = false;
        if (!m_pages.Ready()) return stop;
        m_pages.Fill(0xFF);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* p = m_pages.Page(s);
            const uint32_t n = std::min(ListedCount(s), kListEntries);
            std::memcpy(p, kHead, 4);
            StoreLE16(p + 8, static_cast<uint16_t>(m_usBadBlkFound[s]));
            for (uint32_t i = 0; i < n; ++i)
                StoreLE16(p + 10 + 2 * i, static_cast<uint16_t>(m_BadBlkTable_p[s][i].dwBadBlk));
            StoreLE32(p + 4, HccEffsCrc(p + 8, kTableBytes - 8));
            StoreLE32(p + kTableBytes + 4, HccEffsCheckWord(p, kTableBytes));
            std::memcpy(p + kTableBytes + 8, kTail, 4);
        }
        m_built = true;
        return stop;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (blk == 0 && page == m_pages_per_block - 1 && m_built) {
            m_pages.HandOut(mode, data);
            return;
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }

private:
    SocketPages m_pages;
    bool m_built = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_HCC_EFFS, "Skip HCC EFFS", 0xa6, "..\\BBMgr_Skip_HCC_EFFS");
