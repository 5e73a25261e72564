#include "schemes/skip/ZoneSkip.h"

#include <algorithm>
#include <cstdio>

#include "platform/Console.h"

namespace {
constexpr uint32_t kLargePageMainWords = 2048;
constexpr uint32_t kLargePageMarkOffset = 53;
}  // namespace

ZoneSkip::ZoneSkip(BB_SCHEME_CTOR_PARAMS, const Version& version)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_version(version), m_zones(static_cast<uint16_t>(m_dev_blocks >> 10)) {
    if (!m_version.readsMarkOffset || m_flashapi_p == nullptr) return;
    uint32_t markSetting = 0;
    if (m_flashapi_p->SFValueGet("Bad Block Marker Offset", &markSetting) == 0 || markSetting != 1) return;
    if (m_page_size == kLargePageMainWords)
        m_bbmark_offset = kLargePageMarkOffset;
    else
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_version.file, "Invalid setting for \"BB Marker Offset\"");
}

ZoneSkip::~ZoneSkip() { dbgprintf("%s", m_version.dtorLine); }

int ZoneSkip::Initialize() {
    m_zones = static_cast<uint16_t>(m_dev_blocks >> 10);
    int rc = 0;
    if (m_zones == 0) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_version.file,
                    "Device does not contain the correct number of blocks for this method");
        rc = static_cast<int>(ERR_ALG_RUNTIME);
    }
    const int base = BadBlockMgr::Initialize();
    return rc != 0 ? rc : base;
}

uint32_t ZoneSkip::NumBlocksProgGet() {
    return std::min(m_img_blocks, m_dev_blocks - kSparePerZone * m_zones + m_version.zone0Extra);
}

uint32_t ZoneSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void ZoneSkip::ZoneOf(uint32_t blk, uint64_t& zone, uint64_t& base) const {
    const uint32_t extra = m_version.zone0Extra;
    zone = blk < extra ? 0 : (blk - extra) / kLogicalPerZone;
    // Zone z >= 1 starts at logical 1000z + extra: its blocks move up by the spare
    // blocks of the zones below.
    base = uint64_t{blk} + uint64_t{kSparePerZone} * zone - (zone != 0 ? extra : 0);
}

void ZoneSkip::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, m_version.file, "assert failed: phys != NULL");
        return;
    }
    uint64_t zone = 0;
    uint64_t base = 0;
    ZoneOf(blk, zone, base);
    const uint64_t start = zone * kZoneBlocks;
    if (base > 0xFFFFFFFFu) {
        // Far past any device: no block on any socket.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            phys[s] = kNoBlock;
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_version.file, nullptr);
        }
        return;
    }
    SkipTranslate(static_cast<uint32_t>(base), phys, static_cast<uint32_t>(start), 0xF, m_version.file, __LINE__);
    if (!m_version.zoneOverflowIsError) return;
    // More bad blocks in a zone than it has spare blocks: the block would land in the
    // next zone and overwrite its first blocks. That socket gets no block.
    const uint64_t zoneEnd = start + kZoneBlocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks || phys[s] < zoneEnd) continue;
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_version.file, nullptr);
        phys[s] = kNoBlock;
    }
}

bool ZoneSkip::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_version.maxBadPerZone == 0 || m_flashapi_p == nullptr) return false;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = ListedCount(s);
        for (uint32_t z = 0; z < m_zones; ++z) {
            const uint64_t lo = uint64_t{z} * kZoneBlocks;
            uint32_t count = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint64_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                if (b >= lo && b < lo + kZoneBlocks) ++count;
            }
            if (count <= m_version.maxBadPerZone) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "Too many bad blocks in DUT%d (Zone %d: %d blks)", s + 1,
                          static_cast<int>(z), static_cast<int>(count));
            m_flashapi_p->EventLogWrite(msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
            break;  // the socket has failed: its other zones are not looked at
        }
    }
    return stop;
}
