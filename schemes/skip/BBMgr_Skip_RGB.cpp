// BBMgr_Skip_RGB: the skip layout for targets that need a range of blocks good, the
// range from the user's settings.
#include "phapi/LM_Phapi.h"
#include "schemes/skip/SkipRequiredGood.h"

namespace {

class BBMgr_Skip_RGB : public SkipRequiredGood {
public:
    static constexpr const char* kFile = "BBMgr_Skip_RGB";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_RGB>(params, 0); }

    explicit BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS)
        : SkipRequiredGood(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_RGB: dtor\n", "BBMgr_Skip_RGB::ReportBadBlock()") {}

protected:
    void RequiredRangeRead() override {
        if (m_flashapi_p == nullptr ||
            m_flashapi_p->SFValueGet("Required good block area: Start block", &m_required_start) == 0)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile,
                        "Missed Special Feature 'Required good block area: Start block'");
        if (m_flashapi_p == nullptr ||
            m_flashapi_p->SFValueGet("Required good block area: Number of blocks", &m_required_count) == 0)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile,
                        "Missed Special Feature 'Required good block area: Number of blocks'");
        zt_printf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                  static_cast<int>(m_required_start), static_cast<int>(m_required_count));
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_RGB, "Skip with Required Good Blocks", 0x5e, "..\\BBMgr_Skip_RGB");
