#include "schemes/skip/SkipRequiredGood.h"

#include "phapi/LM_Phapi.h"

void SkipLargePageRequire(const BadBlockMgr& scheme, uint16_t line, const char* file) {
    if (scheme.m_spare_sz != 64)
        scheme.SchemeError(ERR_ALG_RUNTIME, line, file, "Only Large page devices supportted by this BBM now");
}

SkipRequiredGood::SkipRequiredGood(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine,
                                   const char* prefix)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, file, dtorLine), m_own_file(file), m_prefix(prefix) {}

int SkipRequiredGood::Initialize() {
    const int rc = BBMgr_Skip::Initialize();
    SkipLargePageRequire(*this, __LINE__, m_own_file);
    RequiredRangeRead();
    if (!m_width_checked) {
        m_width_checked = true;
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_own_file, "device data width specified niether 16 nor 8!?");
    }
    return rc;
}

int SkipRequiredGood::ReportBadBlock(uint16_t socketMask, uint32_t blk) {
    if (m_bInitialized == 0) SchemeError(ERR_ASSERT, __LINE__, m_own_file, "not intialized");
    int stop = 0;
    // The range ends in 64 bits, so a range reaching the top of the numbers still holds.
    const uint64_t end = uint64_t{m_required_start} + m_required_count;
    const bool required = blk >= m_required_start && blk < end;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((socketMask & (1u << s)) == 0) continue;
        if (m_usBadBlkTotal[s] != 0xFFFFFFFFu) ++m_usBadBlkTotal[s];
        if (required) {
            zt_printf("%s ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", m_prefix,
                      static_cast<int>(blk), static_cast<int>(m_required_start),
                      static_cast<int>(static_cast<uint32_t>(end - 1)));
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s),
                                               (blk << 12) + 0x800u, 0) == 0)
                stop = 1;
            continue;
        }
        if (m_BadBlkTable_p[s] != nullptr && m_usBadBlkFound[s] < ListEntries()) {
            m_BadBlkTable_p[s][m_usBadBlkFound[s]].dwBadBlk = blk;
            m_BadBlkTable_p[s][m_usBadBlkFound[s]].dwReplaceBlk = 0;
            ++m_usBadBlkFound[s];
        }
    }
    return stop;
}
