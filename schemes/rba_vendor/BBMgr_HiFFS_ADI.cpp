// ADI HiFFS: the boot code in blocks 0..7 skipping bad blocks, the main area written
// straight, and at the device end N map blocks (the lowest good blocks from c = D - R - N
// up) followed by the replacement area, used from the device top down. Each map block
// holds one copy of the block map of blocks c .. D - 1 in ceil((R + N) / 120) map pages
// with the ADI 3-byte Hamming code of the first 512 bytes in the spare area.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"
#include "codecs/HammingFormatters.h"
#include "include/BusWords.h"
#include "schemes/rba_vendor/RbaScheme.h"
#include "schemes/reserved/HiffsMapPage.h"

namespace {

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_HiFFS_ADI";
    static constexpr uint32_t kBootBlocks = 8;
    static constexpr uint32_t kSpareBytes = 16;  // spare bytes the map page sets

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_ADI_HiFFS>(p, 0); }
    explicit BBMgr_ADI_HiFFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        zt_printf("BBMgr_ADI_HiFFS::ctor\n");
    }
    ~BBMgr_ADI_HiFFS() override {
        zt_printf("BBMgr_ADI_HiFFS: dtor\n");
        Release();
    }

    int Initialize() override {
        zt_printf("BBMgr_ADI_HiFFS::Initialize\n");
        m_ready = false;
        m_mapsReady = false;
        const int rc = BadBlockMgr::Initialize();
        uint32_t version = 0;
        uint32_t boot = 0;
        if (SFValueGetPrivate("HiFFS Version", &version, __LINE__, kFile) == 0) return rc;
        if (SFValueGetPrivate("BootCode SizeBlock", &boot, __LINE__, kFile) == 0) return rc;
        m_n = version == 0 ? 2 : version;
        m_boot = boot;
        const int64_t D = m_dev_blocks;
        const int64_t I = m_img_blocks;
        const int64_t RN = int64_t{m_blk_bad_max} + m_n;
        if (m_boot > kBootBlocks) return Fail(__LINE__, "'BootCode SizeBlock' exceeds the 8 blocks of the boot area");
        if (I > D) return Fail(__LINE__, "Image blks exceed device blks");
        if (I < RN + kBootBlocks)
            return Fail(__LINE__, "'HiFFS Version' map blocks and the reserved blocks leave no main area in the image");
        // The engine programs only the image's blocks: the map copies must be among them.
        if (JobImageBlocks(*this) < uint64_t(I - RN + m_n)) return Fail(__LINE__, "Image blks do not reach the table blocks");
        m_rn = static_cast<uint32_t>(RN);
        m_c = static_cast<uint32_t>(D - RN);
        m_e = static_cast<uint32_t>(I - RN);
        if (m_mainarea_sz_bytes < hiffs::kMapPageBytes || m_spare_sz_bytes < kSpareBytes ||
            MapPages() > m_pages_per_block)
            return Fail(__LINE__, "The map pages do not fit the page or the block");

        Release();
        if (m_flashapi_p == nullptr) return rc;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_table[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_rn * 4));
            m_mapBlocks[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_n * 4));
            if (m_table[s] == nullptr || m_mapBlocks[s] == nullptr) return Fail(__LINE__, "No enough space for malloc map table.");
            std::memset(m_table[s], 0xFF, size_t{m_rn} * 4);
            std::memset(m_mapBlocks[s], 0xFF, size_t{m_n} * 4);
        }
        m_blank = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
        if (m_blank == nullptr || !m_pages.Allocate(m_flashapi_p, m_page_sz_bytes))
            return Fail(__LINE__, "No enough space for malloc map page.");
        std::memset(m_blank, 0xFF, m_page_sz_bytes);
        m_pages.Fill(0xFF);

        for (uint32_t b = m_boot; b < kBootBlocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
        m_flashapi_p->SectorSelectApply();
        for (uint32_t j = m_e; j < m_e + m_n; ++j) {
            m_flashapi_p->SectorSelectSet(1, j, 1);
            m_flashapi_p->SectorSelectSet(0, j, 1);
            zt_printf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(j));
        }
        m_flashapi_p->SectorSelectApply();
        m_ready = true;
        return rc;
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        if (!m_mapsReady || blk >= m_dev_blocks) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (blk < kBootBlocks) {
                phys[s] = m_bootMap[s][blk];
            } else if (blk >= m_e && blk - m_e < m_n) {
                phys[s] = m_mapBlocks[s][blk - m_e];
                zt_printf("map blk = %d, translated_block_nums = %d\n", static_cast<int>(blk), static_cast<int>(phys[s]));
            } else {
                phys[s] = blk;
                const uint32_t n = ListedCount(s);
                for (uint32_t j = 0; j < n; ++j)
                    if (m_BadBlkTable_p[s][j].dwBadBlk == blk) {
                        phys[s] = m_BadBlkTable_p[s][j].dwReplaceBlk;
                        zt_printf("skt : %d bad blk = %d, translated_block_nums = %d\n", s, static_cast<int>(blk),
                                  static_cast<int>(phys[s]));
                        break;
                    }
            }
        }
    }

    uint32_t NumBlocksProgGet() override { return m_ready ? m_e + m_n : 0; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override {
        (void)page;
        return m_prog_spare_area != 0 || (m_ready && blk >= m_e) ? m_page_sz : m_mainarea_sz;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        if (!m_mapsReady) return;
        if (blk < m_e) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, win);
            return;
        }
        const uint32_t copy = blk - m_e;
        if (copy >= m_n) {
            SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
            return;
        }
        // A page past the map is blank; handed out per socket, as every page of the
        // scheme's own.
        mode = DATA_MODE_SET;
        if (page >= MapPages()) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank;
            return;
        }
        const uint32_t sequence = page + copy * MapPages();
        zt_printf("map blk = %d, dwSequence = %d\n", static_cast<int>(blk), static_cast<int>(sequence));
        const uint32_t first = page * hiffs::kEntriesPerPage;
        const bool swap = m_dev_bus_width == 16 && m_flashapi_p != nullptr && m_flashapi_p->OptionGet(8) == 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* p = m_pages.Page(s);
            std::memset(p, 0xFF, m_page_sz_bytes);
            hiffs::MapPageWrite(p, sequence, page, m_table[s] + first, m_rn - first);
            SpareAreaValues(p, p + m_mainarea_sz_bytes);
            if (swap) BusWordBytesExchange(p, m_page_sz_bytes);
        }
        m_pages.HandOut(mode, data);
    }

    bool BadBlocksReadNotify() override {
        m_mapsReady = false;
        if (!m_ready) return true;
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t n = ListedCount(s);
            if (n > m_blk_bad_max) {
                MgrLogPrintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n), Dut(s),
                             static_cast<int>(m_blk_bad_max));
                stop = Report(s) || stop;
                continue;
            }
            uint32_t k = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                k += b >= 1 && b < kBootBlocks ? 1 : 0;
            }
            if (k > kBootBlocks - m_boot) {
                MgrLogPrintf("There are too many bad blocks in boot partition on the device need:%d blocks of padding "
                             "on DUT%d \n",
                             static_cast<int>(k), Dut(s));
                stop = Report(s) || stop;
            }
        }
        if (stop) return true;
        BootLoaderBlockMapGenerate();
        const bool r = BmpBufferGenerate();
        m_mapsReady = true;
        return r;
    }

    // Socket s's block map entries (entry i of block c + i), as built at the last power-up.
    const uint32_t* MapTable(int s) const { return m_table[s]; }

private:
    static int Dut(int s) { return static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)); }
    uint32_t MapPages() const { return (m_rn + hiffs::kEntriesPerPage - 1) / hiffs::kEntriesPerPage; }

    int Fail(uint16_t line, const char* text) {
        SchemeError(ERR_ALG_RUNTIME, line, kFile, text);
        return 0;
    }
    bool Report(int s) {
        return m_flashapi_p != nullptr &&
               m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
    }
    void Release() {
        auto give = [&](void* b) {
            if (b != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(b);
        };
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            give(m_table[s]);
            give(m_mapBlocks[s]);
            m_table[s] = nullptr;
            m_mapBlocks[s] = nullptr;
        }
        give(m_blank);
        m_blank = nullptr;
        m_pages.Free();
    }

    // Boot entry i of each socket: the (i + 1)-th good block from block 0.
    void BootLoaderBlockMapGenerate() {
        zt_printf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
        for (uint32_t i = 0; i < kBootBlocks; ++i) {
            uint32_t phys[MAX_SOCKET_NUM] = {};
            SkipTranslate(i, phys, 0, 0, kFile, __LINE__);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_bootMap[s][i] = phys[s];
        }
    }

    // Per socket: the map blocks, the replacements and the block map. True when the host
    // answered 0 to a failure report.
    bool BmpBufferGenerate() {
        zt_printf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
        bool stop = false;
        const uint32_t D = m_dev_blocks;
        const uint32_t R = m_blk_bad_max;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t* table = m_table[s];
            for (uint32_t i = 0; i < m_rn; ++i) table[i] = hiffs::kFree;
            BadBlkTable* list = m_BadBlkTable_p[s];
            const uint32_t n = ListedCount(s);
            for (uint32_t j = 0; j < n; ++j) {
                list[j].dwReplaceBlk = kNoBlock;
                if (list[j].dwBadBlk >= m_c && list[j].dwBadBlk < D) table[list[j].dwBadBlk - m_c] = hiffs::kBad;
            }

            uint32_t b = m_c;
            uint32_t top = m_c;  // one above the highest map block
            for (uint32_t k = 0; k < m_n; ++k) {
                while (b < D && Listed(s, b)) ++b;
                m_mapBlocks[s][k] = b < D ? b : kNoBlock;
                if (b >= D) continue;
                table[b - m_c] = hiffs::kMapBlock;
                top = ++b;
            }
            if (m_mapBlocks[s][m_n - 1] == kNoBlock) {
                MgrLogPrintf("Not enough good blocks for %d map blocks on DUT%d \n", static_cast<int>(m_n), Dut(s));
                stop = Report(s) || stop;
                continue;
            }

            // Bad blocks up to D - R, boot area aside, in list order, each on the next good
            // block from the device top down; the walk stays above the map blocks.
            int64_t cand = int64_t{D} - 1;
            for (uint32_t j = 0; j < n && list[j].dwBadBlk <= D - R; ++j) {
                const uint32_t bad = list[j].dwBadBlk;
                if (bad < kBootBlocks) continue;
                while (cand >= top && Listed(s, static_cast<uint32_t>(cand))) --cand;
                if (cand < top) {
                    MgrLogPrintf("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(n), Dut(s));
                    stop = Report(s) || stop;
                    break;
                }
                list[j].dwReplaceBlk = static_cast<uint32_t>(cand);
                if (bad < D - R) table[cand - m_c] = bad;
                --cand;
            }
        }
        return stop;
    }

    // Spare bytes of a map page: 0..7 0xFF, 8..10 the ADI code of the main area's first
    // 512 bytes, 11 and 12 the code of the six 0xFF bytes 2..7 (FF FF), 13 0xFF, 14 the
    // zero bits among bytes 2..7 (none), the rest 0xFF.
    void SpareAreaValues(const unsigned char* page, unsigned char* spare) const {
        const auto ecc = Hamming512_3B_ADI(page, m_dev_word_size);
        std::memcpy(spare + 8, ecc.data(), ecc.size());
        spare[14] = 0x00;
    }

    bool m_ready = false;
    bool m_mapsReady = false;
    uint32_t m_n = 0;     // map blocks
    uint32_t m_boot = 0;  // boot code blocks
    uint32_t m_rn = 0;    // R + N: the map's entries
    uint32_t m_c = 0;     // first block the map describes
    uint32_t m_e = 0;     // first logical map copy
    uint32_t* m_table[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t* m_mapBlocks[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_bootMap[MAX_SOCKET_NUM][kBootBlocks] = {};
    unsigned char* m_blank = nullptr;
    SocketPages m_pages;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_ADI_HiFFS, "ADI With HiFFS System", 0xa3, "..\\BBMgr_HiFFS_ADI");
