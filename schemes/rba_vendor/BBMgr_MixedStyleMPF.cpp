// Mixed style Multiple Partition: up to 16 partitions from the QMP partition settings,
// each with its own bad-block style:
//   0 "None"         image blocks one to one from the start, bad blocks left unwritten
//   1 "skip bb"      from the start, skipping bad blocks
//   2 "BB map skip"  the last Length blocks of the partition, placed downward from its end
//   3 "BB map none"  one to one, bad blocks left unwritten
// Page 0 of every block of a style 2 or 3 partition holds the socket's bad-block map (two
// bits per block in 528-byte sectors, a signature and an RS check per sector), which is
// read back at power-up when "bad block detection" is not 0.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "codecs/BbMapRs.h"
#include "phapi/LM_Phapi.h"
#include "schemes/rba_vendor/TableReadBack.h"

namespace {
constexpr const char* kFile = "BBMgr_MixedStyleMPF";
constexpr int kParts = 16;
constexpr uint32_t kSector = 528;
constexpr uint32_t kBlocksPerSector = 2048;  // 512 data bytes of four blocks
constexpr uint32_t kNone = 0xFFFFFFFFu;
}  // namespace

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_MixedStyleMPF>(p, 0); }
    explicit BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        zt_printf("BBMgr_MixedStyleMPF: construct\n");
    }
    ~BBMgr_MixedStyleMPF() override {
        zt_printf("BBMgr_MixedStyleMPF: dtor\n");
        Release();
    }

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_disturb ? 1 : 0; }
    BB_QUERY_STYLE_E BB_QueryStyle() override { return m_mapPart >= 0 ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override {
        m_readBack.Start();
        for (auto& r : m_pagesRead) r = 0;
        return 1;
    }
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    int BB_TableQueryPage(int idx, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    bool BB_GetBadBlockInfo(unsigned char* table) override;

private:
    bool Used(int n) const { return m_start[n] != kNone && m_length[n] != 0 && m_length[n] != kNone; }
    // The used partition whose image blocks hold blk; kParts when none.
    int FindPartition(uint32_t blk) const;
    // The device block of image block blk of partition n (before bad blocks are passed).
    uint32_t DeviceBlock(int n, uint32_t blk) const;
    void Skip_Rev(uint32_t blk, uint32_t* phys, uint32_t end);
    bool Exchanging() const;
    void SectorsBuild(int s, unsigned char* page, uint32_t tablePage, uint32_t e) const;
    void Release();

    uint32_t m_dataStart[kParts] = {};
    uint32_t m_start[kParts] = {};
    uint32_t m_end[kParts] = {};
    uint32_t m_length[kParts] = {};
    uint32_t m_style[kParts] = {};
    uint32_t m_maxBB[kParts] = {};
    bool m_packed[kParts] = {};
    int m_mapPart = -1;  // the first used partition of style 2 or 3
    bool m_disturb = false;
    bool m_ready = false;
    uint32_t m_BBTablepages = 0;
    uint32_t m_BBTablepagesPerBlock = 0;
    uint32_t m_dwBBMapBlock = kNone;
    uint64_t m_pagesRead[MAX_SOCKET_NUM] = {};  // per socket, bit p: table page p accepted
    unsigned char* m_pBBTablePage[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char* m_pSwapPage = nullptr;
    rba::TableReadBack m_readBack;
};

BB_REGISTER_SCHEME(BBMgr_MixedStyleMPF, "Mixed style Multiple Partition", 0x9c, "..\\BBMgr_MixedStyleMPF");

void BBMgr_MixedStyleMPF::Release() {
    const auto free = [this](unsigned char*& p) {
        if (p != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(p);
        p = nullptr;
    };
    for (auto& p : m_pBBTablePage) free(p);
    free(m_pSwapPage);
    m_readBack.Free();
}

int BBMgr_MixedStyleMPF::Initialize() {
    m_ready = false;
    const int rc = BadBlockMgr::Initialize();
    m_dwBBMapBlock = kNone;
    m_mapPart = -1;
    m_disturb = false;
    const auto fail = [&](const char* text) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        return 0;
    };
    char name[64];
    const auto read = [&](const char* what, int n, uint32_t preset, uint32_t* present = nullptr) {
        std::snprintf(name, sizeof name, "QMP Partition %d %s", n + 1, what);
        uint32_t v = preset;
        const bool there = SettingPresent(name, &v);
        if (present != nullptr) *present = there ? 1 : 0;
        return v;
    };
    for (int n = 0; n < kParts; ++n) {
        m_start[n] = read("Start", n, kNone);
        m_dataStart[n] = m_start[n];
        m_end[n] = read("End", n, kNone);
        m_length[n] = read("Length", n, 0);
        uint32_t hasAttr = 0;
        const uint32_t attr = read("Attribute", n, 0, &hasAttr);
        // The attribute wins over the style setting unless that is -1.
        uint32_t style = read("Style", n, 0);
        m_packed[n] = false;
        if (style != kNone) {
            style = 1;
            if (hasAttr != 0 && (attr & 0xFFu) != 0xFFu) {
                style = attr & 0x7Fu;
                m_packed[n] = (attr & 0x80u) != 0;
            }
        }
        m_style[n] = style;
        uint32_t maxBB = read("maxBB", n, 0);
        if (maxBB != kNone) {
            const int64_t span = int64_t{m_end[n]} - m_start[n];
            if (hasAttr != 0 && (attr >> 16) != 0xFFFFu)
                maxBB = attr >> 16;
            else if (style == 0)
                maxBB = static_cast<uint32_t>(span);
            else if (style == 3)
                maxBB = span > 0 ? static_cast<uint32_t>(span - 1) : 0;
            else
                maxBB = static_cast<uint32_t>(span - m_length[n] + 1);
        }
        m_maxBB[n] = maxBB;
    }
    for (int n = 0; n < kParts; ++n) {
        if (!Used(n)) continue;
        if (m_end[n] == kNone || m_end[n] >= m_dev_blocks) return fail("Partition End Address exceeds device size.");
        const uint64_t size = uint64_t{m_end[n]} - m_start[n] + 1;
        if (m_start[n] > m_end[n] || m_length[n] > size) {
            std::snprintf(name, sizeof name, "Partition#%d settings are inconsistent", n);
            return fail(name);
        }
        if (m_style[n] > 3) {
            std::snprintf(name, sizeof name, "Partition#%d: style 0x%X not supported", n, static_cast<unsigned>(m_style[n]));
            return fail(name);
        }
        // Skipping styles: no more bad blocks than the partition has spare blocks.
        if (m_style[n] == 1 || m_style[n] == 2) m_maxBB[n] = std::min<uint32_t>(m_maxBB[n], static_cast<uint32_t>(size - m_length[n]));
        if ((m_style[n] == 2 || m_style[n] == 3) && m_mapPart < 0) m_mapPart = n;
        if (m_style[n] == 0 || m_style[n] == 3) m_disturb = true;
    }
    for (int j = 0; j < kParts; ++j) {
        if (!Used(j) || !m_packed[j]) continue;
        const uint32_t size = m_end[j] - m_start[j] + 1;
        for (int n = 0; n < kParts; ++n)
            if (Used(n) && m_start[n] > m_start[j]) m_dataStart[n] = m_dataStart[n] + m_length[j] - size;
    }
    for (int n = 0; n < kParts; ++n) {
        if (!Used(n)) continue;
        MgrLogPrintf("Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) %sstyle = 0x%X, maxBB = #%d [IN BLOCK]\n",
                     n, static_cast<unsigned>(m_start[n]), static_cast<unsigned>(m_end[n]),
                     static_cast<unsigned>(m_length[n]), static_cast<int>(m_dataStart[n]),
                     m_packed[n] ? "NO PADDING " : "", static_cast<unsigned>(m_style[n]), static_cast<int>(m_maxBB[n]));
    }
    MgrLogPrintf("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");
    if (m_flashapi_p == nullptr) return rc;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_pBBTablePage[s] = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
        if (m_pBBTablePage[s] == nullptr) return fail("No enough space for malloc table page.");
    }
    m_pSwapPage = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
    if (m_pSwapPage == nullptr) return fail("No enough space for malloc table page.");

    const uint32_t L = NumBlocksProgGet();
    for (uint32_t b = 0; b < L; ++b) {
        const int n = FindPartition(b);
        if (n == kParts) {
            m_flashapi_p->SectorSelectSet(1, b, 0);
        } else if (m_style[n] == 2 || m_style[n] == 3) {
            m_dwBBMapBlock = b;
            m_flashapi_p->SectorSelectSet(1, b, 1);
        }
    }
    m_flashapi_p->SectorSelectApply();
    if (!m_readBack.Allocate(*this, __LINE__, kFile)) return 0;
    if (m_dev_bus_width == 16)
        MgrLogPrintf("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under 16bit mode.\n");
    const uint32_t mapBytes = m_mainarea_sz_bytes * 4;
    m_BBTablepagesPerBlock = mapBytes != 0 ? (m_dev_blocks + mapBytes - 1) / mapBytes : 0;
    m_BBTablepages = m_mapPart >= 0 ? m_BBTablepagesPerBlock * m_length[m_mapPart] : 0;
    if (m_BBTablepagesPerBlock > 64 || m_BBTablepagesPerBlock > m_pages_per_block)
        return fail("BB map does not fit a block");
    const uint32_t markPos = m_page_sz_bytes / kSector * kSector - 15;
    MgrLogPrintf("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                 static_cast<int>((markPos - m_mainarea_sz) / (m_dev_word_size != 0 ? m_dev_word_size : 1)), 0xFF00u);
    m_ready = true;
    return rc;
}

int BBMgr_MixedStyleMPF::FindPartition(uint32_t blk) const {
    for (int n = 0; n < kParts; ++n) {
        if (!Used(n)) continue;
        const uint64_t d = m_dataStart[n];
        const uint64_t size = uint64_t{m_end[n]} - m_start[n] + 1;
        // A packed partition's image leaves its spare blocks out.
        const uint64_t extent = m_packed[n] ? m_length[n] : size;
        const bool in = m_style[n] == 2 ? blk + m_length[n] >= d + extent && blk < d + extent
                                        : blk >= d && blk < d + m_length[n];
        if (in) return n;
    }
    return kParts;
}

uint32_t BBMgr_MixedStyleMPF::DeviceBlock(int n, uint32_t blk) const {
    const uint32_t off = blk - m_dataStart[n];
    if (m_style[n] == 2 && m_packed[n]) return m_end[n] - m_length[n] + 1 + off;
    return m_start[n] + off;
}

void BBMgr_MixedStyleMPF::Skip_Rev(uint32_t blk, uint32_t* phys, uint32_t end) {
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        int64_t c = blk;
        int64_t h = end;
        const uint32_t n = ListedCount(s);
        for (;;) {
            uint32_t j = 0;
            for (uint32_t k = 0; k < n; ++k) {
                const int64_t b = m_BadBlkTable_p[s][k].dwBadBlk;
                j += b >= c && b <= h ? 1 : 0;
            }
            if (j == 0) break;
            h = c - 1;
            c -= j;
        }
        phys[s] = c < 0 ? kNoBlock : static_cast<uint32_t>(c);
        if ((active & (1u << s)) != 0 && phys[s] >= m_dev_blocks) SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
    }
}

bool BBMgr_MixedStyleMPF::Exchanging() const {
    if (m_dwBBMapBlock == kNone || m_flashapi_p == nullptr || FindPartition(0) == kParts) return false;
    const int* op = m_flashapi_p->CurrentOpGet();
    return op != nullptr && (*op == 3 || *op == 10);
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
    if (!m_ready) return;
    if (Exchanging() && (blk == 0 || blk == m_dwBBMapBlock)) blk = blk == 0 ? m_dwBBMapBlock : 0;
    const int n = FindPartition(blk);
    if (n == kParts) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        return;
    }
    const uint32_t e = DeviceBlock(n, blk);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = e;
    if (m_style[n] == 1) BlockNumTranslate_Skip(e, phys, m_start[n]);
    if (m_style[n] == 2) Skip_Rev(e, phys, m_end[n]);
}

void BBMgr_MixedStyleMPF::SectorsBuild(int s, unsigned char* page, uint32_t tablePage, uint32_t e) const {
    const uint32_t first = tablePage * m_mainarea_sz_bytes * 4;
    std::memcpy(page + 514, e + 1 == m_dev_blocks ? "Bbt0" : "1tbB", 4);
    const uint32_t n = ListedCount(s);
    for (uint32_t sec = 0; (sec + 1) * kSector <= m_page_sz_bytes; ++sec) {
        unsigned char* p = page + sec * kSector;
        std::memset(p, 0xFF, kBbMapDataBytes);
        if (sec == 1) p[512] = 1;
        const uint64_t I = uint64_t{sec} * kBlocksPerSector + first;
        if (I < m_dev_blocks)
            for (uint32_t k = 0; k < n; ++k) {
                const uint64_t J = m_BadBlkTable_p[s][k].dwBadBlk;
                if (J < I || J >= I + kBlocksPerSector) continue;
                const uint64_t at = J - I;
                p[at / 4] = static_cast<unsigned char>(p[at / 4] & ~(3u << (2 * (at % 4))));
            }
        BbMapSectorCheck(p, p + 518);
    }
}

void BBMgr_MixedStyleMPF::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                      ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    if (!m_ready) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        return;
    }
    if (Exchanging() && (blk == 0 || blk == m_dwBBMapBlock)) {
        const uint32_t other = blk == 0 ? m_dwBBMapBlock : 0;
        const uint64_t at = (uint64_t{page} + uint64_t{other} * m_pages_per_block) * m_page_sz_bytes;
        ImagePageInfo into = win;
        into.beg_data_p = m_pSwapPage;
        if (at > 0xFFFFFFFFu || m_flashapi_p->ImageBufGet(static_cast<uint32_t>(at), &into, m_page_sz_bytes) < m_page_sz_bytes) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Image page of the BB map block could not be read");
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pSwapPage;
        blk = other;
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }
    const int n = FindPartition(blk);
    if (n == kParts) return;
    const uint32_t e = DeviceBlock(n, blk);
    const uint32_t style = m_style[n];
    if (style == 0 || style == 3)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (Listed(s, e)) {
                mode = DATA_MODE_SET;
                data[s] = nullptr;
            }
    const bool tablePage = uint64_t{page} * m_mainarea_sz_bytes * 4 < m_dev_blocks;
    if ((style == 2 || style == 3) && tablePage) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data[s] == nullptr) continue;
            std::memcpy(m_pBBTablePage[s], data[s], m_page_sz_bytes);
            SectorsBuild(s, m_pBBTablePage[s], page, e);
            data[s] = m_pBBTablePage[s];
        }
    } else if (mode == DATA_MODE_SET) {
        // Per socket in buffers of the scheme's own, never the image window.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data[s] == nullptr) continue;
            std::memcpy(m_pBBTablePage[s], data[s], m_page_sz_bytes);
            data[s] = m_pBBTablePage[s];
        }
    }
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int idx, int& blk, int& page) {
    if (idx < 0 || uint32_t(idx) >= m_BBTablepages || m_mapPart < 0 || m_BBTablepagesPerBlock == 0) return 0;
    page = static_cast<int>(uint32_t(idx) % m_BBTablepagesPerBlock);
    const uint32_t a = uint32_t(idx) / m_BBTablepagesPerBlock;
    const int n = m_mapPart;
    blk = static_cast<int>(m_style[n] == 3 ? m_start[n] + a : m_end[n] + a - m_BBTablepages / m_BBTablepagesPerBlock + 1);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    if (idx < 0 || uint32_t(idx) >= m_BBTablepages || data == nullptr) return 0;
    const uint32_t p = uint32_t(idx) % m_BBTablepagesPerBlock;
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
        unsigned char* page = m_pBBTablePage[s];
        std::memset(page, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(page, data[s], 0, 0);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        if (std::memcmp(page + 514, "Bbt0", 4) != 0 && std::memcmp(page + 514, "1tbB", 4) != 0) {
            MgrLogPrintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
            continue;
        }
        // The whole page is checked before any of its marks count.
        bool good = true;
        const uint64_t first = uint64_t{p} * m_mainarea_sz_bytes * 4;
        uint32_t sectors = 0;
        for (uint32_t sec = 0; (sec + 1) * kSector <= m_page_sz_bytes && uint64_t{sec} * kBlocksPerSector + first < m_dev_blocks; ++sec) {
            unsigned char check[kBbMapCheckBytes];
            BbMapSectorCheck(page + sec * kSector, check);
            if (std::memcmp(check, page + sec * kSector + 518, kBbMapCheckBytes) != 0) {
                MgrLogPrintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                good = false;
                break;
            }
            ++sectors;
        }
        if (!good) continue;
        for (uint32_t sec = 0; sec < sectors; ++sec)
            for (uint32_t j = 0; j < kBbMapDataBytes; ++j) {
                const unsigned char v = page[sec * kSector + j];
                if (v == 0xFF) continue;
                for (uint32_t m = 0; m < 4; ++m) {
                    if (((v >> (2 * m)) & 3u) == 3u) continue;
                    const uint64_t b = first + uint64_t{sec} * kBlocksPerSector + 4 * j + m;
                    if (b < m_dev_blocks) m_readBack.MarkBad(s, static_cast<uint32_t>(b));
                }
            }
        m_pagesRead[s] |= uint64_t{1} << p;
        if (m_pagesRead[s] + 1 == (uint64_t{1} << m_BBTablepagesPerBlock) || (m_BBTablepagesPerBlock == 64 && m_pagesRead[s] == ~uint64_t{0}))
            m_readBack.Read(s);
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(unsigned char* table) { return m_readBack.Deliver(table, ActiveDUTMaskGet()); }

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    if (!m_ready) return true;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t count[kParts] = {};
        const uint32_t listed = ListedCount(s);
        for (uint32_t k = 0; k < listed; ++k) {
            const uint32_t b = m_BadBlkTable_p[s][k].dwBadBlk;
            for (int n = 0; n < kParts; ++n)
                if (Used(n) && m_start[n] <= b && b <= m_end[n]) {
                    ++count[n];
                    break;
                }
        }
        for (int n = 0; n < kParts; ++n) {
            if (!Used(n) || count[n] <= m_maxBB[n]) continue;
            MgrLogPrintf("There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                         static_cast<int>(count[n]), n, s, static_cast<int>(m_maxBB[n]));
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_BBDETECT, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                return true;
        }
    }
    return false;
}
