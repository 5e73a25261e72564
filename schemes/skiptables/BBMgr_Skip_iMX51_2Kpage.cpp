// BBMgr_Skip_iMX51_2Kpage: the i.MX51 2K-page layout. Up to 16 partitions in bytes, each
// with its data blocks programmed and the rest of it left out; the blocks placed by the
// skip translation; per socket a main ("Bbt0", logical D - 1) and a mirror ("1tbB",
// logical D - 2) bad-block table page, each a two-bit bitmap with the BCH-4 code of its
// first 520 bytes, on the socket's highest and second-highest good blocks.
#include <cstring>

#include "bbm/BlockBitmap.h"
#include "bbm/GoodBlocks.h"
#include "codecs/SkipTableBch.h"
#include "platform/Console.h"
#include "schemes/skiptables/PartitionSkip.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_iMX51_2Kpage";
constexpr pskip::PartitionSkipRow kRow{{"SMP", "SMP Partition Number", 16, pskip::Unit::Bytes, true},
                                       pskip::Selection::Fixed,
                                       pskip::MarkRule::None,
                                       0,
                                       mpf::FailLine::Dut,
                                       true,
                                       kFile,
                                       "BBMgr_Skip_iMX51_2Kpage: dtor\n"};

constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kBitmapBytes = 512;  // the bitmap ends below the signature
constexpr uint32_t kCoded = 520;
constexpr unsigned char kMirror[8] = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF};
constexpr unsigned char kMain[8] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF};

class BBMgr_Skip_iMX51_2Kpage : public PartitionSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_iMX51_2Kpage>(params, 0);
    }
    explicit BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS) : PartitionSkip(BB_SCHEME_CTOR_ARGS, kRow) {
        uint32_t offset = 0;
        if (SettingPresent("Bad Block Marker Offset", &offset)) m_bbmark_offset = offset;
    }
    ~BBMgr_Skip_iMX51_2Kpage() override {
        if (m_tables != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m_tables);
    }

    int Initialize() override {
        m_ready = false;
        m_mapped = false;
        const int rc = PartitionSkip::Initialize();
        if (m_dwPartitionNum == 0) return rc;  // refused (reported) or nothing to program
        if (m_mainarea_sz_bytes != kMainBytes) {
            dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return rc;
        }
        if (m_dev_blocks > 4 * kBitmapBytes || m_dev_blocks < m_blk_bad_max + 2) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Device too large for the bad block table page");
            return rc;
        }
        if (m_tables == nullptr) m_tables = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(UnitBytes() * 4));
        if (m_tables == nullptr || m_dwBlockMap[MAX_SOCKET_NUM - 1] == nullptr) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
            return rc;
        }
        std::memset(m_tables, 0xFF, UnitBytes() * 4);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::memcpy(TablePage(s, 0) + kBitmapBytes, kMirror, 8);
            std::memcpy(TablePage(s, 1) + kBitmapBytes, kMain, 8);
            for (int t = 0; t < 2; ++t) ECC_Skip_iMX51_8BYTE(TablePage(s, t), TablePage(s, t) + kCoded);
        }
        m_ready = true;
        return rc;
    }

    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        m_mapped = false;
        if (!m_ready) return false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t* map = m_dwBlockMap[s];
            for (uint32_t j = 0; j < m_dev_blocks; ++j) map[j] = kNoBlock;
            for (uint32_t j = 0; j < m_dev_blocks - m_blk_bad_max; ++j) {
                uint32_t phys[MAX_SOCKET_NUM] = {};
                SkipTranslate(j, phys, 0, 1u << s, kFile, __LINE__);
                map[j] = phys[s] < m_dev_blocks ? phys[s] : kNoBlock;
            }
            map[m_dev_blocks - 1] = NthHighestGood(*this, s, 0);
            map[m_dev_blocks - 2] = NthHighestGood(*this, s, 1);
            for (int t = 0; t < 2; ++t) {
                unsigned char* page = TablePage(s, t);
                std::memset(page, 0xFF, kBitmapBytes);
                const uint32_t n = ListedCount(s);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
                    if (b < m_dev_blocks) page[bbm::BitmapByte(b)] = bbm::BitmapMarkBad(page[bbm::BitmapByte(b)], b);
                }
                ECC_Skip_iMX51_8BYTE(page, page + kCoded);
            }
        }
        m_mapped = true;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (DataOnTables(s)) {
                MgrLogPrintf("Not enough good blocks for data and tables on DUT%d \n",
                             static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    return true;
            }
        return false;
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_mapped && blk < m_dev_blocks ? m_dwBlockMap[s][blk] : kNoBlock;
    }
    using BBMgr_Skip::BlockNumTranslate;

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (m_mapped && data != nullptr && page == 0 && blk + 2 >= m_dev_blocks && blk < m_dev_blocks) {
            mode = DATA_MODE_SET;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, blk + 1 == m_dev_blocks ? 1 : 0);
            return;
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }

protected:
    // Each partition's data blocks on, the rest of it off; after the last partition every
    // block off up to the two table blocks, which are on.
    void SelectBlocks() override {
        FlashProgAPI* host = m_flashapi_p;
        uint32_t after = 0;
        for (uint32_t i = 0; i < m_dwPartitionNum; ++i) {
            const uint32_t start = m_dwPartitionStart[i], end = m_dwPartitionEnd[i];
            for (uint32_t b = start; b <= end; ++b) host->SectorSelectSet(1, b, b - start < m_dwPartitionLength[i] ? 1 : 0);
            after = end + 1;
        }
        for (uint32_t b = after; b + 2 < m_dev_blocks; ++b) host->SectorSelectSet(1, b, 0);
        for (uint32_t b = m_dev_blocks >= 2 ? m_dev_blocks - 2 : 0; b < m_dev_blocks; ++b) host->SectorSelectSet(1, b, 1);
        host->SectorSelectApply();
    }

private:
    uint32_t UnitBytes() const { return 2 * m_page_sz_bytes; }
    // Socket s's mirror (t = 0) or main (t = 1) table page.
    unsigned char* TablePage(int s, int t) const {
        return m_tables + size_t{UnitBytes()} * static_cast<uint32_t>(s) + size_t{m_page_sz_bytes} * static_cast<uint32_t>(t);
    }
    // A data block of the image on one of socket s's table blocks.
    bool DataOnTables(int s) const {
        const uint32_t* map = m_dwBlockMap[s];
        const uint32_t main = map[m_dev_blocks - 1], mirror = map[m_dev_blocks - 2];
        for (uint32_t i = 0; i < m_dwPartitionNum; ++i)
            for (uint32_t k = 0; k < m_dwPartitionLength[i]; ++k) {
                const uint32_t j = m_dwPartitionStart[i] + k;
                if (j + 2 >= m_dev_blocks || j >= m_dev_blocks) break;
                if (map[j] != kNoBlock && (map[j] == main || map[j] == mirror)) return true;
            }
        return false;
    }

    unsigned char* m_tables = nullptr;
    bool m_ready = false;
    bool m_mapped = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_iMX51_2Kpage, "Skip_iMX51_2Kpage", 0xc5, "..\\BBMgr_Skip_iMX51_2Kpage");
