// BBMgr_Skip_MTK8636: the plain skip layout, with the bad blocks found by the engine's
// page-check scan: pages 0 and 1 of every block are read and the two mark bytes in the
// middle of the page (the MTK controller's layout) compared with 0xFF on every socket.
// Only 8-bit devices with 2048 + 64 byte pages are accepted.
#include <cstring>
#include <memory>
#include <new>

#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_MTK8636 : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_MTK8636";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_MTK8636>(params, 0);
    }

    explicit BBMgr_Skip_MTK8636(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_MTK8636: dtor\n") {
        dbgprintf("BBMgr_Skip_MTK8636: Ctor\n");
    }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        if (!m_table) m_table.reset(new (std::nothrow) unsigned char[m_dev_blocks]);
        if (!m_table) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not Enough Available Memory.");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
        std::memset(m_table.get(), 0, m_dev_blocks);
        dbgprintf("BBMARKPOS1 = 0x%d\n", static_cast<int>(MarkWord()));
        dbgprintf("BBMARKPOS2 = 0x%d\n", static_cast<int>(MarkWord() + 1));
        if (m_dev_word_size != 1) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Current only support 8 bit device.");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
        if (m_mainarea_sz != 2048 || m_spare_sz != 64) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Current only support 2048+64 8bit.");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
        return rc;
    }

    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }

    int BB_InitialHandleBBMark() override {
        if (m_table) std::memset(m_table.get(), 0, m_dev_blocks);
        return 1;
    }

    int BB_MarkGetNumPages(int) override { return 2; }

    // The mark words compare their low byte with the erased 0xFF (an 8-bit device reads
    // the high byte as 0, so it is masked out); every other word is masked out.
    int BB_MarkQueryPage(int idx, int, int& page, uint16_t* expected, uint16_t* mask) override {
        page = idx;
        for (uint32_t w = 0; w < m_page_sz; ++w) {
            expected[w] = 0xFFFF;
            mask[w] = 0xFFFF;
        }
        for (uint32_t w : {MarkWord(), MarkWord() + 1}) {
            if (w >= m_page_sz) continue;
            expected[w] = 0xFFFF;
            mask[w] = 0xFF00;
        }
        return 1;
    }

    // A socket whose bit is set in either mark word differs there: the block is bad on it.
    uint16_t BB_MarkAnalyzePageResult(int, int blk, uint16_t* result) override {
        if (MarkWord() + 1 >= m_page_sz) return 0;
        const uint32_t differs = (result[MarkWord()] | result[MarkWord() + 1]) & ActiveDUTMaskGet() & 0x0F;
        if (m_table && blk >= 0 && static_cast<uint32_t>(blk) < m_dev_blocks)
            m_table[blk] = static_cast<unsigned char>(m_table[blk] | differs);
        return 0;
    }

    bool BB_GetBadBlockInfo(unsigned char* table) override {
        if (!m_table) return false;
        std::memcpy(table, m_table.get(), m_dev_blocks);
        return true;
    }

private:
    uint32_t MarkWord() const { return m_mainarea_sz / 2; }

    std::unique_ptr<unsigned char[]> m_table;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MTK8636, "Skip MTK8636", 0x122, "..\\BBMgr_Skip_MTK8636");
