// "Multiple Partition Uboot" (0xb8): the generic 16-partition layout, plus on every socket
// a main ("Bbt0") and a mirror ("1tbB") bad-block table on page 0 of the last and the
// second-last block, fixed on every socket, in the i.MX controller's 528-byte sectors with
// its Reed-Solomon check bytes; the rest of both blocks is erased. The four top blocks must
// be good. Bad blocks are found by comparing bytes 512, 517 and 2048 of page 0 with 0xFF:
// a block is bad on a socket that differs at all three.
#include <cstring>
#include <vector>

#include "bbm/GoodBlocks.h"
#include "codecs/Rs9Nfc.h"
#include "phapi/LM_Phapi.h"
#include "schemes/bbt_controllers/BbtCore.h"
#include "schemes/multipartition/BBMgr_GenericMPF.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_Uboot";
constexpr uint32_t kMain = 2048, kSpare = 64;      // the only page the sector layout covers
constexpr uint32_t kMarkBytes[3] = {512, 517, 2048};  // bytes compared whole in the mark scan

}  // namespace

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MPF_Uboot>(params, 0); }
    explicit BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}

    int Initialize() override {
        const int rc = BBMgr_GenericMPF::Initialize();
        if (m_mainarea_sz_bytes != kMain || m_page_sz_bytes != kMain + kSpare) {
            Fail(__LINE__, "Page Size is not supported");
            return rc;
        }
        if (m_dev_blocks / 4 > m_mainarea_sz_bytes) {
            Fail(__LINE__, "Bad block manager does not support creating tables larger than 1 page.");
            return rc;
        }
        // The table pages would replace data programmed into the two table blocks.
        for (uint32_t j = 0; j < kPartitions; ++j) {
            if (!IsPartitionUsed(j)) continue;
            if (uint64_t{m_dwPartitionStart[j]} + m_dwPartitionLength[j] > m_dev_blocks - 2) {
                Fail(__LINE__, "Partition data overlaps the bad-block table blocks.");
                return rc;
            }
        }
        if (!m_TablePage.Allocate(m_flashapi_p, m_page_sz_bytes) || !m_Blank.Allocate(m_flashapi_p, m_page_sz_bytes)) {
            Fail(__LINE__, "Not Enough Available memory.");
            return rc;
        }
        m_Blank.Fill(0xFF);
        m_BadMarkInfo.assign(m_dev_blocks, 0);
        for (uint32_t b : {m_dev_blocks - 2, m_dev_blocks - 1}) {
            m_flashapi_p->SectorSelectSet(1, b, 1);
            m_flashapi_p->SectorSelectApply();
        }
        return rc;
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (blk < m_dev_blocks - 2) {
            BBMgr_GenericMPF::BlockNumTranslate(blk, phys);
            return;
        }
        if (phys != nullptr)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
    }
    using BBMgr_Skip::BlockNumTranslate;

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (blk < m_dev_blocks - 2) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, win);
            return;
        }
        if (data == nullptr || !m_TablePage.Ready()) return;
        if (page != 0) {
            mode = DATA_MODE_GANG;
            data[0] = m_Blank.Page(0);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t count = 0;
            const uint32_t* bad = mpf::SortedBadBlocks(*this, s, count);
            bbt::WriteSectorTable(m_TablePage.Page(s), m_page_sz_bytes, blk == m_dev_blocks - 1, bad, count,
                                  m_dev_blocks, &RS9_NFC, m_mainarea_sz_bytes / bbt::kSectorData);
        }
        m_TablePage.HandOut(mode, data);
    }

    bool BadBlocksReadNotify() override {
        const bool rc = BBMgr_GenericMPF::BadBlocksReadNotify();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t count = 0;
            const uint32_t* bad = mpf::SortedBadBlocks(*this, s, count);
            bool failed = false;
            for (uint32_t i = 0; i < count; ++i) {
                if (uint64_t{bad[i]} + 4 < m_dev_blocks) continue;
                MgrLogPrintf("Device failed due to bad block in table area: skt:%d blkNum:%d", s,
                             static_cast<int>(bad[i]));
                if (m_flashapi_p != nullptr)
                    m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_BBDETECT, static_cast<uint8_t>(1u << s), 0, 0);
                failed = true;
                break;
            }
            if (!rc && !failed) CheckDataBelowTables(s);
        }
        return rc;
    }

    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        std::fill(m_BadMarkInfo.begin(), m_BadMarkInfo.end(), uint8_t{0});
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return 1; }
    // Every byte compared in its upper half against 0, the three mark bytes whole against 0x00FF.
    int BB_MarkQueryPage(int idx, int, int& page, uint16_t* expected, uint16_t* mask) override {
        page = idx;
        if (expected == nullptr || mask == nullptr) return 1;
        const uint32_t words = m_page_size + m_spare_sz;
        for (uint32_t k = 0; k < words; ++k) {
            expected[k] = 0x00FF;
            mask[k] = 0x00FF;
        }
        for (uint32_t k : kMarkBytes)
            if (k < words) mask[k] = 0x0000;
        return 1;
    }
    uint16_t BB_MarkAnalyzePageResult(int, int blk, uint16_t* result) override {
        if (result == nullptr) return 0;
        const uint32_t words = m_page_size + m_spare_sz;
        uint16_t v = 0xFFFF;
        for (uint32_t k : kMarkBytes) v = static_cast<uint16_t>(v & (k < words ? result[k] : 0));
        if (v != 0 && blk >= 0 && static_cast<uint32_t>(blk) < m_BadMarkInfo.size())
            m_BadMarkInfo[static_cast<uint32_t>(blk)] = static_cast<uint8_t>(v);
        return 0;
    }
    bool BB_GetBadBlockInfo(unsigned char* bits) override {
        if (bits == nullptr || m_BadMarkInfo.empty()) return false;
        std::memcpy(bits, m_BadMarkInfo.data(), m_BadMarkInfo.size());
        return true;
    }

private:
    void Fail(uint16_t line, const char* text) const { SchemeError(ERR_ALG_RUNTIME, line, kFile, text); }

    // A data block that the socket's bad blocks push onto a table block has no block: the
    // partition lacks blocks on that socket (unless already reported for it).
    void CheckDataBelowTables(int s) {
        const uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) return;
        for (uint32_t j = 0; j < kPartitions; ++j) {
            if (!IsPartitionUsed(j) || m_dwPartitionBadBlks[s][j] > m_dwPartitionSize[j] - m_dwPartitionLength[j])
                continue;
            for (uint32_t i = 0; i < m_dwPartitionLength[j]; ++i) {
                const uint32_t lb = m_dwPartitionStart[j] + i;
                if (lb >= m_dev_blocks - 2 || map[lb] < m_dev_blocks - 2) continue;
                ReportShortage(j, s);
                return;
            }
        }
    }

    SocketPages m_TablePage;
    SocketPages m_Blank;
    std::vector<uint8_t> m_BadMarkInfo;
};

BB_REGISTER_SCHEME(BBMgr_MPF_Uboot, "Multiple Partition Uboot", 0xb8, "..\\BBMgr_MPF_Uboot");
