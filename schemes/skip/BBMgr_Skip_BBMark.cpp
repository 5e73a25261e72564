// BBMgr_Skip_BBMark: the skip layout for targets that mark bad blocks at spare words 0
// and 5 and at one more word the user names. A block counts as bad only when every one
// of these positions of its mark page is marked; on 16-bit devices a setting chooses the
// whole word, its low byte or its high byte.
#include <cstdio>

#include "bbm/SpecialMarkTable.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_BBMark : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_BBMark";
    static constexpr uint32_t kEntries = 32;  // the last one is the end

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_BBMark>(params, 0);
    }

    explicit BBMgr_Skip_BBMark(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_BBMark: dtor\n") {}

    // The table and its settings are taken once; later calls keep the first table.
    int Initialize() override {
        const int rc = BBMgr_Skip::Initialize();
        if (m_marks.Exists()) return rc;
        const bool allocated = m_marks.Allocate(m_flashapi_p, kEntries);
        uint32_t offset = 0;
        uint32_t mask = 0;
        SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, kFile);
        if (m_flashapi_p != nullptr) m_flashapi_p->SFValueGet("Bad Block Mark Masks", &mask);
        if (!allocated) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block mark table.");
            return rc;
        }
        if (m_dev_word_size != 1 && m_dev_word_size != 2) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
            return rc;
        }
        // The offset names an entry before the end; any other would write past it.
        const bool offsetFits = offset < kEntries - 1;
        if (!offsetFits) Unexpected("Bad Block Marker Offset", __LINE__);
        if (m_dev_word_size == 1) {
            m_marks.Set(0, SPBBM_LOW_ALL);
            for (uint32_t i = 1; i <= 4; ++i) m_marks.Set(i, SPBBM_SKIP);
            m_marks.Set(5, SPBBM_LOW_ALL);
            if (offsetFits) m_marks.Set(offset, SPBBM_LOW_ALL);
        } else if (mask < 3) {
            static constexpr uint16_t kCodes[3] = {SPBBM_WORD_ALL, SPBBM_LOW_ALL, SPBBM_HIGH_ALL};
            const uint16_t c = kCodes[mask];
            m_marks.Set(0, c);
            m_marks.Set(5, c);
            if (offsetFits) m_marks.Set(offset, c);
            // Words 1 to 4 are never marks, whatever the offset.
            for (uint32_t i = 1; i <= 4; ++i) m_marks.Set(i, SPBBM_SKIP);
        } else {
            // Such a table would mark nothing, and factory bad blocks would be programmed.
            Unexpected("Bad Block Mark Masks", __LINE__);
        }
        return rc;
    }

    int HasSpecialBBmark() override { return 1; }
    const uint16_t* GetSpecialBBmark() override { return m_marks.Codes(); }

private:
    void Unexpected(const char* setting, uint16_t line) const {
        char text[96];
        std::snprintf(text, sizeof text, "Unexpected setting for %s", setting);
        SchemeError(ERR_ALG_RUNTIME, line, kFile, text);
    }

    SpecialMarkTable m_marks;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_BBMark, "Skip with Specail Bad Block Mark", 0x3c, "..\\BBMgr_Skip_BBMark");
