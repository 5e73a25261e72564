#include "schemes/rba_vendor/RbaScheme.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

RbaScheme::RbaScheme(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file) {}

RbaScheme::~RbaScheme() { Release(); }

void RbaScheme::Release() {
    for (auto& m : m_map) {
        if (m != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m);
        m = nullptr;
    }
    if (m_filler != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m_filler);
    m_filler = nullptr;
    m_pages.Free();
}

uint64_t JobImageBlocks(const BadBlockMgr& scheme) {
    const char* text = scheme.m_flashapi_p != nullptr ? scheme.m_flashapi_p->JobParamGet(18) : nullptr;
    const uint64_t blockBytes = uint64_t{scheme.m_page_sz_bytes} * scheme.m_pages_per_block;
    if (text == nullptr || text[0] == '\0' || blockBytes == 0) return scheme.m_img_blocks;
    const uint64_t bytes = std::strtoull(text, nullptr, 10);
    return std::min<uint64_t>((bytes + blockBytes - 1) / blockBytes, scheme.m_img_blocks);
}

// The engine writes only the blocks the image covers.
uint64_t RbaScheme::ImageBlocks() const { return JobImageBlocks(*this); }

int RbaScheme::RbaInitialize(const Layout& layout) {
    m_ready = false;
    m_mapsReady = false;
    m_layout = layout;
    const int64_t D = m_dev_blocks;
    const auto fail = [&](const char* text) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, text);
        return 0;
    };
    if (m_img_blocks > m_dev_blocks) return fail("Image blks exceed device blks");
    if (layout.ubaStart < 0 || layout.ubaStart >= D) return fail("UBA area exceeds device size.");
    if (layout.rbaStart < 0 || layout.rbaNum < 0 || layout.rbaStart >= D || layout.rbaStart + layout.rbaNum > D)
        return fail("RBA area exceeds device size.");
    if (layout.ubaStart >= layout.rbaStart && layout.ubaStart <= layout.rbaStart + layout.rbaNum)
        return fail("UBA start block is in RBA area.");
    if (layout.lastWritten >= 0 && ImageBlocks() <= uint64_t(layout.lastWritten))
        return fail("Image blks do not reach the table blocks");
    if (m_blk_bad_max > layout.rbaNum) m_blk_bad_max = static_cast<uint32_t>(layout.rbaNum);
    if (!PageCodeFits() || RbaBbtTableBytes(layout.form, m_blk_bad_max) > ContentRoom())
        return fail("RBA table does not fit the page.");
    const int rc = BadBlockMgr::Initialize();

    Release();
    if (m_flashapi_p == nullptr) return rc;
    const uint32_t mapBytes = m_dev_blocks * 4;
    for (auto& m : m_map) {
        m = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(mapBytes));
        if (m == nullptr) return fail("No enough space for malloc block map.");
        std::memset(m, 0xFF, mapBytes);
    }
    if (!m_pages.Allocate(m_flashapi_p, m_page_sz_bytes)) return fail("No enough space for malloc table page.");
    m_pages.Fill(layout.pageFill);
    if (layout.filler) {
        m_filler = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
        if (m_filler == nullptr) return fail(FillerAllocText());
        FillerBuild(m_filler);
    }

    for (uint32_t b = layout.deselectFrom; b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
    m_flashapi_p->SectorSelectApply();
    for (uint32_t t = 0; t < layout.tableCount; ++t) m_flashapi_p->SectorSelectSet(1, layout.tables[t], 1);
    m_flashapi_p->SectorSelectApply();
    m_ready = true;
    return rc;
}

void RbaScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_mapsReady && blk < m_dev_blocks ? m_map[s][blk] : kNoBlock;
}

uint32_t RbaScheme::NumBlocksProgGet() { return m_layout.progBlocks; }

uint32_t RbaScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

void RbaScheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                            ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    if (!m_mapsReady) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    for (uint32_t t = 0; t < m_layout.tableCount; ++t) {
        if (blk != m_layout.tables[t]) continue;
        if (page == 0) {
            m_pages.HandOut(mode, data);
        } else if (m_filler != nullptr) {
            // Per socket, though all four are the same: a page of the scheme's own is
            // never handed out as a gang page, which the streaming path takes from the
            // image stream.
            mode = DATA_MODE_SET;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_filler;
        }
        return;
    }
}

bool RbaScheme::FailSocket(int s, const char* text) {
    MgrLogMsg(text, static_cast<int>(std::strlen(text)));
    if (m_flashapi_p == nullptr) return false;
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

uint32_t RbaScheme::GoodIn(int s, int64_t lo, int64_t hi, bool down) const {
    if (lo < 0) lo = 0;
    if (hi >= int64_t{m_dev_blocks}) hi = int64_t{m_dev_blocks} - 1;
    for (int64_t i = 0; i <= hi - lo; ++i) {
        const auto b = static_cast<uint32_t>(down ? hi - i : lo + i);
        if (!Listed(s, b)) return b;
    }
    return kNoBlock;
}

bool RbaScheme::PlaceTables(int s, bool& stop) {
    (void)stop;
    for (uint32_t t = 0; t < m_layout.tableCount; ++t) m_map[s][m_layout.tables[t]] = m_layout.tables[t];
    return true;
}

bool RbaScheme::MapSocket(int s, bool& stop) {
    char line[96];
    const uint32_t n = ListedCount(s);
    BadBlkTable* list = m_BadBlkTable_p[s];
    const Walk& w = m_layout.walk;
    const int dut = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
    if (m_layout.block0Line && Listed(s, 0)) {
        std::snprintf(line, sizeof line, "0 block is bad block on DUT%d \n", dut);
        stop = FailSocket(s, line) || stop;
    }
    uint32_t count = 0;
    uint32_t need = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (list[k].dwBadBlk < w.countBelow) ++count;
        if (list[k].dwBadBlk < w.serveBelow) ++need;
        list[k].dwReplaceBlk = kNoBlock;
    }
    int64_t j = w.first;
    const auto usable = [&](int64_t b) { return w.up ? b <= int64_t{w.limit} : b >= int64_t{w.limit}; };
    const int64_t step = w.up ? 1 : -1;
    bool shortage = false;
    for (uint32_t k = 0; k < n && !shortage; ++k) {
        if (list[k].dwBadBlk >= w.serveBelow) continue;
        while (usable(j) && Listed(s, static_cast<uint32_t>(j))) {
            j += step;
            ++count;
        }
        if (!usable(j)) {
            shortage = true;
            break;
        }
        list[k].dwReplaceBlk = static_cast<uint32_t>(j);
        j += step;
        if (w.replacementCounts) ++count;
    }
    if (shortage) {
        std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                      static_cast<int>(need), dut);
        stop = FailSocket(s, line) || stop;
    }
    m_count[s] = count;
    m_next[s] = static_cast<uint32_t>(j);

    uint32_t* map = m_map[s];
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
    for (uint32_t k = 0; k < n; ++k)
        if (list[k].dwBadBlk < w.serveBelow && list[k].dwBadBlk < m_dev_blocks) map[list[k].dwBadBlk] = list[k].dwReplaceBlk;
    return PlaceTables(s, stop);
}

void RbaScheme::PageBuild(int s) {
    const uint32_t n = ListedCount(s);
    std::vector<RbaBbtPair> pairs;
    for (uint32_t k = 0; k < n; ++k) {
        const BadBlkTable& e = m_BadBlkTable_p[s][k];
        if (e.dwBadBlk < m_layout.walk.pairBelow && e.dwReplaceBlk != kNoBlock) pairs.push_back({e.dwBadBlk, e.dwReplaceBlk});
    }
    std::vector<unsigned char> content(ContentRoom());
    RbaBbtHeader h;
    h.magic = m_layout.magic;
    h.count = m_count[s];
    h.next = m_next[s];
    RbaBbtPageWrite(m_layout.form, h, pairs.data(), pairs.size(), n, m_layout.pad, content.data(), content.size());
    PagePlace(m_pages.Page(s), content.data());
}

bool RbaScheme::BadBlocksReadNotify() {
    m_mapsReady = false;
    if (!m_ready) return true;
    if (BadBlocksCheck(m_layout.block0Fails)) return true;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!MapSocket(s, stop)) return true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) PageBuild(s);
    m_mapsReady = true;
    return stop;
}
