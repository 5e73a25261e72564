// "None": logical block n is physical block n on every socket.
#include "bbm/BBMgr_None.h"

BB_REGISTER_SCHEME(BBMgr_None, "None", 0x0, "..\\BBMgr_None");

namespace {
constexpr uint32_t kLargePageMainWords = 2048;
constexpr uint32_t kLargePageMarkOffset = 48;
}  // namespace

BadBlockMgr* BBMgr_None::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_None>(params, 0);
}

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
    uint32_t markSetting = 0;
    if (m_flashapi_p == nullptr || m_flashapi_p->SFValueGet("Bad Block Marker Offset", &markSetting) == 0)
        return;
    if (markSetting != 1) return;
    if (m_page_size == kLargePageMainWords)
        m_bbmark_offset = kLargePageMarkOffset;
    else
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kNoneFile, "Invalid setting for \"BB Marker Offset\"");
}

BBMgr_None::~BBMgr_None() { zt_printf("BBMgr_None: dtor\n"); }

void BBMgr_None::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
}

uint32_t BBMgr_None::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

uint32_t BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }
