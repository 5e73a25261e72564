// BBMgr_Mixed_MM2012: the ARM/DSP boot layout. Three boot-loader copies in blocks 1-3,
// each behind a one-page header; a RAW persistence area of three good blocks; RSC and ARM
// DSP instance partitions that skip their bad blocks inside fixed windows; each socket's
// partition information page in block 0's last page and in page 0 of the first RAW
// block. The reserved area at the device end, its settings, checks and limit are the
// Monahans relocation-table core's; no relocation table is written.
//
// Each partition is named by the top byte of its "MM2012 Partition N Attribute": the
// kind, and the partition's slot within its kind (top byte - the kind's first value).
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bbm/SectorSelection.h"
#include "bbm/SocketPages.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"
#include "schemes/reserved/RelocTableScheme.h"

namespace {

constexpr uint32_t kAttributes = 256;
constexpr uint32_t kHeaderWords = 128;
constexpr uint32_t kBootCopies = 3;
constexpr uint32_t kDspInstances = 2;
constexpr uint32_t kRscRecordAt = 420;
constexpr uint32_t kRscRecordBytes = 32;
constexpr uint32_t kSignatureAt = 2044;
constexpr uint32_t kNone = 0xFFFFFFFFu;

enum Kind { kBoot, kRaw, kRsc, kSource, kDsp, kDspSecond, kKinds };

// The partition kinds: the range of top bytes, the slots served, what is read, the window
// the partition's blocks skip their bad blocks in, and the text of a start block past
// the device.
struct KindRow {
    uint8_t first, last;
    uint32_t slots;
    bool startOnly;   // only StartBlk is read
    uint32_t window;  // 0: no window
    const char* overText;
};
constexpr KindRow kKindRows[kKinds] = {
    {0x20, 0x2F, kBootCopies, false, 0, "Partition start block over the device size\n"},
    {0x30, 0x30, 1, true, 0, "Partition RAW start block over the device size\n"},
    {0x40, 0x6F, 48, false, 25, "Partition RSC start block over the device size\n"},
    {0x70, 0x9F, 48, false, 0, nullptr},
    {0xA0, 0xAF, kDspInstances, false, 80, "Partition start block over the device size\n"},
    {0xB0, 0xBF, kDspInstances, false, 0, "Partition start block over the device size\n"},
};
constexpr uint32_t kRawBlocks = 3;

// Header words 8-19 of the three boot-loader header versions.
constexpr uint32_t kHeaderTail[3][12] = {
    {0x0104886C, 0x700, 0x00800000, 0x80, 0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x759,
     0x10912A0A, 0x00090005},
    {0x0104886C, 0x700, 0x00800000, 0x80, 0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x7DF,
     0x10912A0A, 0x00090005},
    {0x01080840, 0x200, 0x00800000, 0x80, 0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x759,
     0x0A492189, 0x00070004},
};

struct Partition {
    bool used = false;
    uint32_t attr = 0, startBlk = 0, startPage = 0, sizeByte = 0;
    uint32_t pages = 0, endBlk = 0;  // pages rounded up; the block after the data
};

class BBMgr_Mixed_MM2012 : public RelocTableScheme {
public:
    static constexpr const char* kFile = "BBMgr_Mixed_MM2012";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Mixed_MM2012>(params, 0);
    }
    explicit BBMgr_Mixed_MM2012(BB_SCHEME_CTOR_PARAMS) : RelocTableScheme(BB_SCHEME_CTOR_ARGS, kFile) {
        m_dwRsvBlocks = 16;
    }
    ~BBMgr_Mixed_MM2012() override {
        Free();
        zt_printf("BBMgr_Mixed_MM2012: dtor\n");
    }

    int Initialize() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    int BBMDisturbBlankCheck() override { return 1; }

protected:
    void TableEccAdd(unsigned char*) override {}
    void WordSizeUnsupported() override {}

private:
    bool ReadPartitions();
    bool MapBlocks();
    bool MapWindow(int s, const Partition& p, uint32_t window, const char* text);
    void BuildHeaders();
    void BuildInfoPage(int s);
    bool InWindow(uint32_t blk) const;
    uint32_t MapOf(int s, uint32_t blk) const {
        return m_map[s] != nullptr && blk < m_dev_blocks ? m_map[s][blk] : kNoBlock;
    }
    void Free();
    void Fail(const char* text) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        m_settingsOk = false;
    }

    Partition m_parts[kKinds][48];
    uint32_t m_count[kKinds] = {};
    uint32_t m_checksum[kDspInstances] = {};
    uint32_t m_version = 0;
    uint32_t m_startBootAddr = 0;
    uint32_t m_startRaw[MAX_SOCKET_NUM] = {};
    uint32_t m_endRaw[MAX_SOCKET_NUM] = {};
    bool m_socketFailed[MAX_SOCKET_NUM] = {};
    uint32_t* m_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    SocketPages m_headers;  // page j: the header of boot-loader slot j
    SocketPages m_info;     // the information page of each socket
    bool m_mapped = false;
};

void BBMgr_Mixed_MM2012::Free() {
    for (auto& m : m_map) {
        if (m != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m);
        m = nullptr;
    }
    m_headers.Free();
    m_info.Free();
    m_mapped = false;
}

bool BBMgr_Mixed_MM2012::ReadPartitions() {
    char name[64];
    uint32_t attrs[kAttributes];
    for (uint32_t n = 1; n <= kAttributes; ++n) {
        attrs[n - 1] = kNone;
        if (std::snprintf(name, sizeof name, "MM2012 Partition %d Attribute", static_cast<int>(n)) < 0 ||
            SFValueGetPrivate(name, &attrs[n - 1], __LINE__, kFile) == 0)
            return false;
    }
    for (auto& c : m_count) c = 0;
    for (auto& kind : m_parts)
        for (auto& p : kind) p = Partition{};
    for (uint32_t n = 1; n <= kAttributes && attrs[n - 1] != kNone; ++n) {
        const uint32_t attr = attrs[n - 1];
        const uint32_t top = attr >> 24;
        int kind = -1;
        for (int k = 0; k < kKinds; ++k)
            if (top >= kKindRows[k].first && top <= kKindRows[k].last) kind = k;
        if (kind < 0) continue;  // a kind this layout does not serve
        const KindRow& row = kKindRows[kind];
        // Slots index fixed arrays and the information page: each names one place, once.
        const uint32_t slot = top - row.first;
        bool fits = slot < row.slots && !m_parts[kind][slot].used;
        if (kind == kRsc) fits = fits && kRscRecordAt + kRscRecordBytes * (slot + 1) <= m_mainarea_sz_bytes;
        if (!fits) {
            Fail("Invalid MM2012 partition slot\n");
            return false;
        }
        Partition& p = m_parts[kind][slot];
        p.used = true;
        p.attr = attr;
        ++m_count[kind];
        const char* fields[3] = {"MM2012 Partition %d StartBlk", "MM2012 Partition %d StartPage",
                                 "MM2012 Partition %d SizeByte"};
        uint32_t* values[3] = {&p.startBlk, &p.startPage, &p.sizeByte};
        for (int f = 0; f < (row.startOnly ? 1 : 3); ++f)
            if (std::snprintf(name, sizeof name, fields[f], static_cast<int>(n)) < 0 ||
                SFValueGetPrivate(name, values[f], __LINE__, kFile) == 0)
                return false;
        if (row.overText != nullptr && p.startBlk > m_dev_blocks) {
            Fail(row.overText);
            return false;
        }
        p.pages = static_cast<uint32_t>((uint64_t{p.sizeByte} + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes);
        p.endBlk = static_cast<uint32_t>(p.startBlk + (uint64_t{p.pages} + m_pages_per_block - 1) / m_pages_per_block);
    }
    // A kind's slots are walked from 0 up: they must be used without gaps.
    for (int k = 0; k < kKinds; ++k)
        for (uint32_t j = 0; j < m_count[k]; ++j)
            if (!m_parts[k][j].used) {
                Fail("Invalid MM2012 partition slot\n");
                return false;
            }
    return true;
}

int BBMgr_Mixed_MM2012::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    m_settingsOk = true;
    Free();
    if (!ReadPartitions()) return rc;
    LargePageRequire();
    m_dwRsvBlocks = 16;
    ReservedCountRead("MON: Number of Reserved blocks");
    if (!m_settingsOk) return rc;
    char name[64];
    for (uint32_t i = 0; i < m_count[kDsp]; ++i)
        if (std::snprintf(name, sizeof name, "ARMDSP Checksum %d ", static_cast<int>(i)) < 0 ||
            SFValueGetPrivate(name, &m_checksum[i], __LINE__, kFile) == 0)
            return rc;
    m_version = 0;
    SettingPresent("bootHeaderVersion", &m_version);
    if (m_version > 2) {
        Fail("Not valid bootloader header version \n");
        return rc;
    }
    m_startBootAddr = 0;
    SettingPresent("StartBootAddr", &m_startBootAddr);
    {
        SectorSelection sel(m_flashapi_p);
        for (uint32_t b = m_dev_blocks - m_dwRsvBlocks; b < m_dev_blocks; ++b) sel.Set(1, b, false);
    }
    bool ok = m_flashapi_p != nullptr;
    for (auto& m : m_map) {
        m = ok ? static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4)) : nullptr;
        ok = ok && m != nullptr;
    }
    ok = ok && m_headers.Allocate(m_flashapi_p, m_page_sz_bytes) && m_info.Allocate(m_flashapi_p, m_page_sz_bytes);
    if (!ok) {
        Free();
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
        return rc;
    }
    m_headers.Fill(0xFF);
    m_info.Fill(0xFF);
    return rc;
}

bool BBMgr_Mixed_MM2012::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    m_mapped = false;
    if (m_map[0] == nullptr) return false;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_socketFailed[s] = false;
        const uint32_t n = ListedCount(s);
        if (n > m_dwRsvBlocks) {
            LimitFail(s, n, stop);
            m_socketFailed[s] = true;
            continue;
        }
        uint32_t bootBad = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
            bootBad += b >= 1 && b <= kBootCopies ? 1 : 0;
        }
        if (bootBad == kBootCopies) {
            MgrLogPrintf("All three bootloader block are bad. Bad device \n");
            m_socketFailed[s] = true;
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
        }
    }
    if (stop) return true;
    // An exhausted window ends the operation: nothing of the job is written past it.
    if (!MapBlocks()) return true;
    BuildHeaders();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildInfoPage(s);
    m_mapped = true;
    return false;
}

bool BBMgr_Mixed_MM2012::MapWindow(int s, const Partition& p, uint32_t window, const char* text) {
    // Every logical block of [start, start + window) skips the socket's bad blocks from
    // the start; one pushed past the window has no block (it would take the next
    // partition's).
    const uint64_t end = uint64_t{p.startBlk} + window;
    for (uint32_t L = p.startBlk; L < end && L < m_dev_blocks; ++L) {
        uint32_t phys[MAX_SOCKET_NUM];
        BlockNumTranslate_Skip(L, phys, p.startBlk);
        m_map[s][L] = phys[s] < end && phys[s] < m_dev_blocks ? phys[s] : kNoBlock;
    }
    // The last data block must have found a block inside the window.
    if (p.endBlk > p.startBlk && (p.endBlk - 1 >= end || MapOf(s, p.endBlk - 1) == kNoBlock)) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        return false;
    }
    return true;
}

bool BBMgr_Mixed_MM2012::MapBlocks() {
    SectorSelection sel(m_flashapi_p);
    const Partition& raw = m_parts[kRaw][0];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_map[s];
        for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = m_socketFailed[s] ? kNoBlock : b;
        m_startRaw[s] = kNone;
        m_endRaw[s] = kNone;
        if (m_socketFailed[s]) continue;
        const uint32_t n = ListedCount(s);
        const BadBlkTable* list = m_BadBlkTable_p[s];
        for (uint32_t j = 0; j < n; ++j)
            if (list[j].dwBadBlk <= kBootCopies) map[list[j].dwBadBlk] = kNoBlock;
        sel.Set(1, 0, true);
        if (raw.used) {
            uint32_t start = raw.startBlk;
            uint64_t end = uint64_t{raw.startBlk} + kRawBlocks - 1;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t b = list[j].dwBadBlk;
                if (b >= start && b <= end) {
                    start = b + 1;
                    end = uint64_t{b} + kRawBlocks;
                }
            }
            // Without an RSC partition the reserved area bounds the RAW area.
            const uint32_t limit = m_count[kRsc] > 0 ? m_parts[kRsc][0].startBlk : m_dev_blocks - m_dwRsvBlocks;
            if (end >= limit) {
                zt_printf("m_endRaw[socket]=%d,m_dwRSCStartBlk[0]=%d", static_cast<int>(end), static_cast<int>(limit));
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Too many bad blocks in RAW Persitence Partition\n");
                return false;
            }
            m_startRaw[s] = start;
            m_endRaw[s] = static_cast<uint32_t>(end);
            // Blocks the moved area took hold no other logical block.
            for (uint64_t b = uint64_t{raw.startBlk} + kRawBlocks; b <= end; ++b) map[b] = kNoBlock;
            for (uint32_t k = 0; k < kRawBlocks; ++k) map[raw.startBlk + k] = start + k;
        }
        for (uint32_t j = 0; j < m_count[kRsc]; ++j) {
            const Partition& p = m_parts[kRsc][j];
            if (p.startBlk >= m_dev_blocks) {
                zt_printf("Not Flash RSC data!!!!\n");
                continue;
            }
            if (!MapWindow(s, p, kKindRows[kRsc].window, "Too many bad blocks in RSC Partition\n")) return false;
        }
        for (uint32_t i = 0; i < m_count[kDsp]; ++i) {
            const Partition& p = m_parts[kDsp][i];
            if (p.startBlk >= m_dev_blocks) continue;
            char text[80];
            std::snprintf(text, sizeof text, "Too many bad blocks in ARM DSP instance %d Partition\n", static_cast<int>(i));
            if (!MapWindow(s, p, kKindRows[kDsp].window, text)) return false;
        }
    }
    if (raw.used) sel.Set(1, raw.startBlk, true);
    return true;
}

void BBMgr_Mixed_MM2012::BuildHeaders() {
    m_headers.Fill(0xFF);
    for (uint32_t j = 0; j < m_count[kBoot]; ++j) {
        const Partition& p = m_parts[kBoot][j];
        uint32_t w[kHeaderWords] = {};
        w[0] = 0xA1ACED00;
        w[1] = m_startBootAddr;
        w[2] = p.pages;
        w[3] = p.startBlk;
        w[4] = 1;
        w[5] = 0x40900000;
        w[6] = 0x12345678;
        w[7] = 0xA1ACEDEF;
        for (int k = 0; k < 12; ++k) w[8 + k] = kHeaderTail[m_version][k];
        unsigned char* page = m_headers.Page(static_cast<int>(j));
        for (uint32_t k = 0; k < kHeaderWords; ++k) StoreLE32(page + 4 * k, w[k]);
    }
}

void BBMgr_Mixed_MM2012::BuildInfoPage(int s) {
    unsigned char* page = m_info.Page(s);
    std::memset(page, 0xFF, m_info.Bytes());
    if (m_socketFailed[s]) return;
    const auto put = [page](uint32_t at, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            StoreLE32(page + at, w);
            at += 4;
        }
    };
    for (uint32_t i = 0; i < m_count[kDsp]; ++i) {
        const Partition& p = m_parts[kDsp][i];
        put(200 * i, {MapOf(s, p.startBlk), p.pages, p.sizeByte, m_checksum[i]});
        if (i < m_count[kDspSecond]) {
            const Partition& q = m_parts[kDspSecond][i];
            put(200 * i + 100, {MapOf(s, q.startBlk), 0, q.pages, q.sizeByte, 1, 1});
        }
    }
    const uint32_t dspEnd = m_count[kDsp] > 0 ? m_parts[kDsp][m_count[kDsp] - 1].startBlk + 80 : kNone;
    put(400, {m_startRaw[s], m_endRaw[s], dspEnd, m_dev_blocks - 1});
    if (m_count[kRsc] > 0) put(416, {m_count[kRsc]});
    for (uint32_t j = 0; j < m_count[kRsc]; ++j) {
        const Partition& p = m_parts[kRsc][j];
        Partition src;
        if (j < m_count[kSource]) src = m_parts[kSource][j];
        else src.startBlk = src.startPage = src.sizeByte = kNone;
        put(kRscRecordAt + kRscRecordBytes * j, {p.attr & 0xFFFFFF, src.startBlk, src.startPage, src.sizeByte,
                                                  MapOf(s, p.startBlk), p.startPage, p.pages, p.sizeByte});
    }
    if (m_count[kDsp] > 0) {
        const unsigned char sig[4] = {0x34, 0x12, 0x55, 0xAA};
        std::memcpy(page + kSignatureAt, sig, 4);
    }
}

void BBMgr_Mixed_MM2012::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: phys != NULL");
        return;
    }
    if (blk >= m_dev_blocks) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_mapped ? MapOf(s, blk) : blk;
}

bool BBMgr_Mixed_MM2012::InWindow(uint32_t blk) const {
    for (uint32_t j = 0; j < m_count[kRsc]; ++j)
        if (blk >= m_parts[kRsc][j].startBlk && blk - m_parts[kRsc][j].startBlk < kKindRows[kRsc].window) return true;
    for (uint32_t i = 0; i < m_count[kDsp]; ++i)
        if (blk >= m_parts[kDsp][i].startBlk && blk - m_parts[kDsp][i].startBlk < kKindRows[kDsp].window) return true;
    return false;
}

void BBMgr_Mixed_MM2012::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                     ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    if (data == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: data != NULL");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_block) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (InWindow(blk) || !m_mapped) return;
    const auto none = [&] {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    };
    const Partition& raw = m_parts[kRaw][0];
    if (blk == 0 || (raw.used && blk == raw.startBlk)) {
        // The information page: block 0's last page and the RAW area's first page.
        if (page == (blk == 0 ? m_pages_per_block - 1 : 0))
            m_info.HandOut(mode, data);
        else
            none();
        return;
    }
    if (blk > kBootCopies) return;
    // A boot-loader block: its header, then the boot loader one page behind it.
    unsigned char* image[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    if (page > 0) {
        DATA_MODE_E m = DATA_MODE_GANG;
        BadBlockMgr::PageDataGet(blk, page - 1, m, image, win);
    }
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (MapOf(s, blk) == kNoBlock)
            data[s] = nullptr;
        else
            data[s] = page == 0 ? m_headers.Page(static_cast<int>(blk - 1)) : image[0];
    }
}

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Mixed_MM2012, "BBM Mixed MM2012", 0x11f, "..\\BBMgr_Mixed_MM2012");
