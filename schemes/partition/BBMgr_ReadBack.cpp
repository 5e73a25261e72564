// BBMgr_ReadBack: a window of chip blocks read back into the image, for read jobs and
// master loading. Chip blocks S .. S + N - 1 go to the same image blocks, or with the
// move setting to image blocks 0 .. N - 1; pages outside the window, and bad blocks
// unless they are to be read too, get no data pointer, so nothing is transferred for
// them. Bad blocks may be found by a mark at a spare word the user names.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/SpecialMarkTable.h"
#include "platform/Console.h"

namespace {

class BBMgr_ReadBack : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_ReadBack";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_ReadBack>(params, 0);
    }

    explicit BBMgr_ReadBack(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_ReadBack() override { dbgprintf("BBMgr_ReadBack: dtor\n"); }

    int Initialize() override {
        static const char* const kBanner[] = {
            "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
            "This BBM can only be used for 'Load Master' or 'Read Job'\n",
            "If you machine get dead while read or verify, Please ask Quorlan Algo Engineer\n",
            "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
            "properly\n",
            "\nAnd, it's prefered to close the 'partial download' feature\n",
            "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
        };
        for (const char* line : kBanner) Log(line);
        zt_printf("BBMgr_ReadBack::Initialize()\n");
        const int rc = BadBlockMgr::Initialize();

        m_read_bad = Setting("BBM RB: Read Bad Blocks", 0) != 0;
        m_move = Setting("BBM RB: Move Read Blocks", 0) != 0;
        // The count is not known yet, so the first block is held against the device
        // (move) or the preset count (no move).
        const uint32_t preset = std::min(m_dev_blocks, m_img_blocks);
        const uint32_t first = Setting("BBM RB: Read Chip Blocks From", 0);
        m_first = first < (m_move ? m_dev_blocks : preset) ? first : 0;
        const uint32_t total = Setting("BBM RB: Total Read Blocks", preset);
        if (m_move) {
            const bool fits = total != 0 && total <= m_img_blocks && uint64_t{m_first} + total <= m_dev_blocks;
            m_count = fits ? total : m_dev_blocks - m_first;
            m_count = std::min(m_count, m_img_blocks);
        } else {
            const bool fits = total != 0 && uint64_t{m_first} + total <= preset;
            m_count = fits ? total : preset - m_first;
        }

        MarkTableBuild();

        Log("\nAccording the default settings and/or the special feature settings, \n");
        Log("This BBM will work as below information: \n");
        if (m_read_bad) {
            Log("As enabled to read the bad block, Please pay attention to the below settings:\n");
            Log("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
            Log("___2nd, Verify may have errors because of the error-bits;\n\n");
        }
        const long long s = m_first;
        const long long last = s + m_count - 1;
        MgrLogPrintf("Only blocks #%lldth ~ #%lldth of the chip will be read and other location of the image file is "
                     "meaningless\n",
                     s, last);
        if (m_move)
            MgrLogPrintf("#%lldth ~ #%lldth blocks of the chip will located from 0th ~ #%lldth blocks of the image "
                         "file.\n",
                         s, last, static_cast<long long>(m_count) - 1);
        else
            MgrLogPrintf("#%lldth ~ #%lldth blocks of the chip will located at the same location of the image file.\n",
                         s, last);
        Log("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
            "range!\n");
        return rc;
    }

    // Image block blk is chip block blk (+ S with the move setting) on every socket; a
    // socket where that block is listed bad gets none unless bad blocks are read.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (phys == nullptr) {
            SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: phys != NULL");
            return;
        }
        const uint64_t chip = ChipBlock(blk);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            phys[s] = chip > 0xFFFFFFFFu ? kNoBlock : static_cast<uint32_t>(chip);
            if (m_read_bad || !ListedBad(s, chip)) continue;
            zt_printf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s + 1, static_cast<int>(chip));
            phys[s] = kNoBlock;
        }
    }

    uint32_t NumBlocksProgGet() override { return WindowEnd(); }
    uint32_t NumBlocksReadGet() override { return WindowEnd(); }

    // The read rules hold for every page pointer this scheme hands out.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (data == nullptr) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, win);
            return;
        }
        unsigned char* p = nullptr;
        PageDataGetRead(blk, page, p, win);
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
    }

    // The image position of the page inside the window, else none; none too for a block
    // that is bad on any socket unless bad blocks are read.
    void PageDataGetRead(uint32_t blk, uint32_t page, unsigned char*& data, ImagePageInfo& win) override {
        data = nullptr;
        if (m_move ? blk >= m_count : (blk < m_first || uint64_t{blk} >= uint64_t{m_first} + m_count)) {
            if (page == 0)
                zt_printf(m_move ? "PageDataGetRead Block #%d over range B\n" : "PageDataGetRead Block #%d over range A\n",
                          static_cast<int>(blk));
            return;
        }
        if (!m_read_bad) {
            // The chip block the page is read from, as the translation gives it.
            const uint64_t chip = ChipBlock(blk);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                if (!ListedBad(s, chip)) continue;
                if (page == 0)
                    zt_printf("PageDataGetRead Bad block at dut #%d, block #%d\n", s + 1, static_cast<int>(chip));
                return;
            }
        }
        BadBlockMgr::PageDataGetRead(blk, page, data, win);
    }

    bool BadBlocksReadNotify() override { return false; }

    int HasSpecialBBmark() override { return m_marks.Exists() ? 1 : 0; }
    const uint16_t* GetSpecialBBmark() override { return m_marks.Codes(); }

private:
    uint32_t Setting(const char* name, uint32_t preset) {
        uint32_t v = preset;
        if (m_flashapi_p == nullptr || m_flashapi_p->SFValueGet(name, &v) == 0) v = preset;
        return v;
    }
    void Log(const char* text) { MgrLogMsg(text, static_cast<int>(std::strlen(text))); }

    uint64_t ChipBlock(uint32_t blk) const { return uint64_t{blk} + (m_move ? m_first : 0); }
    uint32_t WindowEnd() const {
        const uint64_t end = m_move ? uint64_t{m_count} : uint64_t{m_first} + m_count;
        return static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFu));
    }
    bool ListedBad(int s, uint64_t chip) const {
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j)
            if (m_BadBlkTable_p[s][j].dwBadBlk == chip) return true;
        return false;
    }

    // A style from 1 to 6 at the named spare word, the end code after it; none without
    // a style, and none (after the error) for a bad style or location.
    void MarkTableBuild() {
        m_marks.Free();
        uint32_t style = 0;
        if (m_flashapi_p == nullptr || m_flashapi_p->SFValueGet("BBM RB: BB Mark Style", &style) == 0 || style == 0)
            return;
        if (style > SPBBM_HIGH_ANY) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Unexpected setting for BBM RB: BB Mark Style");
            return;
        }
        uint32_t location = 0;
        if (m_flashapi_p->SFValueGet("BBM RB: BB Mark Location", &location) == 0) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
            return;
        }
        if (location >= m_spare_sz) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
            return;
        }
        const uint64_t entries = uint64_t{m_spare_sz} + 10;
        if (entries > 0xFFFFFFFFu || !m_marks.Allocate(m_flashapi_p, static_cast<uint32_t>(entries))) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block mark table.");
            return;
        }
        m_marks.Set(location, static_cast<uint16_t>(style));
        for (uint32_t i = location + 1; i < m_marks.Size(); ++i) m_marks.Set(i, SPBBM_END);
        MgrLogPrintf("BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(location), style);
    }

    bool m_read_bad = false;
    bool m_move = false;
    uint32_t m_first = 0;  // S
    uint32_t m_count = 0;  // N
    SpecialMarkTable m_marks;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_ReadBack, "BBM_ReadBack", 0x8c, "..\\BBMgr_ReadBack");
