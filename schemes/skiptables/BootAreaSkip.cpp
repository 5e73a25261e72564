#include "schemes/skiptables/BootAreaSkip.h"

#include <cstring>

#include "bbm/GoodBlocks.h"
#include "bbm/SectorSelection.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"

using namespace bootarea;

namespace {
constexpr uint32_t kAreas = 1 + MAX_SOCKET_NUM;
constexpr uint32_t kFirstEntry = 96;
constexpr uint32_t kEntryBytes = 48;
constexpr uint32_t kSectorData = 512;
constexpr uint32_t kTopBlocks = 4;
}  // namespace

BootAreaSkip::BootAreaSkip(BB_SCHEME_CTOR_PARAMS, const BootAreaRow& row)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, row.file, row.dtorLine), m_row(row) {}

BootAreaSkip::~BootAreaSkip() { FreeMaps(); }

void BootAreaSkip::FreeMaps() {
    for (uint32_t*& map : m_map) {
        if (map != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(map);
        map = nullptr;
    }
}

void BootAreaSkip::MarkOffsetSetting(const MarkOffsetChoice* choices, uint32_t count, uint32_t mainWords) {
    uint32_t value = 0;
    if (!SettingPresent("Bad Block Marker Offset", &value)) return;
    for (uint32_t i = 0; i < count; ++i) {
        if (choices[i].value != value) continue;
        if (m_mainarea_sz == mainWords)
            m_bbmark_offset = choices[i].offset;
        else
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Invalid setting for \"BB Marker Offset\"");
        return;
    }
}

uint32_t BootAreaSkip::EntryOffset(uint32_t i) const {
    const uint32_t at = kFirstEntry + kEntryBytes * i;
    return at > kSectorData ? at + m_row.entryShift : at;
}

uint32_t BootAreaSkip::MapOf(int k, uint32_t j) const {
    if (k < 0 || k >= MAX_SOCKET_NUM || m_map[k] == nullptr || j >= m_dev_blocks) return kNoBlock;
    return m_map[k][j];
}

unsigned char* BootAreaSkip::Area(uint32_t a) const {
    if (m_work == nullptr || a >= kAreas) return nullptr;
    return m_work + size_t{a} * AreaBytes();
}

int BootAreaSkip::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    m_ready = false;
    m_work = nullptr;
    if (m_row.mainBytes != 0 &&
        (m_mainarea_sz_bytes != m_row.mainBytes || m_spare_sz_bytes != m_row.spareBytes)) {
        dbgprintf("%s", m_row.geometryLine);
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
        return rc;
    }
    // The reserve and the boot area must fit below the device's end.
    if (m_dev_blocks < m_blk_bad_max + 2 * kTopBlocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Unexpected setting for BB: max allowed");
        return rc;
    }
    for (uint32_t*& map : m_map) {
        if (map == nullptr && m_flashapi_p != nullptr)
            map = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4));
        if (map == nullptr) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "No Enough memory allocated\n");
            return rc;
        }
    }

    const uint32_t reserve = ReserveStart();
    const uint32_t top = m_dev_blocks - kTopBlocks;
    {
        SectorSelection sel(m_flashapi_p);
        for (uint32_t b = 0; b < m_dev_blocks; ++b) {
            if (m_row.selection == Selection::Whole)
                sel.Set(1, b, b < reserve || b >= top);
            else if (b > reserve && b < top)
                sel.Set(1, b, false);
            else if (b > top)
                sel.Set(1, b, true);
        }
    }

    void* work = nullptr;
    const uint32_t workBytes = m_flashapi_p->WorkspaceGet(&work);
    if (work == nullptr || workBytes < uint64_t{kAreas} * AreaBytes()) {
        SchemeError(ERR_WORKSPACE, __LINE__, m_row.file, "Work Space not large enough, check Database !!!");
        return rc;
    }
    m_work = static_cast<unsigned char*>(work);
    const uint64_t offset = uint64_t{m_page_sz_bytes} * m_pages_per_block * top;
    ImagePageInfo info{};
    info.beg_data_p = m_work;
    info.end_data_p = m_work + AreaBytes() - 1;
    if (offset > 0xFFFFFFFFu ||
        m_flashapi_p->ImageBufGet(static_cast<uint32_t>(offset), &info, AreaBytes()) < AreaBytes()) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
        return rc;
    }
    if (std::memcmp(m_work, kSignature, sizeof kSignature) != 0) {
        if (m_row.signatureLog != nullptr) m_flashapi_p->EventLogWrite(m_row.signatureLog);
        if (m_row.signatureDebug != nullptr) dbgprintf("%s", m_row.signatureDebug);
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
        return rc;
    }
    for (uint32_t i = 0; i < kEntries; ++i) {
        const unsigned char* e = m_work + EntryOffset(i);
        m_entries[i] = {LoadLE32(e + 4), LoadLE32(e + 8)};
        if (m_entries[i].key != kUnusedKey && m_entries[i].block >= m_dev_blocks) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Invalid block number in boot area entry");
            return rc;
        }
    }
    m_ready = true;
    return rc;
}

void BootAreaSkip::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (!m_ready) return;
    for (uint32_t a = 1; a < kAreas; ++a) std::memcpy(Area(a), Area(0), AreaBytes());
}

// Below the reserve the skip translation; the top four logical blocks on the socket's four
// highest good blocks, the highest first; the reserve without a physical block.
void BootAreaSkip::MapSocket(int k) {
    uint32_t* map = m_map[k];
    for (uint32_t j = 0; j < m_dev_blocks; ++j) map[j] = kNoBlock;
    for (uint32_t j = 0; j < m_dev_blocks - m_blk_bad_max; ++j) {
        uint32_t phys[MAX_SOCKET_NUM] = {};
        SkipTranslate(j, phys, 0, 1u << k, m_row.file, __LINE__);
        map[j] = phys[k] < m_dev_blocks ? phys[k] : kNoBlock;
    }
    for (uint32_t r = 0; r < kTopBlocks; ++r) map[m_dev_blocks - 1 - r] = NthHighestGood(*this, k, r);
}

bool BootAreaSkip::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_map[0] == nullptr || m_dev_blocks < m_blk_bad_max + 2 * kTopBlocks) return false;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        MapSocket(k);
        if (!m_ready) continue;
        unsigned char* area = Area(1 + static_cast<uint32_t>(k));
        StoreLE32(area + 52, m_map[k][ReserveStart()]);
        StoreLE32(area + 68, m_usBadBlkFound[k]);
        for (uint32_t i = 0; i < kEntries; ++i)
            if (m_entries[i].key != kUnusedKey) StoreLE32(area + EntryOffset(i) + 8, m_map[k][m_entries[i].block]);
        PatchArea(k, area);
    }
    return false;
}

void BootAreaSkip::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) phys[k] = MapOf(k, blk);
}

void BootAreaSkip::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                               ImagePageInfo& win) {
    if (m_ready && data != nullptr && blk >= m_dev_blocks - kTopBlocks && blk < m_dev_blocks &&
        page < m_row.areaPages) {
        mode = DATA_MODE_SET;
        for (int k = 0; k < MAX_SOCKET_NUM; ++k)
            data[k] = Area(1 + static_cast<uint32_t>(k)) + size_t{page} * m_page_sz_bytes;
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
}
