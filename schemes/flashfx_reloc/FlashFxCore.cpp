#include "schemes/flashfx_reloc/FlashFxCore.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"

namespace flashfx {

uint32_t WithOddParity(uint32_t value, unsigned position) {
    const uint32_t bit = 1u << position;
    value &= ~bit;
    if (std::popcount(value) % 2 == 0) value |= bit;
    return value;
}

uint16_t BlockSizeCode(uint32_t bytes) {
    uint32_t v = bytes;
    if (bytes >= 0x8000 && bytes <= 0x200000 && std::has_single_bit(bytes))
        v = static_cast<uint32_t>(std::countr_zero(bytes));
    return static_cast<uint16_t>(WithOddParity(v & 0xFFFF, 15));
}

}  // namespace flashfx

using namespace flashfx;

namespace {
constexpr unsigned char kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
constexpr Row kV3Row{"BBMgrDatalight_v3", Placement::HighestPair, true};
}  // namespace

BadBlockMgr* BBMgrDatalight_v3::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgrDatalight_v3>(params, 0);
}

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS)
    : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS, "BBMgr_Datalight_v3", kV3Row) {}

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS, const char* file, const Row& row)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file), m_row(row) {
    m_last = m_dev_blocks - 1;
}

BBMgrDatalight_v3::~BBMgrDatalight_v3() { zt_printf("%s: dtor\n", m_row.name); }

int BBMgrDatalight_v3::Initialize() {
    m_blk_bad_max = m_dev_blocks * 24 / 1024;
    const int rc = BadBlockMgr::Initialize();
    if (!MapAreaSetUp()) return rc;
    const uint64_t words = m_page_size + (m_prog_spare_area == 1 ? m_spare_sz : 0);
    MgrLogPrintf("Max user data size = %llu bytes",
                 static_cast<unsigned long long>(words * m_dev_word_size * m_MapLogicalBlock * m_pages_per_block));
    if (!m_SpecialBBMark.Exists() && HasSpecialBBmark() && m_SpecialBBMark.Allocate(m_flashapi_p, 7)) {
        // Spare words 0 and 2 carry the mark in their low bytes, word 1 is not looked at.
        m_SpecialBBMark.Set(0, SPBBM_LOW_ALL);
        m_SpecialBBMark.Set(1, SPBBM_SKIP);
        m_SpecialBBMark.Set(2, SPBBM_LOW_ALL);
    }
    return rc;
}

bool BBMgrDatalight_v3::MapAreaSetUp() {
    m_PageBufSize = (m_page_size + m_spare_sz) * m_dev_word_size;
    m_last = m_dev_blocks - 1;
    m_ReservedBlocks = m_blk_bad_max;
    m_MainBlocks = m_dev_blocks - m_ReservedBlocks;
    if (!m_MapPageBuf[0].Allocate(m_flashapi_p, m_PageBufSize) ||
        !m_MapPageBuf[1].Allocate(m_flashapi_p, m_PageBufSize)) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "Malloc is not successful.");
        return false;
    }
    m_MapPageBuf[0].Fill(0xFF);
    m_MapPageBuf[1].Fill(0xFF);
    m_BlankPageBuf.assign(m_PageBufSize, 0xFF);
    if (m_img_blocks > m_dev_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "Image blks exceed device blks");
        return false;
    }
    // Every reserved block has its table entry, and the image holds the map blocks above
    // its data blocks.
    if (m_mainarea_sz_bytes < 32 || m_ReservedBlocks > TableEntries()) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "Map table is too small for the reserved blocks");
        return false;
    }
    if (uint64_t{m_img_blocks} < uint64_t{m_ReservedBlocks} + 2) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "Image blks below the reserved area");
        return false;
    }
    m_MapLogicalBlock = m_img_blocks - m_ReservedBlocks;
    for (uint32_t& b : m_MapPhyBlock) b = m_last - 1;
    m_flashapi_p->SectorSelectSet(1, m_MapLogicalBlock, 1);
    m_flashapi_p->SectorSelectSet(1, m_MapLogicalBlock + 1, 1);
    m_flashapi_p->SectorSelectApply();
    return true;
}

int BBMgrDatalight_v3::HasSpecialBBmark() { return m_row.specialMark && m_dev_word_size == 2 ? 1 : 0; }

void BBMgrDatalight_v3::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (blk == m_MapLogicalBlock || blk == m_MapLogicalBlock + 1) {
            phys[s] = m_MapPhyBlock[s] + (blk - m_MapLogicalBlock);
            continue;
        }
        phys[s] = ReplacementOf(s, blk, blk);
    }
}

uint32_t BBMgrDatalight_v3::NumWordsProgPerPageGet(uint32_t blk, uint32_t page) {
    (void)page;
    return m_page_size + (m_prog_spare_area != 0 || blk >= m_MapLogicalBlock ? m_spare_sz : 0);
}

uint32_t BBMgrDatalight_v3::NumWordsReadPerPageGet(uint32_t blk, uint32_t page) {
    (void)blk, (void)page;
    return m_page_size + (m_prog_spare_area != 0 ? m_spare_sz : 0);
}

void BBMgrDatalight_v3::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                    ImagePageInfo& win) {
    if (blk < m_MapLogicalBlock) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    if (page >= m_pages_per_block) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_file, nullptr);
        return;
    }
    if (page == 0) {
        const uint32_t copy = blk - m_MapLogicalBlock;
        if (copy >= 2) {
            SchemeError(ERR_ASSERT, __LINE__, m_file, "assert failed: bmp_copy<2 && bmp_copy>=0");
            return;
        }
        m_MapPageBuf[copy].HandOut(mode, data);
        return;
    }
    mode = DATA_MODE_GANG;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_BlankPageBuf.data();
}

bool BBMgrDatalight_v3::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMPBufferGenerate() != 0;
}

bool BBMgrDatalight_v3::FailSocket(int s) {
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

int BBMgrDatalight_v3::BMPBufferGenerate() {
    std::vector<uint32_t> table(TableEntries());
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = ListedCount(s);
        bool ok = true;
        const uint32_t top = m_row.placement == Placement::TopDown ? TopDownMap(s, table.data(), ok)
                                                                   : BlockMapGenerate(s, table.data(), true, ok);
        m_MapPhyBlock[s] = top - 1;
        if (!ok || uint64_t{n} + 2 > m_ReservedBlocks) {
            MgrLogPrintf("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(n), s + 1);
            if (FailSocket(s)) stop = true;
        }
        if (uint64_t{n} + 2 > table.size()) {
            MgrLogPrintf("Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n), s + 1);
            if (FailSocket(s)) stop = true;
        }
        BuildMapPage(s, 0, table.data());
        BuildMapPage(s, 1, table.data());
    }
    m_built = true;
    return stop ? 1 : 0;
}

uint32_t BBMgrDatalight_v3::BlockMapGenerate(int s, uint32_t* table, bool fromTop, bool& ok) {
    const uint32_t entries = TableEntries();
    std::fill(table, table + entries, kFree);
    BadBlkTable* list = m_BadBlkTable_p[s];
    const uint32_t n = ListedCount(s);
    for (uint32_t j = 0; j < n; ++j) list[j].dwReplaceBlk = list[j].dwBadBlk;
    for (uint32_t j = n; j-- > 0 && list[j].dwBadBlk >= m_MainBlocks && list[j].dwBadBlk <= m_last;) {
        table[m_last - list[j].dwBadBlk] = kBadReserved;
        MgrLogPrintf("RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(s),
                     static_cast<unsigned>(m_last - list[j].dwBadBlk));
    }
    uint32_t result = m_last;
    bool pair = false;
    for (uint32_t k = 0; k + 3 <= m_ReservedBlocks; ++k)
        if (table[k] == kFree && table[k + 1] == kFree) {
            table[k] = table[k + 1] = kMapBlock;
            result = m_last - k;
            pair = true;
            break;
        }
    // Without a pair the maps would go onto bad blocks.
    if (!pair) ok = false;
    int64_t next = fromTop ? int64_t{m_last} : int64_t{result} - 2;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t b = list[j].dwBadBlk;
        if (b >= m_MainBlocks) continue;
        while (next >= int64_t{m_MainBlocks} && table[m_last - next] != kFree) --next;
        if (next < int64_t{m_MainBlocks}) {
            // The reserve is used up: the socket fails, its other blocks stay as they are.
            ok = false;
            break;
        }
        list[j].dwReplaceBlk = static_cast<uint32_t>(next);
        table[m_last - next] = ReplacedEntry(b);
        --next;
    }
    return result;
}

uint32_t BBMgrDatalight_v3::TopDownMap(int s, uint32_t* table, bool& ok) {
    const uint32_t entries = TableEntries();
    std::fill(table, table + entries, kFree);
    BadBlkTable* list = m_BadBlkTable_p[s];
    const uint32_t n = ListedCount(s);
    for (uint32_t j = 0; j < n; ++j) list[j].dwReplaceBlk = list[j].dwBadBlk;
    const int64_t low = m_MainBlocks;
    const auto set = [&](int64_t blk, uint32_t v) {
        if (blk >= low && blk <= int64_t{m_last}) table[m_last - blk] = v;
    };
    const auto listed = [&](int64_t blk) {
        for (uint32_t j = 0; j < n; ++j)
            if (list[j].dwBadBlk == blk) return true;
        return false;
    };
    int64_t top = m_last;
    for (uint32_t m = n; m-- > 0;) {
        if (list[m].dwBadBlk == top) {
            set(top, kBadReserved);
            top -= 1;
        } else if (list[m].dwBadBlk == top - 1) {
            // The good block above a bad one is given up with it.
            set(top, kBadReserved);
            set(top - 1, kBadReserved);
            top -= 2;
        } else {
            break;
        }
    }
    if (top - 1 < low) ok = false;
    set(top, kMapBlock);
    set(top - 1, kMapBlock);
    int64_t c = top - 2;
    for (uint32_t j = 0; ok && j < n && list[j].dwBadBlk <= m_MainBlocks; ++j) {
        const uint32_t b = list[j].dwBadBlk;
        if (b < ReplacedFrom()) continue;
        while (c >= low && listed(c)) --c;
        if (c < low) {
            // A replacement below the reserved area would overwrite image blocks.
            ok = false;
            break;
        }
        list[j].dwReplaceBlk = static_cast<uint32_t>(c);
        if (b < m_MainBlocks) set(c, ReplacedEntry(b));
        --c;
    }
    // Every bad reserved block is marked, also those below the last replacement: a free
    // entry would be handed out by the target.
    for (uint32_t j = 0; j < n; ++j)
        if (list[j].dwBadBlk >= m_MainBlocks) set(list[j].dwBadBlk, kBadReserved);
    return static_cast<uint32_t>(std::max<int64_t>(top, 1));
}

void BBMgrDatalight_v3::BuildMapPage(int s, int copy, const uint32_t* table) {
    std::vector<unsigned char> f(m_PageBufSize, 0xFF);
    std::memcpy(f.data(), kSignature, sizeof kSignature);
    StoreLE32(&f[8], WithOddParity(MainBlocksField(), 31));
    StoreLE16(&f[12], BlockSizeCode(BlockSizeBytes()));
    StoreLE16(&f[14], copy == 0 ? 0x0000 : 0xFFFF);
    std::memcpy(&f[16], &f[8], 4);
    std::memcpy(&f[20], &f[12], 2);
    StoreLE16(&f[22], m_mainarea_sz_bytes <= 512 ? 512 : 2048);
    StoreLE16(&f[26], static_cast<uint16_t>(WithOddParity(ReservedField() & 0xFFFF, 15)));
    std::memcpy(&f[28], &f[26], 2);
    for (uint32_t k = 0; k < TableEntries(); ++k) StoreLE32(&f[32 + 4 * size_t{k}], table[k]);
    MapPageFinish(f.data(), copy);
    unsigned char* dst = m_MapPageBuf[copy].Page(s);
    if (dst == nullptr) return;
    if (m_dev_word_size == 2) {
        // Each 16-bit bus word carries the lower-addressed format byte in its low half.
        for (size_t i = 0; i + 1 < f.size(); i += 2) {
            dst[i] = f[i + 1];
            dst[i + 1] = f[i];
        }
    } else {
        std::memcpy(dst, f.data(), f.size());
    }
}

const unsigned char* BBMgrDatalight_v3::MapPage(int s, int copy) const {
    if (!m_built || copy < 0 || copy > 1) return nullptr;
    return m_MapPageBuf[copy].Page(s);
}
