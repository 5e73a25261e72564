#include "schemes/skiptables/SkipBlockZero.h"

SkipBlockZero::SkipBlockZero(BB_SCHEME_CTOR_PARAMS, const SkipBlockZeroRow& row)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, row.file, row.dtorLine), m_row(row) {}

void SkipBlockZero::BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start) {
    if (blk == 0) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = 0;
        return;
    }
    SkipTranslate(blk, phys, start, 0xF, m_row.file, __LINE__);
}

bool SkipBlockZero::BadBlocksReadNotify() { return BadBlocksCheck(m_row.block0Fails); }

int SkipBlockZero::NeedBBMStyleErase() { return m_row.bbmErase ? 1 : 0; }
