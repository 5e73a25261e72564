/*
 * Holds a host buffer of 16-bit codes that stays closed by END. Allocate frees the old table
 * first, so a failed call leaves none.
 */
#include "bbm/SpecialMarkTable.h"

#include "bbm/BadBlockMgr.h"

bool SpecialMarkTable::Allocate(FlashProgAPI* host, uint32_t n) {
    Free();
    // The upper limit keeps n * 2 within 32 bits: 0x7FFFFFFF codes take 0xFFFFFFFE bytes.
    if (host == nullptr || n == 0 || n > 0x7FFFFFFFu) return false;
    void* buffer = host->BufferAlloc(n * 2u);
    if (buffer == nullptr) return false;
    m_host = host;
    m_codes = static_cast<uint16_t*>(buffer);
    m_size = n;
    for (uint32_t i = 0; i + 1 < n; ++i) m_codes[i] = SPBBM_SKIP;
    m_codes[n - 1] = SPBBM_END;
    return true;
}

bool SpecialMarkTable::Set(uint32_t i, uint16_t code) {
    // A table has at least one entry, so m_size - 1 cannot wrap.
    if (m_codes == nullptr || i >= m_size - 1) return false;
    m_codes[i] = code;
    return true;
}

uint16_t SpecialMarkTable::At(uint32_t i) const {
    return m_codes != nullptr && i < m_size ? m_codes[i] : static_cast<uint16_t>(SPBBM_END);
}

void SpecialMarkTable::Free() {
    if (m_codes != nullptr && m_host != nullptr) m_host->BufferFree(m_codes);
    m_codes = nullptr;
    m_host = nullptr;
    m_size = 0;
}
