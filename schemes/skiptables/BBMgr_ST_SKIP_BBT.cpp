// BBMgr_ST_SKIP_BBT: the plain skip layout for targets whose U-Boot keeps a flash bad-block
// table: a main table ("Bbt0") in the highest good block and a mirror ("1tbB") in the
// second-highest, each with a bitmap page (page 0) and a signature page (the last page),
// both as data, BCH-18 parity, data, parity. The engine writes them through logical
// blocks D - max (mirror) and D - max + 1 (main), the main block first. Existing tables
// are read back from the last four blocks: a device with a main table keeps the list of
// its bitmap; a mix of such devices and fresh ones fails the reprogrammed sockets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/BlockBitmap.h"
#include "bbm/GoodBlocks.h"
#include "bbm/SectorSelection.h"
#include "bbm/SocketPages.h"
#include "codecs/SkipTableBch.h"
#include "include/BusWords.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "schemes/skiptables/SgTableCore.h"

namespace {

constexpr uint32_t kTableArea = 4;  // the last four blocks hold the two tables

const uint8_t kMainSig[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
const uint8_t kMirrorSig[6] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF};
const char kVendor[] = "STMicroelectronics U-Boot (stm24_0120)";
// The signature pages' parity bytes as the target expects them.
const uint8_t kMainParity[32] = {0x00, 0x72, 0xDB, 0x19, 0x57, 0xC4, 0x5A, 0xEA, 0x2C, 0x4A, 0x2D,
                                 0x64, 0xF0, 0x28, 0xFA, 0xB5, 0x1E, 0x24, 0x90, 0xB6, 0x57, 0x51,
                                 0xF8, 0xDF, 0x42, 0x90, 0x1A, 0xBB, 0x5D, 0x55, 0xAB, 0x59};
const uint8_t kMirrorParity[32] = {0x71, 0xDF, 0x01, 0x22, 0xB0, 0xE5, 0x80, 0x95, 0x65, 0x7B, 0x4A,
                                   0x5A, 0xA8, 0x9D, 0x02, 0x53, 0xDD, 0x5A, 0xAF, 0x70, 0xC3, 0xA5,
                                   0x35, 0x3D, 0x76, 0x12, 0x17, 0x07, 0x28, 0x04, 0xCD, 0x05};
const uint8_t kErasedParity[32] = {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2,
                                   0x8E, 0x2A, 0x3E, 0xE1, 0xBA, 0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65,
                                   0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x30};

class BBMgr_ST_SKIP_BBT : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_ST_SKIP_BBT";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_ST_SKIP_BBT>(params, 0); }
    explicit BBMgr_ST_SKIP_BBT(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_ST_SKIP_BBT: dtor\n") {
        dbgprintf("BBMgr_ST_SKIP_BBT: ctor\n");
    }
    ~BBMgr_ST_SKIP_BBT() override {
        m_bitmaps.Free();
        m_readPages.Free();
    }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        m_ready = false;
        if (m_dev_blocks < kTableArea || m_dev_blocks <= m_blk_bad_max + 1 || m_page_sz_bytes < 2112 ||
            m_pages_per_block < 2) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not supported NAND GEOMETRY ");
            return rc;
        }
        if (m_mainSig.empty()) {
            m_mainSig = SignaturePage(true);
            m_mirrorSig = SignaturePage(false);
        }
        m_readBack.assign(m_dev_blocks, 0);
        if (!m_bitmaps.Allocate(m_flashapi_p, m_page_sz_bytes) || !m_readPages.Allocate(m_flashapi_p, m_page_sz_bytes)) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
            return rc;
        }
        m_bitmaps.Fill(0xFF);
        for (bool& f : m_found) f = false;
        m_mirrorLog = m_dev_blocks - m_blk_bad_max;
        m_mainLog = m_mirrorLog + 1;
        {
            SectorSelection sel(m_flashapi_p);
            sel.Set(1, m_mirrorLog, true);
            sel.Set(1, m_mainLog, true);
        }
        m_ready = true;
        return rc;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max + 2); }

    bool BadBlocksReadNotify() override {
        m_built = false;
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        if (!m_ready) return false;
        bool goOn = true;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t count = 0;
            const uint32_t* bad = SortedBadBlocks(*this, s, count);
            uint32_t top = 0;
            for (uint32_t j = 0; j < count; ++j) top += bad[j] >= m_dev_blocks - kTableArea && bad[j] < m_dev_blocks ? 1 : 0;
            if (top <= 2) continue;
            MgrLogPrintf("Can't find the block for bad block table in the last 4 blocks on SKT %d. \n",
                         static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                goOn = false;
        }
        if (!goOn) return true;
        MapBlocks();
        return !CheckData();
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start) override {
        (void)start;
        if (m_built && (blk == m_mainLog || blk == m_mirrorLog)) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk == m_mainLog ? m_main[s] : m_mirror[s];
            return;
        }
        SkipTranslate(blk, phys, 0, 0, kFile, __LINE__);
    }
    using BBMgr_Skip::BlockNumTranslate;

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (!m_built || data == nullptr || (blk != m_mainLog && blk != m_mirrorLog)) return;
        if (page == 0) {
            m_bitmaps.HandOut(mode, data);
        } else if (page == m_pages_per_block - 1) {
            mode = DATA_MODE_SET;
            unsigned char* sig = blk == m_mainLog ? m_mainSig.data() : m_mirrorSig.data();
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = sig;
        } else {
            mode = DATA_MODE_GANG;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        }
    }

    // Counted from set-up on: the engine sizes its pre-program bookkeeping once, when it
    // is built, and only blocks counted then get their selection back after a job.
    uint32_t GetNumBlocksPreProg() override { return m_ready ? 1 : 0; }
    uint32_t GetPreProgBlock(uint32_t n, uint32_t* phys) override {
        (void)n;
        BlockNumTranslate(m_mainLog, phys);
        MgrLogPrintf("PreProgram (BB-table) Block # %d ", static_cast<int>(m_dev_blocks - 1));
        return m_mainLog;
    }

    // ---- Read-back ----
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override {
        ReadBackStart();
        return 1;
    }
    int BB_TableGetNumPages() override { return 2 * kTableArea; }
    int BB_TableQueryPage(int idx, int& blk, int& page) override {
        if (idx < 0 || idx >= static_cast<int>(2 * kTableArea) || m_dev_blocks < kTableArea) return 0;
        blk = static_cast<int>(m_dev_blocks - 1 - static_cast<uint32_t>(idx) / 2);
        page = idx % 2 == 0 ? 0 : static_cast<int>(m_pages_per_block - 1);
        return 1;
    }
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    bool BB_GetBadBlockInfo(unsigned char* table) override;

private:
    std::vector<unsigned char> SignaturePage(bool main) const {
        std::vector<unsigned char> p(m_page_sz_bytes, 0xFF);
        std::memcpy(p.data(), main ? kMainSig : kMirrorSig, sizeof kMainSig);
        std::memset(p.data() + 8, 0x10, 8);
        std::memset(p.data() + 16, 0x20, 4);
        std::memcpy(p.data() + 20, kVendor, sizeof kVendor);  // with its closing zero at 58
        std::memcpy(p.data() + 1024, main ? kMainParity : kMirrorParity, 32);
        std::memcpy(p.data() + 2080, kErasedParity, 32);
        if (m_dev_word_size == 2) BusWordBytesExchange(p.data(), m_page_sz_bytes);
        return p;
    }

    void MapBlocks() {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* bitmap = m_bitmaps.Page(s);
            std::memset(bitmap, 0xFF, m_page_sz_bytes);
            uint32_t count = 0;
            const uint32_t* bad = SortedBadBlocks(*this, s, count);
            for (uint32_t j = 0; j < count; ++j)
                if (bad[j] < m_dev_blocks) bitmap[bbm::BitmapByte(bad[j])] = bbm::BitmapMarkBad(bitmap[bbm::BitmapByte(bad[j])], bad[j]);
            GenEccReConstruct(bitmap);
            if (m_dev_word_size == 2) BusWordBytesExchange(bitmap, m_page_sz_bytes);
            m_main[s] = NthHighestGood(*this, s, 0);
            m_mirror[s] = NthHighestGood(*this, s, 1);
        }
        m_built = true;
    }

    // A data block on a table block fails that socket.
    bool CheckData() {
        bool goOn = true;
        bool clash[MAX_SOCKET_NUM] = {};
        const uint32_t data = std::min(m_img_blocks, m_mirrorLog);
        uint32_t phys[MAX_SOCKET_NUM];
        for (uint32_t k = 0; k < data; ++k) {
            SkipTranslate(k, phys, 0, 0, kFile, __LINE__);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) clash[s] = clash[s] || phys[s] == m_main[s] || phys[s] == m_mirror[s];
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (clash[s] && !sgbbt::FailDataOnTables(*this, s)) goOn = false;
        return goOn;
    }

    void ReadBackStart() {
        std::fill(m_readBack.begin(), m_readBack.end(), 0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_found[s] = false;
            m_bitmapSound[s] = false;
        }
    }

    std::vector<unsigned char> m_mainSig, m_mirrorSig;
    SocketPages m_bitmaps;    // per socket, the coded bitmap page
    SocketPages m_readPages;  // per socket, the page read back
    std::vector<uint8_t> m_readBack;  // bit s of entry b: socket s's table lists b
    bool m_found[MAX_SOCKET_NUM] = {};
    bool m_bitmapSound[MAX_SOCKET_NUM] = {};
    uint32_t m_main[MAX_SOCKET_NUM] = {};
    uint32_t m_mirror[MAX_SOCKET_NUM] = {};
    uint32_t m_mirrorLog = 0;
    uint32_t m_mainLog = 0;
    bool m_ready = false;
    bool m_built = false;
};

int BBMgr_ST_SKIP_BBT::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    if (idx < 0 || idx >= static_cast<int>(2 * kTableArea) || data == nullptr || !m_readPages.Ready() ||
        m_readBack.size() != m_dev_blocks)
        return 0;
    if (idx == 0) ReadBackStart();
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr || m_found[s]) continue;
        unsigned char* page = m_readPages.Page(s);
        std::memset(page, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(page, data[s], m_page_size + m_spare_sz, 0);
        const uint8_t bit = static_cast<uint8_t>(1u << s);
        if (idx % 2 == 0) {
            // A bitmap counts only with its parity as read; a failing copy is absent.
            m_bitmapSound[s] = sgbbt::FirstKilobyteSound(page);
            for (uint32_t j = 0; m_bitmapSound[s] && j < m_dev_blocks / 4; ++j) {
                if (page[j] == 0xFF) continue;
                for (uint32_t k = 0; k < 4; ++k)
                    if (bbm::BitmapIsBad(page[j], k)) m_readBack[4 * j + k] |= bit;
            }
            continue;
        }
        if (m_bitmapSound[s] && std::memcmp(page, kMainSig, sizeof kMainSig) == 0) {
            m_found[s] = true;
        } else {
            for (uint8_t& e : m_readBack) e = static_cast<uint8_t>(e & ~bit);
        }
        m_bitmapSound[s] = false;
    }
    return 1;
}

bool BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo(unsigned char* table) {
    dbgprintf("BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo\n");
    const uint32_t active = ActiveDUTMaskGet();
    uint32_t withTable = 0;
    uint32_t fresh = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) {
            dbgprintf("Socket %d is not active !\n", s);
            continue;
        }
        if (m_found[s]) {
            dbgprintf("m_FoundTableInDevice[%d] == true -- Dut#%d has the signature, it's Re-PROGRAM.\n", s, s);
            withTable |= 1u << s;
        } else {
            dbgprintf("m_FoundTableInDevice[%d] == false -- Dut#%d doesn't have the signature, it's NEW.\n", s, s);
            fresh |= 1u << s;
        }
    }
    if (withTable == 0) return false;
    if (fresh == 0) {
        if (table == nullptr) return false;
        std::memcpy(table, m_readBack.data(), m_dev_blocks);
        return true;
    }
    dbgprintf("The devices are mixed.\n");
    MgrLogPrintf("BYTE %d will to disable re-program ones\n", static_cast<int>(withTable));
    if (m_flashapi_p != nullptr &&
        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<uint8_t>(withTable), 0, 1) == 0)
        dbgprintf("Exception\n");
    return false;
}

}  // namespace

BB_REGISTER_SCHEME(BBMgr_ST_SKIP_BBT, "ST Skip Bad Blocks", 0x11d, "..\\BBMgr_ST_SKIP_BBT");
