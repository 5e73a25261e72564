// BBMgr_QMP_spBBM: the Qualcomm multi-partition layout for devices whose bad blocks carry
// a mark in the main area of some pages. In the page-check scan it names the pages of each
// block and the main-area bytes that must still be erased, and collects per block the
// sockets on which any of them is not; that table replaces the engine's mark reading.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Console.h"
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

namespace {

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_QMP_spBBM>(params, 0); }
    explicit BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    ~BBMgr_QMP_spBBM() override { dbgprintf("BBMgr_QMP_spBBM Destruct()\n"); }

    int Initialize() override {
        dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
        const int rc = BBMgr_QualcommMPF::Initialize();
        if (m_BBTable == nullptr && m_dev_blocks != 0) {
            m_BBTable.reset(new (std::nothrow) uint8_t[m_dev_blocks]());
            if (m_BBTable == nullptr)
                SchemeError(ERR_ALG_RUNTIME, __LINE__, "Not Enough Available Memory., NULL == m_BBTable\n", nullptr);
        }
        ReadLocation();
        MgrLogPrintf("If use the BBM specified BBM detection, then:\n");
        MgrLogPrintf("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                     int{m_BBMMainLocation}, int{m_BBMMainBytes});
        MgrLogPrintf("In page #%d to #%d, (0 based) of each block\n", int{m_BBMFirstPage},
                     int{m_BBMFirstPage} + int{m_BBMNumPages} - 1);
        MgrLogPrintf("----------------------------------------------\n");
        return rc;
    }

    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }

    int BB_InitialHandleBBMark() override {
        if (m_BBTable != nullptr) std::memset(m_BBTable.get(), 0, m_dev_blocks);
        return 1;
    }

    int BB_MarkGetNumPages(int) override { return m_BBMNumPages; }

    // Every main-area entry expects the erased value and is masked out, except the mark's.
    int BB_MarkQueryPage(int idx, int, int& page, uint16_t* expected, uint16_t* mask) override {
        page = int{m_BBMFirstPage} + idx;
        if (m_dev_word_size != 1 && m_dev_word_size != 2) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, "DEVICE WIDTH not supported!\n", nullptr);
            return 1;
        }
        if (expected == nullptr || mask == nullptr) return 1;
        std::fill(expected, expected + m_mainarea_sz, uint16_t{0xFFFF});
        std::fill(mask, mask + m_mainarea_sz, uint16_t{0xFFFF});
        if (m_dev_word_size == 1) {
            // The byte sits in the low half of the bus word.
            for (uint32_t i = 0; i < m_BBMMainBytes; ++i) mask[m_BBMMainLocation + i] = 0xFF00;
        } else {
            for (uint32_t i = 0; i < m_BBMMainBytes; i += 2)
                mask[m_BBMMainLocation + i / 2] = i + 1 < m_BBMMainBytes ? 0x0000 : 0xFF00;
        }
        return 1;
    }

    uint16_t BB_MarkAnalyzePageResult(int, int blk, uint16_t* result) override {
        uint16_t r = 0;
        if (m_dev_word_size == 1) {
            for (uint32_t i = 0; result != nullptr && i < m_BBMMainBytes; ++i) r |= result[m_BBMMainLocation + i];
        } else if (m_dev_word_size == 2) {
            for (uint32_t i = 0; result != nullptr && i < m_BBMMainBytes; i += 2) r |= result[m_BBMMainLocation + i / 2];
        } else {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, "DEVICE WIDTH not supported!\n", nullptr);
        }
        r &= 0x0F;
        if (m_BBTable != nullptr && blk >= 0 && static_cast<uint32_t>(blk) < m_dev_blocks)
            m_BBTable[static_cast<uint32_t>(blk)] = static_cast<uint8_t>(m_BBTable[static_cast<uint32_t>(blk)] | r);
        return r;
    }

    bool BB_GetBadBlockInfo(unsigned char* table) override {
        if (m_BBTable == nullptr || table == nullptr) return false;
        std::memcpy(table, m_BBTable.get(), m_dev_blocks);
        return true;
    }

    std::unique_ptr<uint8_t[]> m_BBTable;
    uint16_t m_BBMFirstPage = 0;
    uint16_t m_BBMNumPages = 2;
    uint16_t m_BBMMainLocation = 0;
    uint16_t m_BBMMainBytes = 0;

private:
    // The four location settings, each kept only when it passes its test (a refused one
    // is reported and its default stays); the defaults are set again every time.
    void ReadLocation() {
        const uint32_t pages = m_pages_per_block;
        const uint32_t words = m_mainarea_sz;
        m_BBMFirstPage = 0;
        m_BBMNumPages = 2;
        m_BBMMainLocation = 0;
        m_BBMMainBytes = static_cast<uint16_t>(m_dev_word_size);
        uint32_t v = 0;
        if (Accepted("BBM location Page within Block", v, [&] { return v < pages; }))
            m_BBMFirstPage = static_cast<uint16_t>(v);
        if (Accepted("BBM location Pages", v, [&] { return v <= pages - m_BBMFirstPage; }))
            m_BBMNumPages = static_cast<uint16_t>(v);
        // Never a page past the block.
        if (m_BBMNumPages > pages - m_BBMFirstPage) m_BBMNumPages = static_cast<uint16_t>(pages - m_BBMFirstPage);
        if (Accepted("BBM location in Main Area", v, [&] { return v < words; }))
            m_BBMMainLocation = static_cast<uint16_t>(v);
        const uint64_t room = uint64_t{words - m_BBMMainLocation} * m_dev_word_size;
        if (Accepted("BBM bytes in Main Area", v, [&] { return v != 0 && v <= room; }))
            m_BBMMainBytes = static_cast<uint16_t>(v);
        // No mark position outside the main area (a page with fewer bytes than the default).
        if (m_BBMMainBytes > room) m_BBMMainBytes = static_cast<uint16_t>(room);
    }
    // True when the setting is present and passes its test; a present one that fails is
    // reported.
    template <class Test>
    bool Accepted(const char* name, uint32_t& v, Test pass) {
        if (!SettingPresent(name, &v)) return false;
        if (pass()) return true;
        char text[96];
        std::snprintf(text, sizeof text, "Unexpected setting for %s", name);
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        return false;
    }
    static constexpr const char* kFile = "BBMgr_QMPwithSpecialBBM";
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_QMP_spBBM, "QMP with Special BB Mark", 0xdb, "..\\BBMgr_QMPwithSpecialBBM");
