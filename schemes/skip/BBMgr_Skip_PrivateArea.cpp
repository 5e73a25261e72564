// BBMgr_Skip_PRA: the skip layout limited to the target's private area: only its first
// blocks (a setting, 33 unless set) are programmed, read and verified.
#include <algorithm>

#include "phapi/LM_Phapi.h"
#include "schemes/skip/SkipRequiredGood.h"

namespace {

class BBMgr_Skip_PRA : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_PrivateArea";
    static constexpr uint32_t kDefaultArea = 33;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_PRA>(params, 0); }

    explicit BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_PRA: dtor\n") {}

    int Initialize() override {
        const int rc = BBMgr_Skip::Initialize();
        SkipLargePageRequire(*this, __LINE__, kFile);
        m_private_blocks = kDefaultArea;
        if (m_flashapi_p == nullptr || m_flashapi_p->SFValueGet("Blocks of Private Area", &m_private_blocks) == 0)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Missed Special Feature 'Blocks of Private Area'");
        if (m_dev_blocks - m_blk_bad_max < m_private_blocks)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
        zt_printf("Blocks of Private Area=#%d\n", static_cast<int>(m_private_blocks));
        return rc;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_private_blocks); }

private:
    uint32_t m_private_blocks = kDefaultArea;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_PRA, "Skip Bad Blocks within PrivateArea", 0x6b, "..\\BBMgr_Skip_PrivateArea");
