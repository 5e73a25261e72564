// "Multi bad block scheme multi partition style" (0xf9): the MBBS partitions with the
// boot-loader partitions (0 .. BBS0) kept in place by groups of G blocks and the rest
// moved past bad blocks, blocks that must be good, and per socket a main and a mirror
// bad-block table on page 0 of the two highest good blocks of the table area: 2 bits a
// block, pattern at spare 56, version at 60, each 512-byte sector's 4-bit BCH check bytes
// at spare 8i, stored in 520-byte sectors. Tables read back at power-up replace the scan
// when every socket has one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/BlockBitmap.h"
#include "bbm/SectorLayout.h"
#include "bbm/SocketPages.h"
#include "codecs/MbbsBch4.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/partition_hooks/MbbsCore.h"

namespace {

constexpr const char* kFile = "BBMgr_MBBS_MPF_BCH4";
constexpr uint32_t kMain = 2048;
constexpr uint32_t kPatternAt = 56;  // spare offsets of the logical page
constexpr uint32_t kVersionAt = 60;
constexpr uint8_t kMagic[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};

constexpr mbbs::MbbsRow kBch4Row = {
    {"ALG_MBBS", 0, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
     mpf::MarkTable::None, 0, false, mpf::MarkWhen::Always, kFile, "BBMgr_MBBS_MPF_BCH4: dtor\n"},
    {0, true, true, true},     // groups of G, set below
    {0, true, true, true},     // no grouped partitions
    false,
    1,
    "MBBS BCH4: Blocks Group for U-Boot",
    3,
    "U-Boot Size must be multiple of Blocks Group.",
};

}  // namespace

class BBMgr_MBBS_MPF_BCH4 : public MbbsScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_MBBS_MPF_BCH4>(params, 0);
    }
    explicit BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_PARAMS) : MbbsScheme(BB_SCHEME_CTOR_ARGS, kBch4Row) {}

    int Initialize() override {
        m_dwBBTLocation = m_dev_blocks - 1;
        m_dwBBTReserved = 4;
        const int rc = MbbsScheme::Initialize();
        if (!SetupDone()) return rc;
        if (m_mainarea_sz_bytes != kMain) {
            Fail(__LINE__, "This BBM only support large page device.");
            return rc;
        }
        if (m_dev_blocks > 4 * m_mainarea_sz_bytes) {
            Fail(__LINE__, "BBTable format is wrong.");
            return rc;
        }
        uint32_t version = 0;
        m_bResetVersion = SettingPresent("MBBS BCH4: BB-Table Init Version", &version) && version != 0;
        m_dwBBTInitVersion = version;
        SettingPresent("BB-Table location", &m_dwBBTLocation);
        SettingPresent("BB-Table reserved block number", &m_dwBBTReserved);
        if (m_dwBBTLocation >= m_dev_blocks || m_dwBBTReserved < 2 || m_dwBBTReserved - 1 > m_dwBBTLocation) {
            Fail(__LINE__, "BB-Table location or reserved block number error.");
            return rc;
        }
        for (uint32_t b : {m_dev_blocks - 1, m_dev_blocks - 2}) {
            if (m_flashapi_p->SectorSelectedGet(1, b) != 0)
                MgrLogPrintf("Warning: BBT reserved block %d may be replaced with BBT information!\n",
                             static_cast<int>(b));
            m_flashapi_p->SectorSelectSet(1, b, 1);
        }
        m_flashapi_p->SectorSelectApply();
        if (!m_Logic.Allocate(m_flashapi_p, m_page_sz_bytes) || !m_Phys.Allocate(m_flashapi_p, m_page_sz_bytes)) {
            Fail(__LINE__, "Not Enough Available Memory.");
            return rc;
        }
        m_RequiredGood.assign(m_dev_blocks, 0);
        MgrLogPrintf("Good block information start");
        for (uint32_t k = 0;; ++k) {
            char name[40];
            std::snprintf(name, sizeof name, "Good Block %u number", static_cast<unsigned>(k));
            uint32_t v = 0;
            if (!SettingPresent(name, &v)) break;
            if (v >= m_dev_blocks) continue;
            m_RequiredGood[v] = 1;
            if (k < 20)
                MgrLogPrintf("%d. block %d must be good", static_cast<int>(k), static_cast<int>(v));
            else if (k == 20)
                MgrLogPrintf("Only 20 items listed");
        }
        MgrLogPrintf("Good block information end");
        return rc;
    }

    // ---- Tables read back ----

    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override {
        m_Exist = 0xF0;
        m_Read = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_flashapi_p == nullptr || m_flashapi_p->SocketActiveGet(static_cast<uint16_t>(4 - s)) != 1)
                m_Exist = static_cast<uint8_t>(m_Exist | (1u << s));
        m_Logic.Fill(0xFF);
        m_Phys.Fill(0xFF);
        return 1;
    }
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwBBTReserved); }
    int BB_TableQueryPage(int idx, int& blk, int& page) override {
        if (idx < 0 || static_cast<uint32_t>(idx) >= m_dwBBTReserved) return 0;
        blk = static_cast<int>(m_dwBBTLocation - static_cast<uint32_t>(idx));
        page = 0;
        return 1;
    }
    // The read-back check bytes are not verified: a table is known by its pattern.
    int BB_TableAnalyzeResult(int, uint16_t** data) override {
        if (data == nullptr || !m_Logic.Ready()) return 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if ((m_Exist & (1u << s)) != 0 || data[s] == nullptr) continue;
            unsigned char* phys = m_Phys.Page(s);
            unsigned char* logic = m_Logic.Page(s);
            BBTable_Flexmemcpy(phys, data[s], m_page_size + m_spare_sz, 0);
            bbm::kMbbsSectors.ToImage(phys, logic, m_mainarea_sz_bytes, m_page_sz_bytes);
            if (m_dev_word_size == 2) BBMgr_SwapEndian(logic, m_page_sz_bytes, nullptr, 16);
            const unsigned char* at = logic + m_mainarea_sz_bytes + kPatternAt;
            if (std::memcmp(at, kMagic[0], 4) != 0 && std::memcmp(at, kMagic[1], 4) != 0) continue;
            m_Exist = static_cast<uint8_t>(m_Exist | (1u << s));
            m_Read = static_cast<uint8_t>(m_Read | (1u << s));
        }
        return (m_Exist & 0x0F) == 0x0F ? 0 : 1;
    }
    bool BB_GetBadBlockInfo(unsigned char* bits) override {
        if (bits == nullptr || (m_Exist & 0x0F) != 0x0F || !m_Logic.Ready()) return false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if ((m_Read & (1u << s)) == 0) continue;
            const unsigned char* logic = m_Logic.Page(s);
            for (uint32_t b = 0; b < m_dev_blocks; ++b)
                if (bbm::BitmapIsBad(logic[bbm::BitmapByte(b)], b % 4)) bits[b] = static_cast<unsigned char>(bits[b] | (1u << s));
        }
        return true;
    }

    // ---- Maps and tables ----

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        uint8_t failed = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t count = 0;
            const uint32_t* bad = SortedBadBlocks(s, count);
            for (uint32_t i = 0; i < count; ++i) {
                if (bad[i] >= m_RequiredGood.size() || m_RequiredGood[bad[i]] == 0) continue;
                MgrLogPrintf("Dut %d found bad block at %d", s, static_cast<int>(bad[i]));
                failed = static_cast<uint8_t>(failed | (1u << s));
                break;
            }
        }
        if (failed != 0 && m_flashapi_p != nullptr &&
            m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, failed, 0, 0xFF) == 0)
            return true;
        MapBlocks();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapTableBlocks(s);
        CreateTables();
        return false;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (blk + 2 < m_dev_blocks || !m_Logic.Ready()) {
            MbbsScheme::PageDataGet(blk, page, mode, data, win);
            return;
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (data == nullptr || data[0] == nullptr) return;
        mode = DATA_MODE_SET;
        const uint32_t j = blk == m_dev_blocks - 1 ? 0 : 1;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            // Pages 1.. of a table block stay erased; a table without a block is not written.
            const bool placed = m_dwBlockMap[s] != nullptr && m_dwBlockMap[s][blk] != mpf::kNoBlock;
            data[s] = nullptr;
            if (page != 0 || !placed) continue;
            unsigned char* logic = m_Logic.Page(s);
            unsigned char* spare = logic + m_mainarea_sz_bytes;
            std::memcpy(spare + kPatternAt, kMagic[j], 4);
            for (uint32_t i = 0; i < 4; ++i) BCH_4bits_m13(logic + 512 * i, spare + 8 * i, 512, 8);
            unsigned char* phys = m_Phys.Page(s);
            bbm::kMbbsSectors.ToDevice(logic, phys, m_mainarea_sz_bytes, m_page_sz_bytes);
            if (m_dev_word_size == 2) BBMgr_SwapEndian(phys, m_page_sz_bytes, nullptr, 16);
            data[s] = phys;
        }
    }

    uint32_t m_dwBBTLocation = 0;
    uint32_t m_dwBBTReserved = 4;
    uint32_t m_dwBBTInitVersion = 0;

private:
    void Fail(uint16_t line, const char* text) const { SchemeError(ERR_ALG_RUNTIME, line, kFile, text); }

    // Main on the highest good block of the table area, the mirror on the next; a table
    // block that a data partition programs, or none, fails the socket; a mirror without a
    // block is not written.
    void MapTableBlocks(int s) {
        uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) return;
        uint32_t count = 0;
        const uint32_t* bad = SortedBadBlocks(s, count);
        uint32_t found[2] = {mpf::kNoBlock, mpf::kNoBlock};
        uint32_t k = 0;
        for (uint32_t i = 0; i < m_dwBBTReserved && i <= m_dwBBTLocation && k < 2; ++i) {
            const uint32_t b = m_dwBBTLocation - i;
            if (b < m_dev_blocks && !std::binary_search(bad, bad + count, b)) found[k++] = b;
        }
        // Only the data blocks are programmed.
        bool clash = false;
        for (uint32_t n = 0; n < mbbs::kPartitions && !clash; ++n) {
            if (!IsPartitionUsed(n)) continue;
            for (uint64_t lb = m_dwPartitionStart[n];
                 lb < uint64_t{m_dwPartitionStart[n]} + m_dwPartitionLength[n] && lb + 2 < m_dev_blocks && !clash; ++lb)
                clash = map[lb] != mpf::kNoBlock && (map[lb] == found[0] || map[lb] == found[1]);
        }
        map[m_dev_blocks - 1] = found[0];
        map[m_dev_blocks - 2] = found[1];
        if (k != 0 && !clash) return;
        map[m_dev_blocks - 1] = map[m_dev_blocks - 2] = mpf::kNoBlock;
        MgrLogPrintf("Not enough blocks to store BBTable on SKT %d \n", static_cast<int>(SocketNumChange(uint32_t(s) + 1)));
        if (m_flashapi_p != nullptr)
            m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1);
    }

    // Every table rebuilt from the socket's list (the read-back one's when the engine took
    // it): a read-back version + 1, a fresh table 0xFF, or the init version.
    void CreateTables() {
        if (!m_Logic.Ready()) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* logic = m_Logic.Page(s);
            const bool read = (m_Read & (1u << s)) != 0;
            const uint8_t version = read ? static_cast<uint8_t>(logic[m_mainarea_sz_bytes + kVersionAt] + 1) : 0xFF;
            std::memset(logic, 0xFF, m_page_sz_bytes);
            uint32_t count = 0;
            const uint32_t* bad = SortedBadBlocks(s, count);
            for (uint32_t i = 0; i < count; ++i)
                if (bad[i] < m_dev_blocks)
                    logic[bbm::BitmapByte(bad[i])] = bbm::BitmapMarkBad(logic[bbm::BitmapByte(bad[i])], bad[i]);
            logic[m_mainarea_sz_bytes + kVersionAt] = m_bResetVersion ? static_cast<uint8_t>(m_dwBBTInitVersion) : version;
            dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", s,
                      logic[m_mainarea_sz_bytes + kVersionAt]);
        }
    }

    SocketPages m_Logic;
    SocketPages m_Phys;
    std::vector<uint8_t> m_RequiredGood;
    bool m_bResetVersion = false;
    uint8_t m_Exist = 0;  // bit s: socket s has a table or needs none
    uint8_t m_Read = 0;   // bit s: socket s's table was read back
};

BB_REGISTER_SCHEME(BBMgr_MBBS_MPF_BCH4, "Multi bad block scheme multi partition style", 0xf9,
                   "..\\BBMgr_MBBS_MPF_BCH4");
