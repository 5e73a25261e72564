/*
 * Keeps a list of bad blocks in the first good block of a socket and moves the image up behind it.
 * Initialize checks the settings and sets m_ready; without it the block counts are 0 and
 * PageDataGet refuses every page. Once the bad blocks are listed, BadBlocksReadNotify fills one
 * table page per socket. PageDataGet hands that page out for the table block, which is numbered
 * last in the job although BlockNumTranslate places it first on the device.
 */
#include "schemes/skiptables/ModeTableSkip.h"

#include <algorithm>
#include <cstring>

#include "bbm/SectorSelection.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"

ModeTableSkip::ModeTableSkip(BB_SCHEME_CTOR_PARAMS, const ModeTableRow& row)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_row(row) {}

ModeTableSkip::~ModeTableSkip() {
    dbgprintf("%s", m_row.dtorLine);
    m_pTablePage.Free();
}

// Computed in signed 64 bits so that a large offset goes negative instead of wrapping: 1024
// blocks, offset 0 and 20 allowed bad blocks give 1003, while offset 2000 gives -997 and so 0.
uint32_t ModeTableSkip::Room() const {
    const int64_t room = int64_t{m_dev_blocks} - m_dwBlocksOffset - m_blk_bad_max - 1;
    return room < 1 ? 0 : static_cast<uint32_t>(room);
}

int ModeTableSkip::Initialize() {
    m_ready = false;
    const int rc = BadBlockMgr::Initialize();
    m_dwBlocksOffset = 0;
    SettingPresent(m_spec_func_offset, &m_dwBlocksOffset);
    if (Room() == 0) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Unexpected setting for device blocks offset");
        return rc;
    }
    // The list must fit the page (main + spare words, one byte each).
    const uint64_t listEnd = (m_row.wideCount ? 20u : 19u) + uint64_t{2} * m_blk_bad_max;
    if (listEnd > m_page_sz) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Unexpected setting for BB: max allowed");
        return rc;
    }
    if (!m_pTablePage.Allocate(m_flashapi_p, m_dev_word_size * m_page_sz)) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Not Enough Available Memory.");
        return rc;
    }
    // Must be set before the selection below: NumBlocksProgGet returns 0 until then, and 0 - 1
    // would wrap to 0xFFFFFFFF as the table block.
    m_ready = true;
    if (m_row.selectTableBlock) {
        SectorSelection sel(m_flashapi_p);
        const uint32_t table = NumBlocksProgGet() - 1;
        sel.Set(1, table, true);
        sel.Set(0, table, true);
    }
    return rc;
}

uint32_t ModeTableSkip::NumBlocksReadGet() {
    return m_ready ? std::min(m_img_blocks, Room()) : 0;
}

uint32_t ModeTableSkip::NumBlocksProgGet() {
    if (!m_ready) return 0;
    const uint32_t room = Room();
    if (m_row.smallImageKeepsCount && m_img_blocks < room) return m_img_blocks;
    return std::min(m_img_blocks, room) + (m_dwBlocksOffset == 0 ? 1 : 0);
}

bool ModeTableSkip::TableBlock(uint32_t blk) {
    return m_ready && m_dwBlocksOffset == 0 && NumBlocksProgGet() != 0 && blk == NumBlocksProgGet() - 1;
}

// With offset 0, room 1003 and an image at least that large, job block 1003 is the table and goes
// to skip block 0. Image block 0 goes to 1 and image block 1002 to 1003, which 20 bad blocks push
// to 1023, the last of 1024.
void ModeTableSkip::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (TableBlock(blk))
        BBMgr_Skip::BlockNumTranslate(0, phys);
    else
        BBMgr_Skip::BlockNumTranslate(blk + m_dwBlocksOffset + 1, phys);
}

bool ModeTableSkip::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_ready)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildTable(s);
    return false;
}

void ModeTableSkip::BuildTable(int s) {
    unsigned char* page = m_pTablePage.Page(s);
    if (page == nullptr) return;
    // A 16-bit device's second half stays 0xFF.
    std::memset(page, 0xFF, m_pTablePage.Bytes());
    std::memcpy(page, m_row.magic, 13);
    page[13] = 0x00;
    const uint32_t count = ListedCount(s);
    // The stored number is one more than the entries that follow: 300 bad blocks in the wide
    // layout give 301, bytes 0x2D and 0x01.
    const uint16_t counted = static_cast<uint16_t>(count + 1);
    page[16] = static_cast<unsigned char>(counted & 0xFF);
    page[17] = m_row.wideCount ? static_cast<unsigned char>(counted >> 8) : 0x00;
    page[18] = 0x00;
    uint32_t at = 19;
    if (m_row.wideCount) page[at++] = 0x00;
    for (uint32_t j = 0; j < count; ++j, at += 2)
        StoreLE16(page + at, static_cast<uint16_t>(m_BadBlkTable_p[s][j].dwBadBlk));
}

void ModeTableSkip::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                ImagePageInfo& win) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_block) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
        return;
    }
    if (TableBlock(blk)) {
        m_pTablePage.HandOut(mode, data);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
}
