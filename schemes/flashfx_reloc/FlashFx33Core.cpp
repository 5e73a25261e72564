#include "schemes/flashfx_reloc/FlashFx33Core.h"

#include <algorithm>
#include <cstring>

#include "bbm/SectorSelection.h"
#include "codecs/Crc.h"
#include "codecs/HammingFormatters.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"

using namespace flashfx33;

namespace {
constexpr Row kV33Row{"BBMgrDatalight_v33", "BBMgr_Datalight_v33", 24, false, Spare::Image};
constexpr unsigned char kSignature[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
constexpr unsigned char kTag[4] = {0x42, 0x64, 0xD9, 0x12};
constexpr uint32_t kHeaderTag = 0x10000000;

void ExchangeWordBytes(unsigned char* p, size_t bytes) {
    for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}
}  // namespace

BadBlockMgr* BBMgrDatalight_v33::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgrDatalight_v33>(params, 0);
}

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS, kV33Row) {}

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS, const Row& row)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_row(row) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_HeaderPhyBlockNext[s] = m_dev_blocks - 1;
        m_HeaderPhyBlock[s] = m_dev_blocks - 2;
    }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() { zt_printf("%s: dtor\n", m_row.name); }

int BBMgrDatalight_v33::Initialize() {
    uint32_t r = m_dev_blocks * m_row.reservePer1024 / 1024;
    uint32_t v = 0;
    if (SettingPresent("BB: max allowed", &v) && v < m_dev_blocks) r = v;
    m_blk_bad_max = r;
    m_ReservedAreaBlocks = r + 2;
    zt_printf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", static_cast<unsigned>(r),
              static_cast<unsigned>(m_ReservedAreaBlocks));
    m_SerialNumber = 0;
    SettingPresent("Serial Number", &m_SerialNumber);
    zt_printf("Serial Number = 0x%X\n", static_cast<unsigned>(m_SerialNumber));
    const int rc = BadBlockMgr::Initialize();
    if (m_row.spare == Spare::Tera) {
        EccStoreFromRead();
        zt_printf("m_ECCStoreFrom_Byte = %x\n", static_cast<unsigned>(m_ECCStoreFrom_Byte));
    }
    // The header describes blocks D - RA .. D - 1 and is carried by a logical image block.
    if (m_ReservedAreaBlocks > m_dev_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Reserved area exceeds device blks");
        return rc;
    }
    if (m_img_blocks < (m_row.teraHeader ? 1u : 2u)) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Image blks below the header block");
        return rc;
    }
    m_HeaderSize = 4 * m_ReservedAreaBlocks + 48;
    for (auto& b : m_HeaderBuf) b.assign(size_t{m_HeaderSize} + m_page_sz_bytes, 0xFF);
    if (!m_HeaderPageBuf.Allocate(m_flashapi_p, m_page_sz_bytes)) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "NO enough memory gotten\n");
        return rc;
    }
    m_HeaderPageBuf.Fill(0xFF);
    const uint32_t header = HeaderLogical();
    const uint32_t areaStart = m_dev_blocks - m_ReservedAreaBlocks;
    if (m_img_blocks < m_dev_blocks)
        MgrLogPrintf("WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
                     "Please note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT "
                     "work properly!\n",
                     static_cast<int>(m_img_blocks), static_cast<int>(m_dev_blocks), static_cast<int>(header));
    MgrLogPrintf("Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved "
                 "area!\n",
                 static_cast<int>(areaStart), static_cast<int>(m_dev_blocks - 1));
    {
        // Every image block the reserved area holds leaves the job, except the header's.
        SectorSelection sel(m_flashapi_p);
        for (uint32_t b = areaStart; b < m_dev_blocks; ++b)
            if (b < m_img_blocks && b != header) sel.Set(1, b, false);
        sel.Set(1, header, true);
    }
    MgrLogPrintf("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
    return rc;
}

void BBMgrDatalight_v33::EccStoreFromRead() {
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    m_ECCStoreFrom_Byte = mainBytes == 512 ? 8 : 32;
    uint32_t v = 0;
    if (!SettingPresent("ECC store from", &v)) {
        if (m_row.spare == Spare::Tera)
            SchemeError(ERR_WORKSPACE, __LINE__, m_row.file, "<<ECC store from>> missed, check Database !!!");
        return;
    }
    // The main-area codes and the two bytes of the tag code stay inside the spare area.
    const int64_t highest = int64_t{m_spare_sz_bytes} - 3 * int64_t{mainBytes / 512} - 2;
    if (int64_t{v} <= highest)
        m_ECCStoreFrom_Byte = v;
    else
        MgrLogPrintf("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", static_cast<int>(v),
                     static_cast<int>(highest));
}

uint32_t BBMgrDatalight_v33::Unlisted(int s, int64_t from) const {
    while (from > 0 && Listed(s, from)) --from;
    return static_cast<uint32_t>(std::max<int64_t>(from, 0));
}

bool BBMgrDatalight_v33::HeaderBlocksFind(int s) {
    const int64_t low = int64_t{m_dev_blocks} - m_blk_bad_max;
    const int64_t last = int64_t{m_dev_blocks} - 1;
    if (m_row.teraHeader) {
        const uint32_t n = ListedCount(s);
        const int64_t highest = n > 0 ? int64_t{m_BadBlkTable_p[s][n - 1].dwBadBlk} : -1;
        const int64_t start = highest == last ? last - 1 : highest == last - 1 ? last - 2 : last;
        m_HeaderPhyBlock[s] = Unlisted(s, start);
        if (m_HeaderPhyBlock[s] <= low) {
            MgrLogPrintf("FAILED to found m_HeaderPhyBlockNext at dut%d", s);
            return false;
        }
        m_HeaderPhyBlockNext[s] = Unlisted(s, int64_t{m_HeaderPhyBlock[s]} - 1);
        if (m_HeaderPhyBlockNext[s] < low) {
            MgrLogPrintf("FAILED to found m_HeaderPhyBlock at dut%d", s);
            return false;
        }
        return true;
    }
    m_HeaderPhyBlockNext[s] = Unlisted(s, last);
    if (m_HeaderPhyBlockNext[s] <= low) {
        MgrLogPrintf("FAILED to found m_HeaderPhyBlockNext at dut%d", s);
        return false;
    }
    m_HeaderPhyBlock[s] = Unlisted(s, int64_t{m_HeaderPhyBlockNext[s]} - 1);
    if (m_HeaderPhyBlock[s] < low) {
        MgrLogPrintf("FAILED to found m_HeaderPhyBlock at dut%d", s);
        return false;
    }
    return true;
}

bool BBMgrDatalight_v33::ReplacementsAssign(int s) {
    BadBlkTable* list = m_BadBlkTable_p[s];
    const uint32_t n = ListedCount(s);
    const int64_t areaStart = int64_t{m_dev_blocks} - m_ReservedAreaBlocks;
    int64_t c = m_dev_blocks;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t b = list[j].dwBadBlk;
        if (b >= areaStart) continue;  // a bad block of the described area stands for itself
        --c;
        for (bool changed = true; changed;) {
            changed = false;
            if (c == m_HeaderPhyBlockNext[s]) --c, changed = true;
            if (c == m_HeaderPhyBlock[s]) --c, changed = true;
            for (uint32_t k = n; k-- > 0;)
                if (list[k].dwBadBlk == c) --c, changed = true;
        }
        // Below the described area the replacement would overwrite image blocks.
        if (c < areaStart) {
            MgrLogPrintf("Reserved area too small on dut%d", s);
            return false;
        }
        list[j].dwReplaceBlk = static_cast<uint32_t>(c);
    }
    return true;
}

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j) m_BadBlkTable_p[s][j].dwReplaceBlk = m_BadBlkTable_p[s][j].dwBadBlk;
        if (HeaderBlocksFind(s) && ReplacementsAssign(s)) continue;
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            return true;
    }
    return BMPBufferGenerate() != 0;
}

int BBMgrDatalight_v33::BMPBufferGenerate() {
    const uint32_t hs = m_HeaderSize;
    const uint32_t ra = m_ReservedAreaBlocks;
    uint8_t log2Main = 0;
    while (log2Main < 31 && (1u << log2Main) < m_mainarea_sz_bytes) ++log2Main;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::vector<unsigned char>& h = m_HeaderBuf[s];
        if (h.size() < hs || hs < 48) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "NO enough memory gotten\n");
            return 15;
        }
        std::fill(h.begin(), h.end(), 0xFF);
        std::memcpy(h.data(), kSignature, 8);
        StoreLE32(&h[8], m_SerialNumber);
        StoreLE32(&h[12], 12);
        StoreLE16(&h[16], static_cast<uint16_t>(m_pages_per_block));
        h[18] = log2Main;
        h[19] = 0;
        StoreLE16(&h[20], static_cast<uint16_t>(ra));
        StoreLE16(&h[22], 0);
        StoreLE32(&h[24], m_dev_blocks - ra);
        StoreLE32(&h[28], ra);
        StoreLE32(&h[32], 1);
        const uint32_t next = m_HeaderPhyBlockNext[s];
        h[36] = static_cast<unsigned char>(next);
        h[37] = static_cast<unsigned char>(next >> 8);
        h[38] = static_cast<unsigned char>(next >> 16);
        std::memset(&h[39], 0, 9);  // 39 .. 43, and the CRC field while it is computed
        const auto entry = [&](uint32_t blk, uint32_t value) {
            if (blk >= m_dev_blocks || m_dev_blocks - blk > ra) return;
            StoreLE32(&h[44 + 4 * size_t{m_dev_blocks - blk}], value);
        };
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j)
            entry(m_BadBlkTable_p[s][j].dwReplaceBlk, m_BadBlkTable_p[s][j].dwBadBlk & 0x0FFFFFFF);
        entry(m_HeaderPhyBlock[s], kHeaderTag | (m_HeaderPhyBlock[s] & 0x0FFFFFFF));
        entry(next, kHeaderTag | (next & 0x0FFFFFFF));
        StoreLE32(&h[44], crc32(0xFFFFFFFF, h.data(), static_cast<int>(hs)) ^ 0xFFFFFFFF);
        if (m_dev_word_size == 2) ExchangeWordBytes(h.data(), hs);
    }
    m_built = true;
    return 0;
}

const unsigned char* BBMgrDatalight_v33::Header(int s) const {
    if (!m_built || s < 0 || s >= MAX_SOCKET_NUM) return nullptr;
    return m_HeaderBuf[s].data();
}

void BBMgrDatalight_v33::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (blk == HeaderLogical()) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_HeaderPhyBlock[s];
        zt_printf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", static_cast<int>(phys[0]),
                  static_cast<int>(phys[1]), static_cast<int>(phys[2]), static_cast<int>(phys[3]));
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = ReplacementOf(s, blk, blk);
}

void BBMgrDatalight_v33::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                     ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    if (!m_built || blk != HeaderLogical() || mainBytes == 0 || page > m_HeaderSize / mainBytes) return;
    if (!m_HeaderPageBuf.FillFromBase(*this, blk, page, win)) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        unsigned char* p = m_HeaderPageBuf.Page(s);
        std::memcpy(p, m_HeaderBuf[s].data() + size_t{page} * mainBytes, mainBytes);
        if (m_row.spare == Spare::Image) continue;
        if (m_dev_word_size == 2) ExchangeWordBytes(p, m_page_sz_bytes);
        TagAndCodes(p);
        if (m_dev_word_size == 2) ExchangeWordBytes(p, m_page_sz_bytes);
    }
    m_HeaderPageBuf.HandOut(mode, data);
}

void BBMgrDatalight_v33::TagAndCodes(unsigned char* page) {
    const bool tera = m_row.spare == Spare::Tera;
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    unsigned char* sp = page + mainBytes;
    if (mainBytes == 2048) {
        if (tera) sp[0] = 0xFF;
        sp[1] = 0x0F;
        std::memcpy(sp + 2, kTag, 4);
    } else if (mainBytes == 512) {
        std::memcpy(sp, kTag, 4);
        sp[4] = 0x0F;
        if (tera) sp[5] = 0xFF;
    } else {
        SchemeError(tera ? ERR_WORKSPACE : ERR_ALG_RUNTIME, __LINE__, m_row.file,
                    tera ? nullptr : "Page size note supported yet!\n");
        return;
    }
    const uint32_t units = mainBytes / 512;
    for (uint32_t u = 0; u < units; ++u) {
        const auto code = NANDSwEccBytes(NANDCalcSwEcc(page + 512 * size_t{u}, 512));
        std::memcpy(sp + m_ECCStoreFrom_Byte + 3 * u, code.data(), 3);
    }
    const size_t head = std::min<size_t>(mainBytes == 512 ? 8 : 32, m_spare_sz_bytes);
    const auto tag = NANDSwEccTagCode(sp, head);
    std::memcpy(sp + m_ECCStoreFrom_Byte + 3 * units, tag.data(), 2);
}
