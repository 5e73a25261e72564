#include "bbm/RelocTableNR.h"

#include <cstring>

#include "include/ByteOrder.h"

bool RelocTableNR::Begin(uint32_t count) {
    if (m_page == nullptr || !WordSizeSupported() || m_bytes < 4) return false;
    std::memset(m_page, 0xFF, m_bytes);
    Field(0, kMagic);
    Field(2, static_cast<uint16_t>(count));
    return true;
}

bool RelocTableNR::Entry(uint32_t j, uint32_t badBlock, uint32_t replacement, uint64_t bound) {
    const uint64_t at = RegionBytes(j);
    if (m_page == nullptr || !WordSizeSupported() || at + 4 > m_bytes) return false;
    Field(static_cast<uint32_t>(at), static_cast<uint16_t>(badBlock));
    Field(static_cast<uint32_t>(at + 2), badBlock >= bound ? kNoReplacement : static_cast<uint16_t>(replacement));
    return true;
}

void RelocTableNR::Field(uint32_t at, uint16_t value) {
    if (m_wordSize == 2)
        StoreBE16(m_page + at, value);
    else
        StoreLE16(m_page + at, value);
}
