// BBMgr_Skip_BBT: the plain skip layout with block 0 of every socket turned into the
// socket's logical-to-physical block map: 16-bit physical block numbers, most
// significant byte first, one per logical block, so the target finds its data without
// a bad-block scan. "Special partition end block" ends the programmed area early.
#include <algorithm>
#include <cstring>

#include "bbm/SectorSelection.h"
#include "bbm/SocketPages.h"
#include "include/ByteOrder.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_BBT";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_BBT>(params, 0); }
    explicit BBMgr_Skip_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip: dtor\n") {}

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_entries); }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        m_built = false;
        m_entries = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        uint32_t end = m_dev_blocks;
        (void)SettingPresent("Special partition end block", &end);
        m_end_blk = static_cast<uint16_t>(end);
        {
            SectorSelection sel(m_flashapi_p);
            for (uint32_t b = m_end_blk; b < m_dev_blocks; ++b) sel.Set(1, b, false);
            sel.Set(1, 0, true);
        }
        if (!m_maps.Allocate(m_flashapi_p, 2 * m_entries + 2) ||
            !m_pages.Allocate(m_flashapi_p, m_page_sz_bytes + 100)) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not Enough Available Memory.");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
        m_maps.Fill(0xFF);
        m_pages.Fill(0xFF);
        return rc;
    }

    bool BadBlocksReadNotify() override {
        const bool stop = BadBlockMgr::BadBlocksReadNotify();
        m_built = false;
        if (!m_maps.Ready()) return stop;
        m_maps.Fill(0xFF);
        uint32_t phys[MAX_SOCKET_NUM];
        for (uint32_t i = 0; i < m_entries; ++i) {
            BlockNumTranslate(i, phys);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                if (phys[s] >= m_dev_blocks) {  // error 40 is reported: no map is handed out
                    m_maps.Fill(0xFF);
                    return stop;
                }
                StoreBE16(m_maps.Page(s) + 2 * i, static_cast<uint16_t>(phys[s]));
            }
        }
        m_built = true;
        return stop;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (blk != 0 || data[0] == nullptr || !m_built || !m_pages.Ready()) return;
        const uint32_t perPage = m_mainarea_sz_bytes / 2;
        if (perPage == 0) return;
        const uint32_t last = m_entries / perPage;  // the last map page
        const uint32_t rest = m_entries % perPage;
        m_pages.Fill(0xFF);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t count = 0;
            if (page < last) count = perPage;
            else if (page == last) count = rest > m_usBadBlkFound[s] ? rest - m_usBadBlkFound[s] : 0;
            if (count != 0) std::memcpy(m_pages.Page(s), m_maps.Page(s) + 2 * page * perPage, 2 * count);
        }
        m_pages.HandOut(mode, data);
    }

private:
    uint16_t m_end_blk = 0;
    SocketPages m_maps;   // per socket, entry i = physical block of logical block i
    SocketPages m_pages;  // the block-0 pages handed out
    uint32_t m_entries = 0;
    bool m_built = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_BBT, "Skip BBT", 0xf7, "..\\BBMgr_Skip_BBT");
