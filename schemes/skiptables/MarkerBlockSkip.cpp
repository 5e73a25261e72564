#include "schemes/skiptables/MarkerBlockSkip.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/SectorSelection.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"

MarkerBlockSkip::MarkerBlockSkip(BB_SCHEME_CTOR_PARAMS, const MarkerBlockRow& row)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, row.file, "BBMgr_MTK6516: dtor\n"), m_row(row) {}

uint32_t MarkerBlockSkip::NumBlocksProgGet() {
    const uint32_t room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max - 1 : 0;
    return std::min(m_img_blocks, room) + 1;
}

int MarkerBlockSkip::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    uint32_t pos = 0x0FFFFFFF;
    if (!SettingPresent("BB: mark position", &pos) || pos == 0x0FFFFFFF) pos = m_row.defaultMarkPos;
    m_mark_pos = pos;
    m_marker_blk = static_cast<uint16_t>(NumBlocksProgGet() - 1);
    if (m_row.markerPages) {
        if (uint64_t{m_mainarea_sz_bytes} + 2ull * pos >= m_page_sz_bytes) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Unexpected setting for BB: mark position");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
        if (m_blk_bad_max > m_page_sz_bytes / 4) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Unexpected setting for BB: max allowed");
            return static_cast<int>(ERR_ALG_RUNTIME);
        }
    }
    if (!PagesBuild()) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Not Enough Available Memory.");
        return static_cast<int>(ERR_ALG_RUNTIME);
    }
    if (m_row.markerPages) {
        SectorSelection sel(m_flashapi_p);
        sel.Set(1, m_marker_blk, true);
    }
    dbgprintf("%s", m_row.initLine);
    return rc;
}

bool MarkerBlockSkip::PagesBuild() {
    if (!m_lists.Allocate(m_flashapi_p, m_page_sz_bytes)) return false;
    m_lists.Fill(0);
    if (!m_row.markerPages) return true;
    const size_t bytes = m_page_sz_bytes;
    m_mark_page.reset(new (std::nothrow) unsigned char[bytes]);
    m_erased_page.reset(new (std::nothrow) unsigned char[bytes]);
    if (!m_mark_page || !m_erased_page || bytes < sizeof MARK) return false;
    std::memset(m_erased_page.get(), 0xFF, bytes);
    std::memset(m_mark_page.get(), 0xFF, bytes);
    std::memcpy(m_mark_page.get(), MARK, sizeof MARK);
    m_mark_page[m_mainarea_sz_bytes + 2 * m_mark_pos] = 0x00;
    if (m_dev_word_size == 2) SwapBuff(m_mark_page.get(), 42);
    return true;
}

void MarkerBlockSkip::SwapBuff(unsigned char* buffer, uint32_t bytes) {
    for (uint32_t i = 0; i + 1 < bytes; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

bool MarkerBlockSkip::BadBlocksReadNotify() {
    m_bSetBBTable = 0;
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (m_row.markerPages) dbgprintf("MARK = %s\n", MARK);
    if (m_lists.Ready()) {
        m_lists.Fill(0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t n = std::min(ListedCount(s), m_lists.Bytes() / 4);
            for (uint32_t j = 0; j < n; ++j) StoreBE32(m_lists.Page(s) + 4 * j, m_BadBlkTable_p[s][j].dwBadBlk);
        }
    }
    uint32_t unused = 0;
    (void)SettingPresent("Fill00 to Initial BB", &unused);
    m_bSetBBTable = 1;
    dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable);
    return stop;
}

void MarkerBlockSkip::BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start) {
    if (m_row.markerPages && blk == m_marker_blk) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dev_blocks - 1;
        return;
    }
    SkipTranslate(blk, phys, start, 0xF, m_row.file, __LINE__);
}

void MarkerBlockSkip::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                  ImagePageInfo& win) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    mode = DATA_MODE_GANG;
    if (!m_row.markerPages || blk != m_marker_blk || data[0] == nullptr || !m_mark_page) return;
    const uint32_t P = m_pages_per_block;
    if (page == P - 1) {
        if (m_bSetBBTable != 0 && m_lists.Ready()) m_lists.HandOut(mode, data);
        return;
    }
    const bool mark = page == 0 || page == 1 || page == P - 4 || page == P - 2;
    unsigned char* p = mark ? m_mark_page.get() : m_erased_page.get();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
}
