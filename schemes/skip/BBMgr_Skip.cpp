#include "schemes/skip/BBMgr_Skip.h"

#include <algorithm>

#include "platform/Console.h"

BB_REGISTER_SCHEME(BBMgr_Skip, "Skip Bad Blocks", 0x1, "..\\BBMgr_Skip");

BadBlockMgr* BBMgr_Skip::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_Skip>(params, 0);
}

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file), m_dtorLine(dtorLine) {}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("%s", m_dtorLine); }

void BBMgr_Skip::BlockNumTranslate(uint32_t blk, uint32_t* phys) { BlockNumTranslate(blk, phys, 0); }

uint32_t BBMgr_Skip::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start) {
    SkipTranslate(blk, phys, start, 0xF, m_file, __LINE__);
}
