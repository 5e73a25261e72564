#include "schemes/rba_vendor/TableReadBack.h"

#include <cstring>

namespace rba {

bool TableReadBack::Allocate(BadBlockMgr& scheme, uint16_t line, const char* file) {
    if (!m_core.Allocate(scheme.m_flashapi_p, scheme.m_dev_blocks)) {
        scheme.SchemeError(ERR_ASSERT, line, file, "assert failed: m_BadBlockInfo_p");
        return false;
    }
    m_blocks = scheme.m_dev_blocks;
    return true;
}

bool TableReadBack::Deliver(unsigned char* table, uint32_t active) const {
    if (table == nullptr || m_core.Bits() == nullptr) return false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0 && !m_core.FoundOn(s)) return false;
    std::memcpy(table, m_core.Bits(), m_blocks);
    return true;
}

}  // namespace rba
