#include "schemes/reserved/PanNoMap.h"

#include <new>

#include "bbm/SectorSelection.h"

namespace {

struct BootGeometry {
    uint32_t mainWords;
    uint32_t pagesPerBlock;
    uint32_t bootBlocks;
    uint32_t reserveBlocks;
};

constexpr BootGeometry kBootGeometries[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

}  // namespace

PanNoMap::PanNoMap(BB_SCHEME_CTOR_PARAMS, LimitRule rule, const char* file, const char* dtorLine)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_rule(rule), m_file(file), m_dtorLine(dtorLine) {
    for (const BootGeometry& g : kBootGeometries)
        if (g.mainWords == m_page_size && g.pagesPerBlock == m_pages_per_block) {
            m_bootBlocks = g.bootBlocks;
            m_reserveBlocks = g.reserveBlocks;
        }
    if (!GeometryKnown()) {
        // Nothing is sized or indexed without the boot area: the scheme programs nothing.
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_file, "Device with these parameters is not found in table");
        return;
    }
    m_allowable = m_reserveBlocks;
    for (auto& map : m_maps) {
        map.reset(new (std::nothrow) uint32_t[m_bootBlocks]);
        if (map != nullptr)
            for (uint32_t k = 0; k < m_bootBlocks; ++k) map[k] = kNoBlock;
    }
}

PanNoMap::~PanNoMap() { zt_printf("%s", m_dtorLine); }

int PanNoMap::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    if (!GeometryKnown()) return rc;
    if (m_rule == LimitRule::BootAreaSetting) SettingPresent("# of Allowable Bad Blocks in Boot Area", &m_allowable);
    // The reserve and everything above the boot area are never programmed, verified or read.
    SectorSelection sel(m_flashapi_p);
    for (uint32_t b = m_bootBlocks - m_reserveBlocks; b < m_dev_blocks; ++b) sel.Set(1, b, false);
    return rc;
}

void PanNoMap::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = blk < m_bootBlocks && m_maps[s] != nullptr ? m_maps[s][blk] : kNoBlock;
}

uint32_t PanNoMap::NumBlocksProgGet() {
    if (!GeometryKnown()) return 0;
    const uint32_t user = m_bootBlocks - m_reserveBlocks;
    return m_img_blocks < user ? m_img_blocks : user;
}

bool PanNoMap::BadBlocksReadNotify() {
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!GeometryKnown()) return stop;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = ListedCount(s);
        const int label = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        bool over = false;
        if (m_rule == LimitRule::ListedBlocks) {
            over = n > m_reserveBlocks;
            if (over) MgrLogPrintf("Too many bad blocks in SKT%d (%d bad blks)", label, static_cast<int>(n));
        } else {
            uint32_t inBoot = 0;
            for (uint32_t j = 0; j < n; ++j) inBoot += m_BadBlkTable_p[s][j].dwBadBlk < m_bootBlocks ? 1 : 0;
            over = inBoot > m_allowable;
            if (over)
                MgrLogPrintf("Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)", label,
                             static_cast<int>(inBoot));
        }
        if (over) {
            // A failed socket gets no map: nothing of the image lands on it.
            if (m_maps[s] != nullptr)
                for (uint32_t k = 0; k < m_bootBlocks; ++k) m_maps[s][k] = kNoBlock;
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
            continue;
        }
        MapBuild(s);
    }
    return stop;
}

void PanNoMap::MapBuild(int s) {
    uint32_t* map = m_maps[s].get();
    if (map == nullptr) return;
    const BadBlkTable* list = m_BadBlkTable_p[s];
    const uint32_t n = ListedCount(s);
    const uint32_t user = m_bootBlocks - m_reserveBlocks;
    for (uint32_t k = 0; k < m_bootBlocks; ++k) {
        map[k] = k;
        if (k >= user) continue;
        uint32_t l = 0;
        while (l < n && list[l].dwBadBlk != k) ++l;
        if (l == n) continue;
        // Entry l takes the (l + 1)-th good block from the top: start l blocks below the
        // top and step down past every listed block of the boot area at or above it.
        int64_t c = int64_t{m_bootBlocks} - 1 - l;
        for (uint32_t i = n; i-- > 0;) {
            const uint32_t e = list[i].dwBadBlk;
            if (e < m_bootBlocks && e >= c) --c;
        }
        if (c < int64_t{user}) SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_file, "Too many bad blocks in Device");
        map[k] = c >= 0 ? static_cast<uint32_t>(c) : kNoBlock;
    }
}
