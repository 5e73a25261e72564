#include "schemes/flashfx_reloc/MonahansCore.h"

#include <cstring>

#include "codecs/Hamming6B.h"
#include "phapi/LM_Phapi.h"

namespace {
constexpr const char* kNextName = "MON: Next Block of Reserved Area";
}

MonahansScheme::MonahansScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const char* name)
    : RelocTableScheme(BB_SCHEME_CTOR_ARGS, file), m_name(name) {
    m_dwRsvBlocks = kDefaultReserved;
    m_countEnd = m_dev_blocks;
}

MonahansScheme::~MonahansScheme() {
    Release();
    zt_printf("%s: dtor\n", m_name);
}

int MonahansScheme::Initialize() {
    zt_printf("%s::Initialize () m_dev_word_size = #%dByte\n", m_name, static_cast<int>(m_dev_word_size));
    const int rc = BadBlockMgr::Initialize();
    m_settingsOk = true;
    SettingsFirst();
    LargePageRequire();
    m_dwRsvBlocks = kDefaultReserved;
    ReservedCountRead("MON: Number of Reserved blocks");
    uint32_t value = 0;
    m_update_ecc = SettingPresent("Spare area", &value) && value != 0;
    if (m_update_ecc) zt_printf("Need to Update ECC field\n");
    SettingsAfterSpare();
    value = 0;
    m_force_ff = SettingPresent("MON: Force filling FF to reserved bad block tables", &value) && value == 1;
    m_downward = true;
    m_countEnd = m_dev_blocks;
    if (SettingPresent(kNextName, &value)) {
        // Replacements are handed out below this block: it may not lie past the device.
        if (value > m_dev_blocks) {
            if (m_settingsOk) OverRange(kNextName);
        } else {
            m_countEnd = value;
        }
    }
    ReservedAreaSetUp();
    return rc;
}

bool MonahansScheme::ReplacementsUsable(int s, const uint32_t* repl, uint32_t n) const {
    // An image block's replacement must lie in the reserved area: below it the block holds
    // image data of its own.
    const uint32_t reserved = m_dev_blocks - m_dwRsvBlocks;
    const BadBlkTable* list = m_BadBlkTable_p[s];
    for (uint32_t j = 0; j < n; ++j)
        if (list[j].dwBadBlk < reserved && (repl[j] < reserved || repl[j] >= m_dev_blocks)) return false;
    return true;
}

void MonahansScheme::TableEccAdd(unsigned char* page) {
    if (m_update_ecc) TableSpareCode(page);
}

void MonahansScheme::TableSpareCode(unsigned char* page) { SixByteCodes(page); }

void MonahansScheme::SixByteCodes(unsigned char* page) const {
    for (uint32_t q = 0; q < Sectors(); ++q) {
        unsigned char e[6];
        ECC_Monahans_6BYTE(page + 512 * q, e, m_dev_word_size == 2 ? 2 : 1);
        SectorCodePlace(page, q, e, m_dev_word_size == 2);
    }
}

void MonahansScheme::InternalEccFieldsErase(unsigned char* page) const {
    for (uint64_t q = 0; q < Sectors(); ++q) {
        const uint64_t at = m_mainarea_sz_bytes + 16 * q + 8;
        if (at + 8 > m_page_sz_bytes) return;
        std::memset(page + at, 0xFF, 8);
    }
}

bool MonahansScheme::LeftErased(uint32_t page) const {
    return m_force_ff && uint64_t{page} + kForceFFPages >= m_pages_per_block && page + 1 < m_pages_per_block;
}

void MonahansScheme::WordSizeUnsupported() { zt_printf("Not Supportted A\n"); }
