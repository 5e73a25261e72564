#include "schemes/reserved/RelocTableScheme.h"

#include <cstdio>
#include <cstring>

#include "bbm/RelocTableNR.h"
#include "bbm/SectorSelection.h"
#include "phapi/LM_Phapi.h"

namespace {
constexpr uint32_t kLargeMainBytes = 2048;
constexpr uint32_t kLargeSpareBytes = 64;
constexpr uint32_t kTableArea = 24;  // block 0's last pages that the scheme looks at
}  // namespace

RelocTableScheme::RelocTableScheme(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file) {}

RelocTableScheme::~RelocTableScheme() { Release(); }

void RelocTableScheme::Release() {
    for (auto& p : m_pdwReplaceBlk) {
        if (p != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(p);
        p = nullptr;
    }
    m_replaceEntries = 0;
    m_pucTablePage.Free();
    for (auto& b : m_tableBuilt) b = false;
}

// ---- Initialize steps ----

void RelocTableScheme::LargePageRequire() {
    if (m_spare_sz_bytes != kLargeSpareBytes || m_mainarea_sz_bytes != kLargeMainBytes) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "Only Large page devices supportted by this BBM now");
        m_settingsOk = false;
    }
}

void RelocTableScheme::ReservedCountRead(const char* name) {
    char text[160];
    if (!SettingPresent(name, &m_dwRsvBlocks)) {
        std::snprintf(text, sizeof text, "Missed Special Feature '%s'", name);
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, text);
    } else if (m_dwRsvBlocks > m_dev_blocks) {
        std::snprintf(text, sizeof text, "the value of '%s' is over range!", name);
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, text);
        m_settingsOk = false;
    } else if (RelocTableNR::RegionBytes(m_dwRsvBlocks) >= m_mainarea_sz_bytes) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "No Enough space for the BB table\n");
        m_settingsOk = false;
    }
    zt_printf("Number of Reserved blocks=#%d\n", static_cast<int>(m_dwRsvBlocks));
}

bool RelocTableScheme::CountingAreaCheck(const char* name, int64_t lo, int64_t hi) {
    if (!m_settingsOk) return false;
    if (lo >= int64_t{NumBlocksProgGet()} && lo <= hi && hi <= int64_t{m_dev_blocks}) return true;
    OverRange(name);
    return false;
}

void RelocTableScheme::OverRange(const char* name) {
    char text[160];
    std::snprintf(text, sizeof text, "the value of '%s' is over range!", name);
    SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, text);
    m_settingsOk = false;
}

void RelocTableScheme::SectorCodePlace(unsigned char* page, uint32_t q, const unsigned char* e, bool pairSwap) const {
    const uint64_t at = uint64_t{m_mainarea_sz_bytes} + 40 + 6 * uint64_t{q};
    if (at + 6 > m_page_sz_bytes) return;
    for (int i = 0; i < 6; ++i) page[at + static_cast<uint32_t>(i)] = pairSwap ? e[i ^ 1] : e[i];
}

void RelocTableScheme::BootRomParityPlace(unsigned char* page, const unsigned char* p) const {
    if (uint64_t{m_mainarea_sz_bytes} + 62 > m_page_sz_bytes) return;
    unsigned char* spare = page + m_mainarea_sz_bytes;
    if (m_dev_word_size == 2) {
        for (int i = 0; i < 15; ++i) {
            spare[32 + 2 * i] = p[28 - 2 * i];
            spare[33 + 2 * i] = p[29 - 2 * i];
        }
    } else {
        for (int m = 0; m < 30; ++m) spare[32 + m] = p[29 - m];
    }
}

void RelocTableScheme::ReservedAreaSetUp() {
    Release();
    for (auto& f : m_failed) f = false;
    if (!m_settingsOk) return;
    {
        SectorSelection sel(m_flashapi_p);
        for (uint32_t b = m_dev_blocks - m_dwRsvBlocks; b < m_dev_blocks; ++b) sel.Set(1, b, false);
    }
    // One replacement per list entry; the lists hold ListEntries() entries.
    const uint64_t replaceBytes = uint64_t{ListEntries()} * sizeof(uint32_t);
    bool ok = m_flashapi_p != nullptr && replaceBytes != 0 && replaceBytes <= 0xFFFFFFFFu;
    if (ok) {
        for (auto& p : m_pdwReplaceBlk) {
            p = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(replaceBytes)));
            if (p == nullptr) ok = false;
        }
        ok = m_pucTablePage.Allocate(m_flashapi_p, m_page_sz_bytes) && ok;
    }
    if (!ok) {
        Release();
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "No Enough memory allocated\n");
        return;
    }
    m_replaceEntries = ListEntries();
    for (auto* p : m_pdwReplaceBlk)
        for (uint32_t j = 0; j < m_replaceEntries; ++j) p[j] = kNoBlock;
    m_pucTablePage.Fill(0xFF);
}

// ---- Replacement ----

uint32_t RelocTableScheme::RankReplacement(const BadBlkTable* list, uint32_t n, uint32_t bad, bool downward,
                                           uint32_t start, uint32_t end) {
    uint64_t rank = 0;
    for (uint32_t i = 0; i < n; ++i) rank += list[i].dwBadBlk <= bad ? 1 : 0;
    // Each pass counts the listed blocks between the candidate and the area's end; the
    // count only grows as the candidate moves away, and never beyond n.
    uint64_t k = 0;
    for (;;) {
        int64_t c = 0;
        uint64_t kNew = 0;
        if (downward) {
            c = int64_t{end} - static_cast<int64_t>(rank + k);
            for (uint32_t i = 0; i < n; ++i) kNew += int64_t{list[i].dwBadBlk} >= c && list[i].dwBadBlk < end ? 1 : 0;
        } else {
            c = int64_t{start} + static_cast<int64_t>(rank + k) - 1;
            for (uint32_t i = 0; i < n; ++i) kNew += list[i].dwBadBlk >= start && int64_t{list[i].dwBadBlk} <= c ? 1 : 0;
        }
        if (kNew == k) return c < 0 || c >= int64_t{kNoBlock} ? kNoBlock : static_cast<uint32_t>(c);
        k = kNew;
    }
}

bool RelocTableScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = BeforeTables();
    const uint64_t bound = m_countEnd >= m_dwRsvBlocks ? m_countEnd - m_dwRsvBlocks : 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_tableBuilt[s] = false;
        m_failed[s] = false;
        SocketCountNote(s);
        const uint32_t n = ListedCount(s);
        const auto limitFail = [&] { LimitFail(s, n, stop); };
        if (n > m_dwRsvBlocks) {
            limitFail();
            continue;
        }
        uint32_t* repl = m_pdwReplaceBlk[s];
        unsigned char* page = m_pucTablePage.Page(s);
        if (repl == nullptr || page == nullptr || n > m_replaceEntries) continue;
        const BadBlkTable* list = m_BadBlkTable_p[s];
        for (uint32_t j = 0; j < n; ++j)
            repl[j] = RankReplacement(list, n, list[j].dwBadBlk, m_downward, m_countStart, m_countEnd);
        if (!ReplacementsUsable(s, repl, n)) {
            limitFail();
            continue;
        }
        RelocTableNR table(page, m_pucTablePage.Bytes(), m_dev_word_size);
        if (!table.Begin(n)) {
            WordSizeUnsupported();
            continue;
        }
        bool fits = true;
        for (uint32_t j = 0; j < n && fits; ++j) fits = table.Entry(j, list[j].dwBadBlk, repl[j], bound);
        m_tableBuilt[s] = fits;
    }
    return stop;
}

void RelocTableScheme::LimitFail(int s, uint32_t n, bool& stop) {
    MgrLogPrintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n),
                 static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)), static_cast<int>(m_dwRsvBlocks));
    m_failed[s] = true;
    if (m_flashapi_p != nullptr &&
        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
        stop = true;
}

uint32_t RelocTableScheme::Replacement(int s, uint32_t j) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || m_pdwReplaceBlk[s] == nullptr || j >= m_replaceEntries) return kNoBlock;
    return m_pdwReplaceBlk[s][j];
}

const unsigned char* RelocTableScheme::TablePage(int s) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || !m_tableBuilt[s]) return nullptr;
    return m_pucTablePage.Page(s);
}

// ---- Translation ----

bool RelocTableScheme::ListedAt(int s, uint32_t blk, uint32_t& j) const {
    const uint32_t n = ListedCount(s);
    for (j = 0; j < n; ++j)
        if (m_BadBlkTable_p[s][j].dwBadBlk == blk) return true;
    return false;
}

void RelocTableScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) { BlockNumTranslate(blk, phys, 0); }

void RelocTableScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t) {
    if (phys == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, m_file, "assert failed: phys != NULL");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = blk;
        uint32_t j = 0;
        if (!ListedAt(s, blk, j)) {
            if (phys[s] >= m_dev_blocks) SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_file, nullptr);
            continue;
        }
        // A socket failed at power-up has no replacements: nothing is written there.
        if (m_failed[s]) {
            phys[s] = FailedSocketBlock(blk);
            continue;
        }
        phys[s] = Replacement(s, j);
        if (phys[s] >= m_dev_blocks) SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_file, nullptr);
    }
}

uint32_t RelocTableScheme::NumBlocksProgGet() {
    const uint32_t below = m_dwRsvBlocks <= m_dev_blocks ? m_dev_blocks - m_dwRsvBlocks : 0;
    return m_img_blocks < below ? m_img_blocks : below;
}

uint32_t RelocTableScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

// ---- Pages ----

void RelocTableScheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                   ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    if (data == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, m_file, "assert failed: data != NULL");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_block) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_file, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk != 0 || uint64_t{page} + kTableArea < m_pages_per_block || data[0] == nullptr) return;
    if (page + 1 == m_pages_per_block) {
        // Each socket's table region, then the image's bytes of the page, then the ECC.
        const unsigned char* image = data[0];
        const uint64_t region = RelocTableNR::RegionBytes(m_dwRsvBlocks);
        const uint32_t bytes = m_pucTablePage.Bytes() < m_page_sz_bytes ? m_pucTablePage.Bytes() : m_page_sz_bytes;
        m_pucTablePage.HandOut(mode, data);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!m_tableBuilt[s] || data[s] == nullptr) {
                data[s] = nullptr;
                continue;
            }
            if (region < bytes) std::memcpy(data[s] + region, image + region, static_cast<size_t>(bytes - region));
            TableEccAdd(data[s]);
        }
        return;
    }
    if (LeftErased(page)) {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }
}

void RelocTableScheme::PageDataGetRead(uint32_t blk, uint32_t page, unsigned char*& data, ImagePageInfo& win) {
    BadBlockMgr::PageDataGetRead(blk, page, data, win);
}
