// Lexmark RBA: a reserved area in the last blocks of the device, and the target's table in
// block 0: header fields in page 0, the {bad block, replacement} entries in the table page
// (page 63 from byte 1024 on 2048-byte pages, page 30 from byte 0 on 512-byte pages), each
// changed sector protected in its spare area by the Lexmark sector code. Replacements count
// down from "Lex: Next Block of Reserved Area"; at power-up, with "bad block detection"
// not 0, each socket's table is read back and its bad blocks taken as the device's.
//
// Block 0 carries 0x00 at spare byte 0 of page 0 (the target format), which reads as a
// bad-block mark: the image must not be checked for marks, so "Check BB Marker In
// DataFile" has to be 0.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/SocketPages.h"
#include "codecs/Hamming512_2x12.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"
#include "schemes/rba_vendor/TableReadBack.h"

namespace {
constexpr const char* kFile = "BBMgr_Lexmark_RBA";
constexpr uint32_t kSlots = 64;        // entries the table page holds
constexpr uint32_t kEntriesAt = 176;   // entry 0 in the table image
constexpr uint32_t kSectorBytes = 512;
}  // namespace

class BBMgrLexmarkRBA : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgrLexmarkRBA>(p, 0); }
    explicit BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        m_dwReservedBlocks = m_blk_bad_max;
        m_dwNextReservedBlk = m_dev_blocks;
        zt_printf("BBMgrLexmarkRBA: ctor\n");
    }
    ~BBMgrLexmarkRBA() override {
        zt_printf("BBMgrLexmarkRBA: dtor\n");
        m_tables.Free();
        m_pageBufs.Free();
        m_readBack.Free();
    }

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override {
        return std::min(m_img_blocks, m_dev_blocks - std::min(m_dwReservedBlocks, m_dev_blocks));
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override {
        m_readBack.Start();
        return 1;
    }
    int BB_TableGetNumPages() override { return TablePage() != 0 ? 1 : 0; }
    int BB_TableQueryPage(int idx, int& blk, int& page) override {
        if (idx != 0) return 0;
        blk = 0;
        page = static_cast<int>(TablePage());
        return 1;
    }
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    bool BB_GetBadBlockInfo(unsigned char* table) override { return m_readBack.Deliver(table, ActiveDUTMaskGet()); }
    uint32_t ErrorBitsAllowedPerSector(uint32_t blk) override {
        if (blk >= m_dwNoErrStart && uint64_t{blk} < uint64_t{m_dwNoErrStart} + m_dwNoErrNum) return 0;
        return BadBlockMgr::ErrorBitsAllowedPerSector(blk);
    }
    uint32_t TotallyErrorBitsAllowedInBlock(uint32_t) override { return m_dwMaxErrBitsPerBlock; }

private:
    // The table page of block 0 (0 for page sizes without one) and the offset of its
    // entries in that page.
    uint32_t TablePage() const {
        return m_mainarea_sz_bytes == 2048 ? 63 : m_mainarea_sz_bytes == 512 ? 30 : 0;
    }
    uint32_t EntriesInPage() const { return m_mainarea_sz_bytes == 2048 ? 1024 : 0; }
    void Store(unsigned char* p, uint32_t v) const;
    uint32_t Load(const unsigned char* p) const;
    // The sector code of page[sector] into its 16 spare bytes.
    void ProtectSector(unsigned char* page, uint32_t sector) const;
    // Whether the 16 spare bytes of page[sector] hold its code (an erased page does not).
    bool SectorCoded(const unsigned char* page, uint32_t sector) const;
    void TableBuild(int s);
    // Replacements may chain past this many list entries at most.
    uint32_t ListLimit() const;

    uint32_t m_dwMfgID = 0;
    uint32_t m_dwDevID = 0;
    uint32_t m_dwReservedBlocks = 0;
    uint32_t m_dwNextReservedBlk = 0;
    uint32_t m_dwSwapMode = 2;
    uint32_t m_dwMaxErrBitsPerBlock = 0xFFFFFFFFu;
    uint32_t m_dwNoErrStart = 0;
    uint32_t m_dwNoErrNum = 0;
    uint32_t m_dwTableOffset = 0;
    bool m_ready = false;
    bool m_built[MAX_SOCKET_NUM] = {false, false, false, false};
    SocketPages m_tables;    // per socket: the table image
    SocketPages m_pageBufs;  // per socket: the block-0 page handed out
    rba::TableReadBack m_readBack;
};

BB_REGISTER_SCHEME(BBMgrLexmarkRBA, "Lexmark RBA style", 0xde, "..\\BBMgr_Lexmark_RBA");

void BBMgrLexmarkRBA::Store(unsigned char* p, uint32_t v) const {
    if (m_dwSwapMode == 2) {
        StoreLE32(p, v);
    } else if (m_dwSwapMode == 1) {
        StoreLE16(p, static_cast<uint16_t>(v >> 16));
        StoreLE16(p + 2, static_cast<uint16_t>(v));
    } else {
        StoreBE32(p, v);
    }
}

uint32_t BBMgrLexmarkRBA::Load(const unsigned char* p) const {
    if (m_dwSwapMode == 2) return LoadLE32(p);
    if (m_dwSwapMode == 1) return (uint32_t{LoadLE16(p)} << 16) | LoadLE16(p + 2);
    return LoadBE32(p);
}

uint32_t BBMgrLexmarkRBA::ListLimit() const {
    const uint32_t areaStart = m_dev_blocks - m_dwReservedBlocks;
    return std::min({m_dwReservedBlocks, kSlots, m_dwNextReservedBlk - areaStart});
}

int BBMgrLexmarkRBA::Initialize() {
    m_ready = false;
    const int rc = BadBlockMgr::Initialize();
    const auto required = [&](const char* name, uint32_t* value, const char* text) {
        if (SettingPresent(name, value)) return true;
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        return false;
    };
    if (!required("Lex: Manufactory ID", &m_dwMfgID, "Missed Special Feature 'Lex: Manufactory ID'")) return 0;
    if (!required("Lex: Device ID", &m_dwDevID, "Missed Special Feature 'Lex: Device ID'")) return 0;
    if (!required("Lex: Number of Reserved blocks", &m_dwReservedBlocks,
                  "Missed Special Feature 'Lex: Number of Reserved blocks'"))
        return 0;
    if (m_dwReservedBlocks > m_dev_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "the value of 'Lex: Number of Reserved blocks' is over range!");
        return 0;
    }
    m_dwNextReservedBlk = m_dev_blocks;
    SettingPresent("Lex: Next Block of Reserved Area", &m_dwNextReservedBlk);
    // Replacements Next - 1, Next - 2, ... must stay in the reserved area.
    if (m_dwNextReservedBlk > m_dev_blocks || m_dwNextReservedBlk < m_dev_blocks - m_dwReservedBlocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "the value of 'Lex: Next Block of Reserved Area' is over range!");
        return 0;
    }
    m_dwSwapMode = 2;
    SettingPresent("Lex: Data Swap Mode", &m_dwSwapMode);
    m_dwMaxErrBitsPerBlock = 0xFFFFFFFFu;
    SettingPresent("Max Error Bits Per Block", &m_dwMaxErrBitsPerBlock);
    m_dwNoErrStart = 0;
    m_dwNoErrNum = 0;
    SettingPresent("No Error Bits Area: Start Block", &m_dwNoErrStart);
    SettingPresent("No Error Bits Area: Num Blocks", &m_dwNoErrNum);
    MgrLogPrintf("Only #%d error-bits allowed at maximum per block\n", static_cast<int>(m_dwMaxErrBitsPerBlock));
    MgrLogPrintf("#%d Block(s) from #%d DO NOT allow error-bits\n", static_cast<int>(m_dwNoErrNum),
                 static_cast<int>(m_dwNoErrStart));
    uint32_t checkMarks = 1;
    SettingPresent("Check BB Marker In DataFile", &checkMarks);
    if (checkMarks != 0) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile,
                    "Lexmark RBA style needs 'Check BB Marker In DataFile' 0: block 0 holds 0x00 at its bad-block mark");
        return 0;
    }
    m_dwTableOffset = m_mainarea_sz_bytes == 512 ? 30 * 512 : m_mainarea_sz_bytes == 2048 ? 63 * 2048 + 1024 : 0;
    if (m_flashapi_p == nullptr) return rc;

    for (uint32_t b = m_dev_blocks - m_dwReservedBlocks; b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
    m_flashapi_p->SectorSelectApply();

    if (!m_tables.Allocate(m_flashapi_p, m_page_sz_bytes) || !m_pageBufs.Allocate(m_flashapi_p, m_page_sz_bytes)) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
        return 0;
    }
    if (!m_readBack.Allocate(*this, __LINE__, kFile)) return 0;
    m_ready = true;
    return rc;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    if (idx != 0 || data == nullptr || !m_tables.Ready()) return 0;
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
        unsigned char* page = m_tables.Page(s);
        std::memset(page, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(page, data[s], 0, 0);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        // A page without its code holds no table: a blank device is not one programmed before.
        if (!SectorCoded(page, EntriesInPage() / kSectorBytes)) continue;
        const unsigned char* entries = page + EntriesInPage();
        for (uint32_t j = 0; j < kSlots && EntriesInPage() + 4 * (j + 1) <= m_mainarea_sz_bytes; ++j) {
            const uint32_t bad = Load(entries + 4 * j) >> 16;
            if (bad != 0xFFFF) m_readBack.MarkBad(s, bad);
        }
        m_readBack.Read(s);
    }
    return 1;
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify() {
    for (bool& b : m_built) b = false;
    if (!m_ready) return true;
    if (BadBlocksCheck(true)) return true;
    bool stop = false;
    const uint32_t active = ActiveDUTMaskGet();
    const uint32_t limit = ListLimit();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;
        const uint32_t n = ListedCount(s);
        if (n > limit) {
            char line[96];
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(n), static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)),
                          static_cast<int>(limit));
            MgrLogMsg(line, static_cast<int>(std::strlen(line)));
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
            continue;
        }
        BadBlkTable* list = m_BadBlkTable_p[s];
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t below = 0;
            for (uint32_t k = 0; k < n; ++k) below += list[k].dwBadBlk <= list[j].dwBadBlk ? 1 : 0;
            list[j].dwReplaceBlk = m_dwNextReservedBlk - below;
        }
        TableBuild(s);
        m_built[s] = true;
    }
    return stop;
}

void BBMgrLexmarkRBA::TableBuild(int s) {
    unsigned char* t = m_tables.Page(s);
    std::memset(t, 0xFF, m_page_sz_bytes);
    const uint32_t blockBytes = m_mainarea_sz_bytes * m_pages_per_block;
    Store(t + 68, ((m_dwDevID & 0xFFu) << 8) + (m_dwMfgID & 0xFFu));
    Store(t + 72, blockBytes);
    Store(t + 76, m_dev_blocks * blockBytes);
    Store(t + 104, m_blk_bad_max);
    Store(t + 108, m_dwTableOffset);
    Store(t + 132, m_mainarea_sz_bytes);
    const uint32_t n = ListedCount(s);
    for (uint32_t j = 0; j < n && kEntriesAt + 4 * (j + 1) <= m_page_sz_bytes; ++j) {
        const BadBlkTable& e = m_BadBlkTable_p[s][j];
        Store(t + kEntriesAt + 4 * j, (e.dwBadBlk << 16) + e.dwReplaceBlk);
    }
}

void BBMgrLexmarkRBA::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = kNoBlock;
        if (!m_built[s] || (active & (1u << s)) == 0) continue;
        const uint32_t n = ListedCount(s);
        const BadBlkTable* list = m_BadBlkTable_p[s];
        uint32_t b = blk;
        // A replacement that is itself listed moves on to its own replacement.
        for (uint32_t step = 0; step < n; ++step) {
            uint32_t k = 0;
            while (k < n && list[k].dwBadBlk != b) ++k;
            if (k == n) break;
            b = list[k].dwReplaceBlk;
        }
        phys[s] = b;
        if (b >= m_dev_blocks) SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
    }
}

void BBMgrLexmarkRBA::ProtectSector(unsigned char* page, uint32_t sector) const {
    const LexmarkSectorCode c = GenerateECCandCRC_512(page + sector * kSectorBytes);
    unsigned char* spare = page + m_mainarea_sz_bytes + 16 * sector;
    spare[0] = 0x00;
    for (int k = 1; k <= 3; ++k) spare[k] = static_cast<unsigned char>(c.crc & 0xFFu);
    for (int k = 0; k < 3; ++k) StoreLE32(spare + 4 + 4 * k, c.ecc);
}

bool BBMgrLexmarkRBA::SectorCoded(const unsigned char* page, uint32_t sector) const {
    if (m_spare_sz_bytes < 16 * (sector + 1)) return false;
    unsigned char want[16];
    std::memcpy(want, page + m_mainarea_sz_bytes + 16 * sector, sizeof want);
    std::vector<unsigned char> copy(page, page + m_page_sz_bytes);
    ProtectSector(copy.data(), sector);
    return std::memcmp(want, copy.data() + m_mainarea_sz_bytes + 16 * sector, sizeof want) == 0;
}

void BBMgrLexmarkRBA::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                  ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_block) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    const uint32_t tablePage = TablePage();
    if (blk != 0 || tablePage == 0 || (page != 0 && page != tablePage)) return;
    if (m_spare_sz_bytes < 16 * (EntriesInPage() / kSectorBytes + 1)) return;
    if (!m_pageBufs.FillFromBase(*this, blk, page, win)) return;
    m_pageBufs.HandOut(mode, data);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_built[s]) {
            data[s] = nullptr;
            continue;
        }
        unsigned char* buf = m_pageBufs.Page(s);
        const unsigned char* t = m_tables.Page(s);
        if (page == 0) {
            std::memcpy(buf + 68, t + 68, 12);
            std::memcpy(buf + 104, t + 104, 8);
            std::memcpy(buf + 132, t + 132, 4);
            ProtectSector(buf, 0);
        } else {
            std::memcpy(buf + EntriesInPage(), t + kEntriesAt, 4 * kSlots);
            ProtectSector(buf, EntriesInPage() / kSectorBytes);
        }
    }
}
