// Motorola NAND: with D device blocks, R allowed bad blocks and T = I - R, the image's
// logical blocks 0 .. T - 6 go to the same numbers, bad ones to good blocks of the pool
// D - R - 5 .. D - 1 taken upward; logical T - 5 .. T - 1 are five table blocks on the
// five highest good blocks: three copies of a 2-bit-per-block bad-block table and two of
// a 16-bit-per-block remap table, each marked in page 0 and coded per 512 bytes with the
// even/odd 3-byte Hamming code at spare bytes 40 + 3u.
#include <algorithm>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/SpecialMarkTable.h"
#include "codecs/Hamming.h"
#include "include/ByteOrder.h"

namespace {
constexpr const char* kFile = "BBMgr_Motorola_NAND";
constexpr uint32_t kCodeAt = 40;
constexpr uint32_t kMarkerLen = 4;
// Markers of logical T-1 .. T-5.
constexpr const char* kMarkers[5] = {"m1Bb", "bB0m", "t1Bb", "bB0t", "fN0i"};
}  // namespace

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_Motorola_NAND>(p, 0); }
    explicit BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Motorola_NAND() override {
        zt_printf("BBMgr_Motorola_NAND: dtor\n");
        Release();
    }

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    // T: the image's blocks past the table blocks are not programmed (they would go one to
    // one onto the pool and the bad blocks).
    uint32_t NumBlocksProgGet() override { return m_ready ? m_img_blocks - m_blk_bad_max : 0; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    const uint16_t* GetSpecialBBmark() override { return m_SpecialBBMark.Codes(); }

private:
    uint32_t T() const { return m_img_blocks - m_blk_bad_max; }
    uint32_t PoolStart() const { return m_dev_blocks - m_blk_bad_max - 5; }
    bool MapTableGenerate();
    uint32_t FindReplacement(uint32_t blk, uint32_t index, int s) const;
    // The (n + 1)-th block from the device top that socket s does not list.
    uint32_t NthFromTop(int s, uint32_t n) const;
    void PageCode(unsigned char* page) const;
    void Release();

    bool m_ready = false;
    uint32_t m_bbtPages = 0;
    uint32_t m_bbmPages = 0;
    unsigned char* m_BlankPage = nullptr;
    unsigned char* m_BbmTable[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char* m_BbtTable[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    SpecialMarkTable m_SpecialBBMark;
};

BB_REGISTER_SCHEME(BBMgr_Motorola_NAND, "Motorola NAND", 0xae, "..\\BBMgr_Motorola_NAND");

void BBMgr_Motorola_NAND::Release() {
    const auto free = [this](unsigned char*& p) {
        if (p != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(p);
        p = nullptr;
    };
    free(m_BlankPage);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        free(m_BbmTable[s]);
        free(m_BbtTable[s]);
    }
    m_SpecialBBMark.Free();
}

int BBMgr_Motorola_NAND::Initialize() {
    m_ready = false;
    const int rc = BadBlockMgr::Initialize();
    const auto fail = [&](const char* text) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
        return 0;
    };
    const uint32_t M = m_mainarea_sz_bytes;
    if (M == 0) return fail("Main area is empty");
    m_bbtPages = (m_dev_blocks + 4 * M - 1) / (4 * M);
    m_bbmPages = 2 * m_dev_blocks / M;
    if (m_bbmPages < 1024 && m_mainarea_sz > 512) ++m_bbmPages;
    if (m_dev_blocks < m_img_blocks) return fail("Image blks exceed device blks");
    // The pool below the five table blocks and T - 5 >= 0.
    if (uint64_t{m_img_blocks} < uint64_t{m_blk_bad_max} + 5) return fail("Image blks do not reach the table blocks");
    const uint32_t units = M / 512;
    if (m_spare_sz_bytes < kCodeAt + 3 * units + kMarkerLen || units == 0)
        return fail("Spare area too small for the table codes and marker");
    if (m_bbtPages > m_pages_per_block || m_bbmPages > m_pages_per_block) return fail("BBM table is larger than one block");

    uint32_t valid = 0, offset = 0, masks = 0;
    SettingPresent("Special BB Mark Valid", &valid);
    SettingPresent("Bad Block Marker Offset", &offset);
    SettingPresent("Bad Block Mark Masks", &masks);
    if (offset >= 63 || offset >= m_spare_sz) return fail("Bad Block Marker Offset out of range");

    Release();
    if (m_flashapi_p == nullptr) return rc;
    m_BlankPage = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
    if (m_BlankPage == nullptr) return fail("Unable to allocate Blank Page memory");
    std::memset(m_BlankPage, 0xFF, m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_BbmTable[s] = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_bbmPages * m_page_sz_bytes));
        if (m_BbmTable[s] == nullptr) return fail("Unable to allocate BBM table memory");
        m_BbtTable[s] = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_bbtPages * m_page_sz_bytes));
        if (m_BbtTable[s] == nullptr) return fail("Unable to allocate BBT table memory");
    }
    if (!m_SpecialBBMark.Allocate(m_flashapi_p, 64)) return fail("Unable to allocate special mark table memory");
    uint16_t code = 3;
    if (m_dev_bus_width == 16) {
        code = valid != 0 && masks == 1 ? 3 : valid != 0 && masks == 2 ? 5 : 1;
    } else if (m_dev_bus_width != 8) {
        return fail("device data width specified niether 16 nor 8!?");
    }
    m_SpecialBBMark.Set(0, code);
    if ((m_dev_bus_width == 8 && m_mainarea_sz == 512) || (m_dev_bus_width == 16 && m_mainarea_sz == 256))
        m_SpecialBBMark.Set(5, code);
    if (valid != 0) m_SpecialBBMark.Set(offset, code);
    m_ready = true;
    return rc;
}

uint32_t BBMgr_Motorola_NAND::FindReplacement(uint32_t blk, uint32_t index, int s) const {
    (void)blk;
    uint32_t good = 0;
    for (uint32_t b = PoolStart(); b < m_dev_blocks; ++b) {
        if (Listed(s, b)) continue;
        if (++good == index + 1) return b;
    }
    return kNoBlock;
}

uint32_t BBMgr_Motorola_NAND::NthFromTop(int s, uint32_t n) const {
    uint32_t good = 0;
    for (uint32_t b = m_dev_blocks; b-- > 0;) {
        if (Listed(s, b)) continue;
        if (good++ == n) return b;
    }
    return kNoBlock;
}

bool BBMgr_Motorola_NAND::MapTableGenerate() {
    const uint32_t M = m_mainarea_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_BbmTable[s], 0xFF, m_bbmPages * m_page_sz_bytes);
        std::memset(m_BbtTable[s], 0xFF, m_bbtPages * m_page_sz_bytes);
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j) {
            BadBlkTable& e = m_BadBlkTable_p[s][j];
            const uint32_t b = e.dwBadBlk;
            if (b >= m_dev_blocks) continue;
            const uint32_t page = b / (4 * M);
            if (page >= m_bbtPages) {
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Bad BBT table");
                return false;
            }
            unsigned char& bits = m_BbtTable[s][page * m_page_sz_bytes + (b / 4) % M];
            bits = static_cast<unsigned char>(bits & ~(3u << (2 * (b % 4))));
            if (b + 6 > m_dev_blocks - m_blk_bad_max) continue;  // not a main-area block
            const uint32_t r = FindReplacement(b, j, s);
            e.dwReplaceBlk = r;
            if (r == kNoBlock) continue;
            const uint32_t perPage = M / 2;
            StoreLE16(m_BbmTable[s] + (b / perPage) * m_page_sz_bytes + (2 * b) % M,
                      static_cast<uint16_t>(r - PoolStart()));
        }
    }
    return true;
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify() {
    if (!m_ready) return true;
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop && m_flashapi_p != nullptr) {
        for (uint32_t l = T() - 5; l < T(); ++l) m_flashapi_p->SectorSelectSet(1, l, 1);
        for (uint32_t b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
            m_flashapi_p->SectorSelectSet(0, b, 1);
            m_flashapi_p->SectorSelectSet(1, b, 0);
        }
        if (!MapTableGenerate()) return true;
    }
    if (m_flashapi_p != nullptr) m_flashapi_p->SectorSelectApply();
    return stop;
}

void BBMgr_Motorola_NAND::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = blk;
        if (!m_ready) continue;
        if (blk + 5 < T()) {
            phys[s] = ReplacementOf(s, blk, blk);
        } else if (blk < T()) {
            phys[s] = NthFromTop(s, blk - (T() - 5));
        }
    }
}

void BBMgr_Motorola_NAND::PageCode(unsigned char* page) const {
    const uint32_t units = m_mainarea_sz_bytes / 512;
    unsigned char* codes = page + m_mainarea_sz_bytes + kCodeAt;
    if (m_dev_bus_width != 16) {
        for (uint32_t u = 0; u < units; ++u) {
            const auto c = Hamming512_3B_EO(page + 512 * u);
            std::memcpy(codes + 3 * u, c.data(), 3);
        }
        return;
    }
    // 16-bit devices: coded in the flash byte order and stored so the flash holds the same
    // byte sequence.
    unsigned char unit[512];
    unsigned char flash[3 * 16] = {};
    for (uint32_t u = 0; u < units && u < 16; ++u) {
        for (uint32_t i = 0; i < 512; i += 2) unit[i] = page[512 * u + i + 1], unit[i + 1] = page[512 * u + i];
        const auto c = Hamming512_3B_EO(unit);
        std::memcpy(flash + 3 * u, c.data(), 3);
    }
    const uint32_t bytes = 3 * std::min<uint32_t>(units, 16);
    for (uint32_t i = 0; i < bytes; i += 2) {
        if (i + 1 == bytes) {
            codes[i] = flash[i];
            break;
        }
        codes[i] = flash[i + 1];
        codes[i + 1] = flash[i];
    }
}

void BBMgr_Motorola_NAND::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                      ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    if (!m_ready || blk + 5 < T() || blk >= T()) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    const uint32_t fromTop = T() - 1 - blk;  // 0 for T-1 .. 4 for T-5
    const bool remap = fromTop < 2;
    const uint32_t pages = remap ? m_bbmPages : m_bbtPages;
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (page >= pages) {
            data[s] = m_BlankPage;
            continue;
        }
        unsigned char* p = (remap ? m_BbmTable[s] : m_BbtTable[s]) + page * m_page_sz_bytes;
        // The marker and codes are written on every call: T-1 and T-2 share the remap pages.
        std::memset(p + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
        PageCode(p);
        if (page == 0) {
            p[m_mainarea_sz_bytes + 1] = 0x00;
            std::memcpy(p + m_page_sz_bytes - kMarkerLen, kMarkers[fromTop], kMarkerLen);
        }
        data[s] = p;
    }
}
