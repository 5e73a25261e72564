#include "schemes/mtk/MtkFileTrans.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "include/ByteOrder.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"
#include "schemes/mtk/MtkPages.h"
#include "schemes/mtk/MtkSpare.h"

namespace {

constexpr const char* kMalloc = "Malloc is not successful.";
constexpr const char* kAddress = "Partition Address exceeds device size.";

}  // namespace

MtkFileTrans::MtkFileTrans(BB_SCHEME_CTOR_PARAMS, const Names& names)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_names(names) {
    dbgprintf("%s", m_names.ctorLine);
}

MtkFileTrans::~MtkFileTrans() {
    dbgprintf("%s", m_names.dtorLine);
    FreeMaps();
    m_pPageBuf.Free();
}

bool MtkFileTrans::FreeMaps() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_flashapi_p != nullptr) {
            if (m_dwBlockMap[s] != nullptr) m_flashapi_p->BufferFree(m_dwBlockMap[s]);
            if (m_BadBlksInRegion[s] != nullptr) m_flashapi_p->BufferFree(m_BadBlksInRegion[s]);
        }
        m_dwBlockMap[s] = nullptr;
        m_BadBlksInRegion[s] = nullptr;
    }
    if (m_placed != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m_placed);
    m_placed = nullptr;
    return true;
}

// ---- Settings ----

bool MtkFileTrans::ReadSettings() {
    static const char* const kNames[] = {"Start", "Size", "CodeFlag", "MFlag"};
    uint32_t* const fields[] = {Start, Size, CodeFlag, MFlag};
    for (uint32_t n = 1; n <= kPartitions; ++n)
        for (size_t f = 0; f < 4; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(n), kNames[f]);
            if (SFValueGetPrivate(name, &fields[f][n - 1], __LINE__, m_names.file) == 0) return false;
        }
    return true;
}

int MtkFileTrans::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    m_ready = false;
    if (!ReadSettings()) return rc;
    bool fsFound = false;
    m_bHasFS = false;
    m_Codepart_num = 0;
    m_FS_Start = m_dev_blocks;
    m_region_num = 0;
    m_logical_blk_num = 0;
    for (uint32_t k = 0; k < kPartitions; ++k) {
        if (Start[k] != kNoBlock && Start[k] > m_dev_blocks) Report(ERR_ALG_RUNTIME, __LINE__, kAddress);
        if (fsFound || CodeFlag[k] != 0) continue;
        fsFound = true;
        // Without an FS partition, or with an unused one, the whole device is code area.
        if (Start[k] == kNoBlock) continue;
        m_bHasFS = true;
        m_FS_Start = Start[k] < m_dev_blocks ? Start[k] : m_dev_blocks;
        m_region_num = Size[k] / kRegionBlocks;
        m_logical_blk_num = FsBlocksOf(k);
        m_Codepart_num = k;
    }
    if (m_names.initLines)
        dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", static_cast<int>(m_region_num),
                  static_cast<int>(m_logical_blk_num), static_cast<int>(m_Codepart_num));
    if (!StructuresFit()) return rc;

    if (m_flashapi_p == nullptr) return rc;
    const uint32_t pageBytes = (m_page_size + m_spare_sz) * m_dev_word_size;
    bool allocated = m_pPageBuf.Allocate(m_flashapi_p, pageBytes);
    if (allocated) m_pPageBuf.Fill(0xFF);
    // The per-region buffers are kept across a second Initialize only while they are large
    // enough for the regions it found.
    if (m_region_num > m_regionRoom) {
        for (uint32_t*& bad : m_BadBlksInRegion) {
            if (bad != nullptr) m_flashapi_p->BufferFree(bad);
            bad = nullptr;
        }
        if (m_placed != nullptr) m_flashapi_p->BufferFree(m_placed);
        m_placed = nullptr;
        m_regionRoom = 0;
    }
    for (int s = 0; s < MAX_SOCKET_NUM && allocated; ++s) {
        if (m_dwBlockMap[s] == nullptr)
            m_dwBlockMap[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4));
        if (m_dwBlockMap[s] == nullptr) {
            allocated = false;
            break;
        }
        std::memset(m_dwBlockMap[s], 0xFF, size_t{m_dev_blocks} * 4);
        if (m_bHasFS && m_region_num != 0) {
            if (m_BadBlksInRegion[s] == nullptr)
                m_BadBlksInRegion[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_region_num * 4));
            if (m_BadBlksInRegion[s] == nullptr) allocated = false;
            else std::memset(m_BadBlksInRegion[s], 0, size_t{m_region_num} * 4);
        }
    }
    if (allocated && m_bHasFS && m_region_num != 0 && m_placed == nullptr) {
        m_placed = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_region_num * 4));
        allocated = m_placed != nullptr;
    }
    if (!allocated) {
        Report(ERR_ALG_RUNTIME, __LINE__, kMalloc);
        return rc;
    }
    if (m_bHasFS) m_regionRoom = std::max(m_regionRoom, m_region_num);
    SelectBlocks();
    m_ready = true;
    return rc;
}

// Every structure the layout writes itself must lie in a block the engine walks.
bool MtkFileTrans::StructuresFit() {
    const uint64_t bound = NumBlocksProgGet();
    bool fit = Start[1] >= m_FS_Start || Start[1] < bound;
    for (uint32_t k = 0; k < m_Codepart_num; ++k)
        if (HasBlockTable(k) && PartitionUsed(k) && Start[k] >= bound) fit = false;
    // The FS area's regions and its logical blocks (FS blocks and pattern blocks) too.
    if (m_bHasFS && m_region_num != 0 &&
        uint64_t{m_FS_Start} + m_logical_blk_num + m_region_num > bound)
        fit = false;
    if (!fit) {
        Report(ERR_ALG_RUNTIME, __LINE__, kAddress);
        return false;
    }
    return ExtraStructuresFit();
}

void MtkFileTrans::SelectBlocks() {
    for (uint32_t k = 0; k < m_Codepart_num; ++k)
        if (Start[k] < m_dev_blocks) m_flashapi_p->SectorSelectSet(1, Start[k], 1);
    if (m_bHasFS) {
        const uint32_t patterns = m_FS_Start + m_logical_blk_num;
        for (uint32_t r = 0; r < m_region_num; ++r) m_flashapi_p->SectorSelectSet(1, patterns + r, 1);
        if (m_Codepart_num != 0) {
            const uint32_t k = m_Codepart_num - 1;
            const uint64_t end = uint64_t{Start[k]} + Size[k];
            for (uint64_t b = end; b < m_FS_Start; ++b) m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(b), 0);
            if (m_names.initLines)
                dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(end), static_cast<int>(m_FS_Start));
        }
        const uint32_t tail = patterns + m_region_num;
        for (uint32_t b = tail; b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
        if (m_names.initLines)
            dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(tail), static_cast<int>(m_dev_blocks));
    }
    m_flashapi_p->SectorSelectApply();
}

// ---- Translation ----

uint32_t MtkFileTrans::NumBlocksProgGet() {
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

uint32_t MtkFileTrans::Phys(int s, uint32_t blk) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || m_dwBlockMap[s] == nullptr || blk >= m_dev_blocks) return kNoBlock;
    return m_dwBlockMap[s][blk];
}

void MtkFileTrans::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = Phys(s, blk);
        if (phys[s] == kNoBlock) dbgprintf("unused %d blk in %d has called\n", static_cast<int>(blk), s);
    }
}

// ---- Bad blocks and maps ----

bool MtkFileTrans::FailFsArea(int s, uint32_t found, uint32_t allowed) {
    MgrLogPrintf("Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", static_cast<int>(found),
                 static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)), static_cast<int>(allowed));
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

bool MtkFileTrans::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_flashapi_p == nullptr) return false;
    bool stop = false;
    const uint32_t allowed = kRegionSlots * m_region_num - m_logical_blk_num;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t c = m_usBadBlkFound[s];
        const int socket = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        if (c > m_blk_bad_max) {
            MgrLogPrintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(c), socket,
                         static_cast<int>(m_blk_bad_max));
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
        } else if (m_bHasFS) {
            // 256 x regions + 1 blocks: a bad block right after the last region counts.
            const uint64_t last = uint64_t{m_FS_Start} + uint64_t{kRegionBlocks} * m_region_num;
            const uint32_t n = ListedCount(s);
            uint32_t f = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                if (b >= m_FS_Start && b <= last) ++f;
            }
            if (allowed < f && FailFsArea(s, f, allowed)) stop = true;
        }
    }
    if (!stop) stop = MapBlocks();
    return stop;
}

void MtkFileTrans::MapCodeArea(uint32_t* map, const uint32_t* sorted, uint32_t count) {
    if (m_FS_Start == 0) return;
    mpf::GoodBlockWalk(sorted, count, 0, m_FS_Start - 1, m_dev_blocks - 1,
                       [map](uint32_t logical, uint32_t physical, uint64_t) { map[logical] = physical; });
}

bool MtkFileTrans::MapBlocks() {
    if (!m_ready) return false;
    // The placement table lies in the image right after the pattern blocks.
    unsigned char* table = nullptr;
    if (m_bHasFS && m_logical_blk_num != 0) {
        const uint64_t blockBytes = uint64_t{m_page_size + m_spare_sz} * m_dev_word_size * m_pages_per_block;
        const uint64_t offset = blockBytes * (uint64_t{m_FS_Start} + m_logical_blk_num + m_region_num);
        const uint32_t bytes = m_logical_blk_num * 4;  // the FS blocks lie below the device's end
        table = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(bytes));
        if (table == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, kMalloc);
            return true;
        }
        const mtkpages::ImageReader image(m_flashapi_p, m_mainarea_sz_bytes, m_spare_sz_bytes, false);
        if (!image.Read(offset, table, bytes)) {
            m_flashapi_p->BufferFree(table);
            Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: map table out of range.");
            return true;
        }
    }
    // The last code block the job programs: the code area must end below the FS area.
    uint32_t lastCode = kNoBlock;
    const uint32_t codeEnd = m_FS_Start < NumBlocksProgGet() ? m_FS_Start : NumBlocksProgGet();
    for (uint32_t b = codeEnd; m_bHasFS && b-- > 0;)
        if (m_flashapi_p->SectorSelectedGet(1, b) != 0) {
            lastCode = b;
            break;
        }
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (MapSocket(s, table, lastCode)) stop = true;
    if (table != nullptr) m_flashapi_p->BufferFree(table);
    return stop;
}

// Maps socket s; true when a failure report was answered stop. A socket that fails here
// keeps no map entry: nothing is written on it.
bool MtkFileTrans::MapSocket(int s, const unsigned char* table, uint32_t lastCode) {
    uint32_t* map = m_dwBlockMap[s];
    std::memset(map, 0xFF, size_t{m_dev_blocks} * 4);
    uint32_t count = 0;
    const uint32_t* sorted = mpf::SortedBadBlocks(*this, s, count);
    MapCodeArea(map, sorted, count);
    if (!m_bHasFS) return false;
    const int socket = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
    auto fail = [&](bool stop) {
        std::memset(map, 0xFF, size_t{m_dev_blocks} * 4);
        return stop;
    };
    if (lastCode != kNoBlock) {
        uint32_t last = LastCodeBlock(map, lastCode);
        if (last == kNoBlock) last = mpf::NthGoodBlock(sorted, count, 0, lastCode, ~uint64_t{0});
        if (last == kNoBlock || last >= m_FS_Start) {
            MgrLogPrintf("FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start), socket,
                         static_cast<int>(last));
            return fail(m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s),
                                                       0, 1) == 0);
        }
    }
    // Region r's bad blocks and its usable slots counted up to it.
    uint32_t* bad = m_BadBlksInRegion[s];
    const uint32_t patterns = m_FS_Start + m_logical_blk_num;
    uint32_t regionBad = 0;
    for (uint32_t r = 0; r < m_region_num; ++r) {
        const uint64_t first = uint64_t{m_FS_Start} + uint64_t{kRegionBlocks} * r;
        bad[r] = 0;
        for (uint32_t j = 0; j < count; ++j)
            if (sorted[j] >= first && sorted[j] <= first + kRegionBlocks - 1) ++bad[r];
        regionBad += bad[r];
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", s, static_cast<int>(r), static_cast<int>(bad[r]));
    }
    const uint32_t allowed = kRegionSlots * m_region_num - m_logical_blk_num;
    // The n-th block of region r from its first good block, never past the region or the device.
    auto regionBlock = [&](uint32_t r, uint32_t n) {
        const uint64_t first = uint64_t{m_FS_Start} + uint64_t{kRegionBlocks} * r;
        const uint64_t end = first + kRegionBlocks - 1 < m_dev_blocks ? first + kRegionBlocks - 1 : m_dev_blocks - 1;
        if (first > end) return kNoBlock;
        return mpf::NthGoodBlock(sorted, count, static_cast<uint32_t>(first), n, end);
    };
    for (uint32_t r = 0; r < m_region_num; ++r) {
        const uint32_t p = regionBlock(r, 0);
        if (p == kNoBlock) return fail(FailFsArea(s, regionBad, allowed));
        map[patterns + r] = p;
        dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(patterns + r), static_cast<int>(p));
    }
    // FS block k goes to the region R whose slots hold its value, as R's next block.
    uint32_t* inRegion = m_placed;
    if (inRegion != nullptr) std::memset(inRegion, 0, size_t{m_region_num} * 4);
    bool stop = false;
    bool failed = false;
    for (uint32_t k = 0; k < m_logical_blk_num && !failed; ++k) {
        const uint32_t v = LoadLE32(table + 4 * k);
        int64_t slots = 0;
        uint32_t region = 0;
        for (uint32_t r = 0; r < m_region_num; ++r) {
            slots += int64_t{kRegionSlots} - bad[r];
            if (int64_t{v} >= slots) ++region;
        }
        const uint32_t b = region < m_region_num ? regionBlock(region, ++inRegion[region]) : kNoBlock;
        if (b == kNoBlock) {
            stop = FailFsArea(s, regionBad, allowed);
            failed = true;
            break;
        }
        map[m_FS_Start + k] = b;
    }
    return failed ? fail(stop) : false;
}

// ---- Pages ----

void MtkFileTrans::SetSpare(unsigned char* buf, bool fs, uint32_t value) {
    MtkSetSpareAreaValues(MtkSpareLayoutOf(*this), buf, buf + m_mainarea_sz_bytes, fs, value);
}

void MtkFileTrans::WriteBootList(int s, unsigned char* buf) const {
    mtkpages::WriteBootRecords(buf, [&](uint32_t j) { return j < Size[0] ? Phys(s, j) : 0; });
}

void MtkFileTrans::WriteListPage(int s, uint32_t, unsigned char* buf) {
    for (uint32_t r = 1; r <= 10; ++r) {
        mtkpages::WriteListRecord(buf + 16 * (r - 1), r < m_Codepart_num ? Phys(s, Start[r]) : 0, ListTag(r));
    }
    if (ListCountBytes() == 4)
        StoreLE32(buf + 160, m_Codepart_num - 1);
    else
        StoreLE16(buf + 160, static_cast<uint16_t>(m_Codepart_num - 1));
}

// Page `page` of partition k's table: the physical blocks of its logical blocks after the
// table block; the entry of a block past the device is kNoBlock.
void MtkFileTrans::WriteBlockTable(int s, uint32_t k, uint32_t page, unsigned char* buf) const {
    mtkpages::WriteBlockTablePage(buf, m_page_size / 4, page, Size[k], [&](uint64_t e) {
        const uint64_t logical = uint64_t{Start[k]} + 1 + e;
        return logical < m_dev_blocks ? Phys(s, static_cast<uint32_t>(logical)) : kNoBlock;
    });
}

void MtkFileTrans::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                               ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (!m_ready || data[0] == nullptr) return;
    if (blk == 0 && page == 0) {
        BuildPages(blk, page, mode, data, win, Spare::Plain, [this](int s, unsigned char* buf) {
            WriteBootList(s, buf);
            return 0u;
        });
        return;
    }
    if (blk < m_FS_Start) {
        if (blk == Start[1] && IsListPage(page)) {
            BuildPages(blk, page, mode, data, win, ListPageSpare(page), [this, page](int s, unsigned char* buf) {
                WriteListPage(s, page, buf);
                return 0u;
            });
            return;
        }
        const uint64_t perPage = m_page_size / 4;
        for (uint32_t k = 0; k < m_Codepart_num; ++k) {
            if (blk != Start[k] || !HasBlockTable(k)) continue;
            if (uint64_t{page} * perPage > Size[k]) return;
            BuildPages(blk, page, mode, data, win, Spare::Plain, [this, k, page](int s, unsigned char* buf) {
                WriteBlockTable(s, k, page, buf);
                return 0u;
            });
            return;
        }
        return;
    }
    const uint32_t patterns = m_FS_Start + m_logical_blk_num;
    if (!m_bHasFS || page != 0 || blk < patterns || blk - patterns >= m_region_num) return;
    const uint32_t r = blk - patterns;
    BuildPages(blk, page, mode, data, win, Spare::FileSystem, [this, r](int s, unsigned char* buf) {
        const uint32_t bad = m_BadBlksInRegion[s][r];
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", s, static_cast<int>(r), static_cast<int>(bad),
                  static_cast<int>(bad + kPatternBias));
        mtkpages::WritePatternValue(buf, bad + kPatternBias);
        return bad + kPatternBias;
    });
}
