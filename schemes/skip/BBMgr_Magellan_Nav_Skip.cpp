// BBMgr_Magellan_Nav_Skip: the skip layout for 8-bit targets that mark a bad block in
// spare byte 5 of its mark page.
#include "bbm/SpecialMarkTable.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Magellan_Nav_Skip : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Magellan_Nav_Skip";
    static constexpr uint32_t kEntries = 64;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Magellan_Nav_Skip>(params, 0);
    }

    explicit BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Magellan_Nav_Skip: dtor\n") {}

    // The table is built once, before the base set-up.
    int Initialize() override {
        if (!m_marks.Exists()) {
            if (!m_marks.Allocate(m_flashapi_p, kEntries))
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block mark table.");
            else if (m_dev_word_size == 1)
                m_marks.Set(5, SPBBM_LOW_ALL);
            else
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        }
        return BBMgr_Skip::Initialize();
    }

    int HasSpecialBBmark() override { return 1; }
    const uint16_t* GetSpecialBBmark() override { return m_marks.Codes(); }

private:
    SpecialMarkTable m_marks;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Magellan_Nav_Skip, "Magellan Navigation large blocks", 0x96, "..\\BBMgr_Magellan_Nav_Skip");
