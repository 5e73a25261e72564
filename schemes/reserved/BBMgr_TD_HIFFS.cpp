// BBMgr_TD_HIFFS: a reserved area of m_blk_bad_max + 2 blocks at the device end. Its first
// two good blocks hold two copies of a block map page; bad blocks of the user area are
// replaced by good blocks taken from the device top downward, and the map entry of each
// replacement names the block it stands for. The map covers 120 blocks of the area.
#include <cstdio>
#include <cstring>

#include "bbm/SectorSelection.h"
#include "bbm/SocketPages.h"
#include "schemes/reserved/HiffsMapPage.h"

namespace {

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_TD_HIFFS";
    static constexpr uint32_t kEntries = hiffs::kEntriesPerPage;
    static constexpr uint32_t kMaxBad = kEntries - 2;  // the area is the limit plus the two map blocks
    static constexpr uint32_t kMapBytes = hiffs::kMapPageBytes;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_TD_HIFFS>(params, 0); }

    explicit BBMgr_TD_HIFFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        zt_printf("BBMgr_TD_HIFFS: ctor\n");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_mapPhys1[s] = m_mapPhys2[s] = kNoBlock;
    }
    ~BBMgr_TD_HIFFS() override { zt_printf("BBMgr_TD_HIFFS: dtor\n"); }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        zt_printf("BBMgr_TD_HIFFS::Initialize()\n");
        const bool copy1 = m_copy1.Allocate(m_flashapi_p, m_dev_page_sz_bytes);
        const bool copy2 = m_copy2.Allocate(m_flashapi_p, m_dev_page_sz_bytes);
        m_copy1.Fill(0xFF);
        m_copy2.Fill(0xFF);
        if (!copy1 || !copy2 || m_dev_page_sz_bytes < kMapBytes)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");

        if (m_blk_bad_max > kMaxBad) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                          static_cast<int>(m_blk_bad_max));
            MgrLogMsg(line, static_cast<int>(std::strlen(line)));
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Too many bad block allowed");
        }
        m_logicalCopy1 = NumBlocksProgGet() - m_blk_bad_max - 1;
        m_logicalCopy2 = m_logicalCopy1 - 1;
        char line[192];
        std::snprintf(line, sizeof line,
                      "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there "
                      "should be empty in your data file\n",
                      static_cast<int>(m_logicalCopy1), static_cast<int>(m_logicalCopy2));
        MgrLogMsg(line, static_cast<int>(std::strlen(line)));
        m_areaStart = uint64_t{m_blk_bad_max} + 2 <= m_dev_blocks ? m_dev_blocks - m_blk_bad_max - 2 : 0;

        // The map copies are programmed; the rest of the area keeps out of programming,
        // verify and read.
        SectorSelection sel(m_flashapi_p);
        for (uint32_t b = m_areaStart; b < m_dev_blocks; ++b)
            if (b != m_logicalCopy1 && b != m_logicalCopy2) sel.Set(1, b, false);
        if (m_logicalCopy1 < m_dev_blocks) sel.Set(1, m_logicalCopy1, true);
        if (m_logicalCopy2 < m_dev_blocks) sel.Set(1, m_logicalCopy2, true);
        return rc;
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (phys == nullptr) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            phys[s] = ReplacementOf(s, blk, blk);
            if (blk == m_logicalCopy1) phys[s] = m_mapPhys1[s];
            if (blk == m_logicalCopy2) phys[s] = m_mapPhys2[s];
        }
    }

    uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        const bool copy1 = page == 0 && blk == m_logicalCopy1;
        const bool copy2 = page == 0 && blk == m_logicalCopy2;
        if ((!copy1 && !copy2) || data == nullptr) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, win);
            return;
        }
        // Without all its buffers (reported at set-up) the map page is left unwritten.
        const SocketPages& pages = copy1 ? m_copy1 : m_copy2;
        mode = DATA_MODE_SET;
        if (pages.Ready())
            pages.HandOut(mode, data);
        else
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        // The first two good blocks from the area's start upward.
        BlockNumTranslate_Skip(m_areaStart + 1, m_mapPhys1, m_areaStart);
        BlockNumTranslate_Skip(m_areaStart, m_mapPhys2, m_areaStart);
        zt_printf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_mapPhys1[0], m_mapPhys1[1],
                  m_mapPhys1[2], m_mapPhys1[3]);
        zt_printf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_mapPhys2[0], m_mapPhys2[1],
                  m_mapPhys2[2], m_mapPhys2[3]);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapPagesBuild(s);
        return false;
    }

private:
    // The entry of device block b, or null when the map does not cover it.
    uint32_t* EntryOf(uint64_t b) {
        if (b < m_areaStart || b - m_areaStart >= m_entryCount) return nullptr;
        return &m_entries[b - m_areaStart];
    }

    void MapPagesBuild(int s) {
        unsigned char* p2 = m_copy2.Page(s);
        unsigned char* p1 = m_copy1.Page(s);
        if (p1 == nullptr || p2 == nullptr || m_copy2.Bytes() < kMapBytes || m_copy1.Bytes() < kMapBytes) return;
        m_entryCount = uint64_t{m_blk_bad_max} + 2 < kEntries ? m_blk_bad_max + 2 : kEntries;
        for (uint32_t& e : m_entries) e = hiffs::kFree;
        if (uint32_t* e = EntryOf(m_mapPhys1[s])) *e = hiffs::kMapBlock;
        if (uint32_t* e = EntryOf(m_mapPhys2[s])) *e = hiffs::kMapBlock;

        // Replacements chained downward from the device top: each starts one below the
        // previous one and steps down past every listed block it meets, the list walked
        // from its last entry to its first.
        BadBlkTable* list = m_BadBlkTable_p[s];
        const uint32_t n = ListedCount(s);
        uint32_t previous = m_dev_blocks;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t bad = list[i].dwBadBlk;
            if (bad >= m_areaStart) {
                list[i].dwReplaceBlk = bad;
                if (uint32_t* e = EntryOf(bad)) *e = hiffs::kBad;
                continue;
            }
            uint32_t d = previous - 1;
            for (uint32_t k = n; k-- > 0;)
                if (d == list[k].dwBadBlk) --d;
            list[i].dwReplaceBlk = d;
            previous = d;
            if (uint32_t* e = EntryOf(d)) *e = bad & 0x00FFFFFFu;
        }

        // Copy 2 is sequence 1, copy 1 sequence 0; the rest of each page is 0xFF.
        std::memset(p2, 0xFF, m_copy2.Bytes());
        std::memset(p1, 0xFF, m_copy1.Bytes());
        hiffs::MapPageWrite(p2, 1, 0, m_entries, m_entryCount);
        hiffs::MapPageWrite(p1, 0, 0, m_entries, m_entryCount);
    }

    uint32_t m_logicalCopy1 = kNoBlock;
    uint32_t m_logicalCopy2 = kNoBlock;
    uint32_t m_areaStart = 0;  // R
    uint32_t m_entries[kEntries] = {};
    uint32_t m_entryCount = 0;
    uint32_t m_mapPhys1[MAX_SOCKET_NUM];
    uint32_t m_mapPhys2[MAX_SOCKET_NUM];
    SocketPages m_copy1;
    SocketPages m_copy2;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_TD_HIFFS, "MTK_MTD_MP", 0xd6, "..\\BBMgr_TD_HIFFS");
