// WSP NAND training: the reserved area is the "Bad Block Table Size" + 2 blocks at the
// device end; bad blocks below it are replaced from its start upward, and the last two
// good blocks of each socket (special blocks 0 and 1, logical D - 1 and D - 2) carry the
// image's pages with the socket's data laid over them: the next free reserved block in
// bytes 12-13 of page 0, the bit mask of the bad blocks in page 3 and the bad-block list
// from page 4, each such page with the 2 x 11-bit code per 256 bytes in its spare area.
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/RbaCodes.h"
#include "include/BusWords.h"
#include "include/ByteOrder.h"
#include "schemes/rba_vendor/RbaScheme.h"

namespace {

class BBMgr_MTK_WSP : public RbaScheme {
public:
    static constexpr const char* kFile = "BBMgr_MTK_WSP";
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_MTK_WSP>(p, 0); }
    explicit BBMgr_MTK_WSP(BB_SCHEME_CTOR_PARAMS) : RbaScheme(BB_SCHEME_CTOR_ARGS, kFile) {}
    ~BBMgr_MTK_WSP() override { zt_printf("BBMgr_MTK_WSP: dtor\n"); }

    int Initialize() override {
        m_bbtSize = 0;
        m_maskSize = 0;
        if (SFValueGetPrivate("Bad Block Table Size", &m_bbtSize, __LINE__, kFile) == 0) return 0;
        if (SFValueGetPrivate("Bit Mask Table Size", &m_maskSize, __LINE__, kFile) == 0) return 0;
        zt_printf("m_usBBTSize = %d\n", static_cast<int>(m_bbtSize));
        zt_printf("m_usBitMaskSize = %d\n", static_cast<int>(m_maskSize));
        const int64_t D = m_dev_blocks;
        const uint32_t half = m_mainarea_sz_bytes / 2;
        if (int64_t{m_bbtSize} + 2 >= D) return Fail("'Bad Block Table Size' leaves no blocks below the reserved area");
        if (m_maskSize > m_mainarea_sz_bytes) return Fail("'Bit Mask Table Size' exceeds the main area of a page");
        if (half == 0 || 4 + (int64_t{m_bbtSize} + half - 1) / half > m_pages_per_block)
            return Fail("'Bad Block Table Size' needs more pages than a block has");
        Layout a;
        a.rbaStart = D - m_bbtSize - 2;
        a.rbaNum = int64_t{m_bbtSize} + 2;
        a.tables[0] = static_cast<uint32_t>(D - 2);
        a.tables[1] = static_cast<uint32_t>(D - 1);
        a.tableCount = 2;
        a.progBlocks = m_dev_blocks;
        a.deselectFrom = static_cast<uint32_t>(a.rbaStart);
        a.lastWritten = D - 1;
        a.walk.first = static_cast<uint32_t>(a.rbaStart);
        a.walk.up = true;
        a.walk.limit = static_cast<uint32_t>(D - 1);
        a.walk.serveBelow = static_cast<uint32_t>(a.rbaStart);
        a.walk.pairBelow = static_cast<uint32_t>(a.rbaStart);
        m_blk_bad_max = m_bbtSize;
        return RbaInitialize(a);
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (blk >= NumBlocksProgGet()) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
            return;
        }
        RbaScheme::BlockNumTranslate(blk, phys);
        if (blk >= m_layout.rbaStart && blk < m_layout.tables[0])
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
    }

    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override {
        (void)page;
        return m_prog_spare_area != 0 || blk >= m_layout.rbaStart ? m_page_sz : m_mainarea_sz;
    }
    uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page) override {
        (void)blk, (void)page;
        return m_prog_spare_area == 1 ? m_page_sz : m_mainarea_sz;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        mode = DATA_MODE_GANG;
        const uint32_t half = m_mainarea_sz_bytes / 2;
        const uint32_t listPages = half == 0 ? 0 : (m_bbtSize + half - 1) / half;
        const bool special = blk == m_layout.tables[0] || blk == m_layout.tables[1];
        const bool row = page == 0 || page == 3 || (page >= 4 && page < 4 + listPages);
        if (!MapsReady() || !special || !row) {
            RbaScheme::PageDataGet(blk, page, mode, data, win);
            return;
        }
        if (page == 3) zt_printf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
        if (page >= 4) zt_printf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
        SocketPages& pages = Pages();
        if (!pages.FillFromBase(*this, blk, page, win)) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
            return;
        }
        // On a 16-bit device the page is laid out and coded with the two bytes of every
        // bus word exchanged, and exchanged back afterwards.
        const bool swap = m_dev_bus_width == 16;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* p = pages.Page(s);
            if (swap) BusWordBytesExchange(p, m_page_sz_bytes);
            if (page == 0) {
                StoreLE16(p + 12, static_cast<uint16_t>(TableNext(s)));
            } else if (page == 3) {
                std::memcpy(p, m_mask[s].data(), m_maskSize);
            } else {
                const size_t from = size_t{page - 4} * half;
                std::memcpy(p, m_list[s].data() + from, std::min<size_t>(half, m_bbtSize - from));
            }
            if (m_mainarea_sz > 512 && m_mainarea_sz_bytes >= kWspCodedMainBytes && m_spare_sz_bytes >= kWspSpareBytes)
                WspSpareCode(p, p + m_mainarea_sz_bytes);
            if (swap) BusWordBytesExchange(p, m_page_sz_bytes);
        }
        pages.HandOut(mode, data);
    }

protected:
    // Special block 0 is the highest good block, special block 1 the next good one below
    // it; the replacements must stay below special block 1, the list within its bytes and
    // the mask's blocks.
    bool PlaceTables(int s, bool& stop) override {
        const uint32_t sp0 = GoodIn(s, 0, int64_t{m_dev_blocks} - 1, true);
        const uint32_t sp1 = sp0 == kNoBlock || sp0 == 0 ? kNoBlock : GoodIn(s, 0, int64_t{sp0} - 1, true);
        m_map[s][m_layout.tables[1]] = sp0;
        m_map[s][m_layout.tables[0]] = sp1;
        m_mask[s].assign(m_maskSize, 0xFF);
        m_list[s].assign(m_bbtSize, 0xFF);
        const uint32_t n = ListedCount(s);
        uint32_t listed = 0;
        bool overflow = sp1 == kNoBlock;
        for (uint32_t k = 0; k < n; ++k) {
            const BadBlkTable& e = m_BadBlkTable_p[s][k];
            if (e.dwBadBlk >= m_layout.rbaStart) continue;
            if (e.dwReplaceBlk == kNoBlock || (sp1 != kNoBlock && e.dwReplaceBlk >= sp1)) overflow = true;
            if (e.dwBadBlk / 8 < m_maskSize)
                m_mask[s][e.dwBadBlk / 8] = static_cast<uint8_t>(m_mask[s][e.dwBadBlk / 8] & ~(1u << (e.dwBadBlk % 8)));
            else
                overflow = true;
            if (2 * (listed + 1) <= m_bbtSize) StoreLE16(&m_list[s][2 * listed], static_cast<uint16_t>(e.dwBadBlk));
            else overflow = true;
            ++listed;
        }
        if (!overflow) return true;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t b = m_BadBlkTable_p[s][k].dwBadBlk;
            if (b < m_layout.rbaStart) m_map[s][b] = kNoBlock;
        }
        char line[96];
        std::snprintf(line, sizeof line, "Bad block Table overflow : %d bad blocks on DUT%d \n", static_cast<int>(listed),
                      static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
        stop = FailSocket(s, line) || stop;
        return true;
    }
    uint32_t ContentRoom() const override { return static_cast<uint32_t>(RbaBbtTableBytes(RbaBbtForm::Be32, m_blk_bad_max)); }
    bool PageCodeFits() const override { return true; }
    void PagePlace(unsigned char* page, const unsigned char* content) const override { (void)page, (void)content; }

private:
    int Fail(const char* text) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        return 0;
    }
    uint32_t m_bbtSize = 0;
    uint32_t m_maskSize = 0;
    std::vector<uint8_t> m_mask[MAX_SOCKET_NUM];
    std::vector<uint8_t> m_list[MAX_SOCKET_NUM];
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK_WSP, "WSP NAND Training", 0x94, "..\\BBMgr_MTK_WSP");
