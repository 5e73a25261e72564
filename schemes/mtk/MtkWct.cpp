#include "schemes/mtk/MtkWct.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "codecs/WordSum.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"
#include "schemes/mtk/MtkSpare.h"

namespace {

constexpr const char* kMalloc = "Malloc is not successful.";
constexpr const char* kAddress = "Partition Address exceeds device size.";
constexpr const char* kMapTable = "Image Error: map table out of range.";
constexpr char kListHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";

enum SpareKind { kKept, kPlain, kFs };

}  // namespace

MtkWct::MtkWct(BB_SCHEME_CTOR_PARAMS, const Names& names) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_names(names) {}

MtkWct::~MtkWct() {
    dbgprintf("%s", m_names.dtorLine);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_flashapi_p != nullptr) {
            if (m_dwBlockMap[s] != nullptr) m_flashapi_p->BufferFree(m_dwBlockMap[s]);
            if (m_dwMapTableIndex[s] != nullptr) m_flashapi_p->BufferFree(m_dwMapTableIndex[s]);
            if (m_fs_remap_records[s] != nullptr) m_flashapi_p->BufferFree(m_fs_remap_records[s]);
        }
        m_dwBlockMap[s] = m_dwMapTableIndex[s] = nullptr;
        m_fs_remap_records[s] = nullptr;
    }
    if (m_logical_remap_blk != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m_logical_remap_blk);
    m_logical_remap_blk = nullptr;
    m_page_buf.Free();
}

// ---- Placement rules ----

uint64_t MtkWct::Skip(const uint32_t* list, uint32_t n, uint64_t cand, uint64_t base) {
    uint64_t p = cand;
    uint64_t lo = base;
    for (;;) {
        uint64_t c = 0;
        for (uint32_t k = 0; k < n; ++k)
            if (list[k] >= lo && list[k] <= p) ++c;
        if (c == 0) return p;
        lo = p + 1;
        p += c;
    }
}

uint64_t MtkWct::Run(const uint32_t* sorted, uint32_t n, uint32_t* pos, uint64_t cand) {
    while (*pos < n && sorted[*pos] <= cand) {
        if (sorted[*pos] == cand) ++cand;
        ++*pos;
    }
    return cand;
}

// ---- Settings ----

mtkpages::ImageReader MtkWct::Image() const {
    return mtkpages::ImageReader(m_flashapi_p, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size == 2);
}

bool MtkWct::ReadSettings() {
    auto opt = [this](const char* name, uint32_t& v) {
        v = 0;
        SettingPresent(name, &v);
    };
    opt("FMD Version", m_fmd_version);
    opt("ECC Version", m_ecc_version);
    opt("Feature set", m_Feature);
    opt("Map Table Offset", m_map_table_offset);
    m_bFSExist = false;
    m_FS_Start_L = m_dev_blocks;
    m_FS_Start_P = m_FS_Phys_Blocks = m_region_num = m_logical_blk_num = 0;
    m_num_code_partitions = 0;
    if (Layout() == 0) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: Feature set layout 0 is not supported.");
        return false;
    }
    if (Layout() == 1) {
        uint32_t blocks = 0;
        opt("Ex-Header Block", blocks);
        m_ex_header0 = static_cast<uint16_t>(blocks);
        m_ex_header1 = static_cast<uint16_t>(blocks >> 16);
        opt("Ex-Header Addr", m_ex_addr);
    } else {
        uint32_t start = 0;
        opt("FielSystem Start Block", start);
        if (start != kNoBlock) {
            m_bFSExist = true;
            m_FS_Start_L = start;
            if (!Image().Word(m_map_table_offset, m_logical_blk_num)) {
                Report(ERR_ALG_RUNTIME, __LINE__, kMapTable);
                return false;
            }
            opt("FielSystem Start Physical Block", m_FS_Start_P);
            opt("FileSystem Physical number of Blocks", m_FS_Phys_Blocks);
            m_region_num = m_FS_Phys_Blocks / kRegionBlocks;
        }
    }
    opt("Max Partitions", m_maxPartitions);
    if (m_maxPartitions == 0) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: Number of Partitions set to 0.");
        return false;
    }
    if (m_maxPartitions > kPartitions) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: Number of Partitions exceeds 16.");
        return false;
    }
    if (Layout() != 1 || AllCodeWithoutFs()) m_num_code_partitions = m_maxPartitions;
    static const char* const kFields[] = {"Start", "Size", "Attribute", "Max Blks"};
    uint32_t* const fields[] = {m_dwPartitionStartBlock, m_dwPartitionBlocks, m_dwPartitionAttribute,
                                m_dwPartitionMaxblocks};
    bool fsFound = false;
    bool fit = true;
    for (uint32_t i = 0; i < kPartitions; ++i) {
        for (size_t f = 0; f < 4; ++f) {
            fields[f][i] = 0;
            if (i >= m_maxPartitions) continue;
            char name[64];
            std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(i), kFields[f]);
            opt(name, fields[f][i]);
        }
        if (i >= m_maxPartitions) continue;
        const uint32_t start = m_dwPartitionStartBlock[i];
        if (start != kNoBlock && start > m_dev_blocks) fit = false;
        if (Layout() == 1 && !fsFound && (m_dwPartitionAttribute[i] & kFileSystem) != 0) {
            fsFound = true;
            m_num_code_partitions = i;
            m_bFSExist = true;
        }
    }
    if (!fit) {
        Report(ERR_ALG_RUNTIME, __LINE__, kAddress);
        return false;
    }
    m_header_blks = m_dwPartitionStartBlock[0];
    m_num_fs_partitions = m_maxPartitions - m_num_code_partitions;
    if (Layout() == 1 && m_bFSExist && !Fmd5()) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Format 3 does not use FMD4x \n");
        return false;
    }
    if (Layout() == 1) {
        const uint64_t blockMain = uint64_t{m_mainarea_sz_bytes} * m_pages_per_block;
        if (m_ex_header0 >= m_img_blocks || m_ex_header1 >= m_img_blocks ||
            uint64_t{m_ex_addr} + kExHeaderBytes > blockMain) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: ex-header record out of range.");
            return false;
        }
        if (!CheckLastImages()) return false;
    }
    return true;
}

bool MtkWct::CheckLastImages() {
    for (uint32_t i = 0; i + 1 < m_num_code_partitions; ++i)
        if ((m_dwPartitionAttribute[i] & kUImage) != 0) {
            Report(ERR_ALG_RUNTIME, __LINE__, "U-Image is not the last code image");
            return false;
        }
    return true;
}

int MtkWct::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    m_ready = false;
    if (m_flashapi_p == nullptr || !ReadSettings()) return rc;
    if (!AllocateBuffers()) {
        Report(ERR_ALG_RUNTIME, __LINE__, kMalloc);
        return rc;
    }
    if (!Fmd5() && m_bFSExist) {
        // The pattern page template lies one page before the map table.
        std::memset(m_pattern_data.get(), 0xFF, m_page_sz_bytes);
        if (m_map_table_offset >= m_page_sz_bytes)
            Image().Read(m_map_table_offset - m_page_sz_bytes, m_pattern_data.get(), m_page_sz_bytes);
    }
    if (Fmd5() && m_bFSExist) {
        if (Layout() == 1) m_FS_Start_L = m_dwPartitionStartBlock[m_num_code_partitions];
        if (!MakeFSData()) return rc;
    }
    if (!StructuresFit()) return rc;
    SelectBlocks();
    m_ready = true;
    return rc;
}

bool MtkWct::AllocateBuffers() {
    const size_t words = m_dev_blocks;
    if (!m_page_buf.Allocate(m_flashapi_p, m_page_sz_bytes)) return false;
    m_page_buf.Fill(0xFF);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] == nullptr) m_dwBlockMap[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4));
        if (m_dwBlockMap[s] == nullptr) return false;
        std::memset(m_dwBlockMap[s], 0xFF, words * 4);
        if (Fmd5()) {
            if (m_dwMapTableIndex[s] == nullptr)
                m_dwMapTableIndex[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4));
            if (m_dwMapTableIndex[s] == nullptr) return false;
            std::memset(m_dwMapTableIndex[s], 0xFF, words * 4);
        }
        if (m_bFSExist && Fmd5()) {
            if (m_fs_remap_records[s] == nullptr)
                m_fs_remap_records[s] = static_cast<RemapRecord*>(
                    m_flashapi_p->BufferAlloc((m_blk_bad_max + 1) * static_cast<uint32_t>(sizeof(RemapRecord))));
            if (m_fs_remap_records[s] == nullptr) return false;
            std::memset(m_fs_remap_records[s], 0xFF, (size_t{m_blk_bad_max} + 1) * sizeof(RemapRecord));
            m_remap_count[s] = 0;
        }
        if (m_bFSExist && !Fmd5()) {
            m_BadBlksInRegion[s].reset(new (std::nothrow) uint32_t[m_region_num + 1]());
            if (m_BadBlksInRegion[s] == nullptr) return false;
        }
    }
    if (!Fmd5() && m_bFSExist) {
        m_pattern_data.reset(new (std::nothrow) unsigned char[m_page_sz_bytes]);
        if (m_pattern_data == nullptr) return false;
    }
    if (Layout() == 1) {
        m_ex_header_data.reset(new (std::nothrow) unsigned char[MAX_SOCKET_NUM * kExHeaderBytes]());
        if (m_ex_header_data == nullptr) return false;
    }
    return true;
}

// Every block the scheme writes a structure into must be one the engine walks.
bool MtkWct::StructuresFit() {
    const uint64_t bound = NumBlocksProgGet();
    const uint32_t C = m_num_code_partitions;
    bool fit = m_header_blks < bound;
    const uint32_t list = Layout() == 1 ? 2 : 1;
    if (list < C && m_dwPartitionStartBlock[list] >= bound) fit = false;
    for (uint32_t k = 0; k < C; ++k)
        if (IsTablePartition(k) && m_dwPartitionStartBlock[k] >= bound) fit = false;
    if (Layout() == 1 && (m_ex_header0 >= bound || m_ex_header1 >= bound)) fit = false;
    if (m_bFSExist && !Fmd5() && m_region_num != 0 &&
        uint64_t{m_FS_Start_L} + m_logical_blk_num + m_region_num > bound)
        fit = false;
    if (m_bFSExist && Fmd5())
        for (uint32_t r = 0; r < m_region_num; ++r)
            if (m_logical_remap_blk[r].logBlk >= bound) fit = false;
    if (!fit) Report(ERR_ALG_RUNTIME, __LINE__, kAddress);
    return fit;
}

void MtkWct::SelectBlocks() {
    for (uint32_t b = 0; b < m_header_blks && b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
    m_flashapi_p->SectorSelectApply();
    if (m_bFSExist && !Fmd5()) {
        const uint64_t patterns = uint64_t{m_FS_Start_L} + m_logical_blk_num;
        for (uint32_t r = 0; r < m_region_num; ++r)
            m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(patterns + r), 1);
        m_flashapi_p->SectorSelectApply();
        for (uint64_t b = patterns + m_region_num; b < m_dev_blocks; ++b)
            m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(b), 0);
        m_flashapi_p->SectorSelectApply();
    }
    if (m_bFSExist && Fmd5())
        for (uint32_t r = 0; r < m_region_num; ++r) {
            for (uint32_t b = m_logical_remap_blk[r].first; b < m_logical_remap_blk[r].logBlk; ++b)
                m_flashapi_p->SectorSelectSet(1, b, 0);
            m_flashapi_p->SectorSelectApply();
            m_flashapi_p->SectorSelectSet(1, m_logical_remap_blk[r].logBlk, 1);
            m_flashapi_p->SectorSelectApply();
        }
    const uint32_t C = m_num_code_partitions;
    for (uint32_t i = 0; i < C; ++i) {
        const uint32_t start = m_dwPartitionStartBlock[i];
        if (start < m_dev_blocks) m_flashapi_p->SectorSelectSet(1, start, 1);
        const uint64_t next = i + 1 < C ? m_dwPartitionStartBlock[i + 1] : m_FS_Start_L;
        for (uint64_t b = uint64_t{start} + m_dwPartitionBlocks[i]; b < next && b < m_dev_blocks; ++b)
            m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(b), 0);
        m_flashapi_p->SectorSelectApply();
    }
}

// ---- Translation ----

uint32_t MtkWct::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

uint32_t MtkWct::Map(int s, uint64_t b) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || m_dwBlockMap[s] == nullptr || b >= m_dev_blocks) return kNoBlock;
    return m_dwBlockMap[s][b];
}

uint32_t MtkWct::BlockValue(int s, uint64_t b) const {
    if (!Fmd5()) return Map(s, b);
    if (s < 0 || s >= MAX_SOCKET_NUM || m_dwMapTableIndex[s] == nullptr || b >= m_dev_blocks) return kNoBlock;
    return m_dwMapTableIndex[s][b];
}

void MtkWct::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Map(s, blk);
}

// ---- Bad blocks and maps ----

bool MtkWct::FailSocket(int s) {
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

bool MtkWct::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (!m_ready) return false;
    bool stop = false;
    const int64_t allowed = int64_t{m_region_num} * kRegionSlots - int64_t{m_logical_blk_num};
    const uint64_t fsEnd = uint64_t{m_FS_Start_P} + uint64_t{kRegionBlocks} * m_region_num;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int socket = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        if (m_usBadBlkFound[s] > m_blk_bad_max) {
            MgrLogPrintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                         static_cast<int>(m_usBadBlkFound[s]), socket, static_cast<int>(m_blk_bad_max));
            if (FailSocket(s)) stop = true;
        } else if (m_bFSExist && Layout() != 1) {
            const uint32_t n = ListedCount(s);
            int64_t found = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                if (b >= m_FS_Start_P && b < fsEnd) ++found;
            }
            if (found > allowed) {
                MgrLogPrintf("Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                             static_cast<int>(found), socket, static_cast<int>(allowed));
                if (FailSocket(s)) stop = true;
            }
        }
    }
    if (stop) return true;
    const bool result = Fmd5() ? FMD5MapBlocks() : FMD4MapBlocks();
    if (!result && Layout() == 1) MakeExHeaderPage();
    return result;
}

void MtkWct::MapCodeArea(int s, const uint32_t* sorted, uint32_t count) {
    uint32_t* map = m_dwBlockMap[s];
    const uint32_t C = m_num_code_partitions;
    const uint32_t* start = m_dwPartitionStartBlock;
    auto put = [&](uint64_t blk, uint64_t p) {
        if (blk < m_dev_blocks) map[blk] = p < m_dev_blocks ? static_cast<uint32_t>(p) : kNoBlock;
    };
    uint32_t k0 = C;
    const uint32_t firstReserved = Layout() == 1 ? 4 : Layout() == 2 ? 2 : C;
    for (uint32_t k = firstReserved; k < C; ++k)
        if (m_dwPartitionMaxblocks[k] != 0) {
            k0 = k;
            break;
        }
    const uint64_t end = k0 < C ? start[k0] : m_FS_Start_L;
    // Layout 1 keeps five good blocks free in front of partition 3.
    const uint64_t gapFrom = Layout() == 1 && C > 3 ? start[3] : end;
    for (uint64_t blk = m_header_blks; blk < end && blk < m_dev_blocks; ++blk)
        put(blk, Skip(sorted, count, blk - m_header_blks + (blk >= gapFrom ? 5 : 0), 0));
    for (uint32_t k = k0; k < C && k >= 1; ++k) {
        const uint32_t q = k - 1;
        const uint32_t first = Map(s, start[q]);
        const uint32_t last = Map(s, uint64_t{start[q]} + m_dwPartitionBlocks[q] - 1);
        const uint32_t from = m_dwPartitionMaxblocks[q] != 0 ? first : last;
        if (from == kNoBlock || m_dwPartitionBlocks[q] == 0) return;  // it and those after it stay unmapped
        uint64_t cand = m_dwPartitionMaxblocks[q] != 0 ? uint64_t{first} + m_dwPartitionMaxblocks[q] : uint64_t{last} + 1;
        uint32_t pos = 0;
        while (pos < count && sorted[pos] < cand) ++pos;
        for (uint64_t blk = start[k]; blk < uint64_t{start[k]} + m_dwPartitionBlocks[k]; ++blk) {
            cand = Run(sorted, count, &pos, cand);
            put(blk, cand);
            ++cand;
        }
    }
}

bool MtkWct::FMD4MapBlocks() {
    // The data ordinals of the logical file-system blocks.
    std::unique_ptr<uint32_t[]> ordinals;
    if (m_bFSExist && m_logical_blk_num != 0) {
        ordinals.reset(new (std::nothrow) uint32_t[m_logical_blk_num]);
        if (ordinals == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, kMalloc);
            return true;
        }
        const mtkpages::ImageReader image = Image();
        for (uint32_t j = 0; j < m_logical_blk_num; ++j)
            if (!image.Word(uint64_t{m_map_table_offset} + 4 + 4 * uint64_t{j}, ordinals[j])) {
                Report(ERR_ALG_RUNTIME, __LINE__, kMapTable);
                return true;
            }
    }
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_dwBlockMap[s], 0xFF, size_t{m_dev_blocks} * 4);
        uint32_t count = 0;
        const uint32_t* sorted = mpf::SortedBadBlocks(*this, s, count);
        MapCodeArea(s, sorted, count);
        if (!m_bFSExist) continue;
        const int socket = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        uint32_t last = 0;
        for (uint32_t b = m_FS_Start_L < m_dev_blocks ? m_FS_Start_L : m_dev_blocks; b-- > m_header_blks;)
            if (m_dwBlockMap[s][b] != kNoBlock) {
                last = m_dwBlockMap[s][b];
                break;
            }
        if (last >= m_FS_Start_P) {
            MgrLogPrintf("FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start_P), socket,
                         static_cast<int>(last));
            if (FailSocket(s)) stop = true;
            continue;
        }
        if (FMD4MapSocket(s, ordinals.get(), sorted, count)) stop = true;
    }
    return stop;
}

// The file-system area of socket s; true when its failure report was answered stop.
bool MtkWct::FMD4MapSocket(int s, const uint32_t* ordinals, const uint32_t* sorted, uint32_t count) {
    uint32_t* map = m_dwBlockMap[s];
    uint32_t* bad = m_BadBlksInRegion[s].get();
    const uint64_t patterns = uint64_t{m_FS_Start_L} + m_logical_blk_num;
    const int socket = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
    uint32_t total = 0;
    auto regionStart = [this](uint32_t r) { return uint64_t{m_FS_Start_P} + uint64_t{kRegionBlocks} * r; };
    for (uint32_t r = 0; r < m_region_num; ++r) {
        bad[r] = 0;
        for (uint32_t j = 0; j < count; ++j)
            if (sorted[j] >= regionStart(r) && sorted[j] <= regionStart(r) + kRegionBlocks - 1) ++bad[r];
        total += bad[r];
    }
    auto fail = [&]() {
        const int64_t allowed = int64_t{m_region_num} * kRegionSlots - int64_t{m_logical_blk_num};
        MgrLogPrintf("Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                     static_cast<int>(total), socket, static_cast<int>(allowed));
        std::memset(map, 0xFF, size_t{m_dev_blocks} * 4);
        return FailSocket(s);
    };
    // A block of region r: kNoBlock when it lies past the region or the device.
    auto inRegion = [&](uint32_t r, uint64_t p) {
        return p <= regionStart(r) + kRegionBlocks - 1 && p < m_dev_blocks ? static_cast<uint32_t>(p) : kNoBlock;
    };
    auto placePattern = [&](uint32_t r) {
        uint32_t pos = 0;
        while (pos < count && sorted[pos] < regionStart(r)) ++pos;
        const uint32_t p = inRegion(r, Run(sorted, count, &pos, regionStart(r)));
        map[patterns + r] = p;
        return p != kNoBlock;
    };
    uint32_t cur = 0;
    uint32_t n = 0;
    for (uint32_t j = 0; j < m_logical_blk_num; ++j) {
        const uint32_t v = ordinals[j];
        uint32_t k = 0;
        int64_t offset = 0;
        for (uint32_t r = 0; r < m_region_num; ++r) {
            offset += int64_t{kRegionSlots} - bad[r];
            if (offset <= int64_t{v}) ++k;
        }
        if (k >= m_region_num) return fail();
        if (k > cur) {
            n = 0;
            for (uint32_t r = cur + 1; r < k; ++r)
                if (!placePattern(r)) return fail();
        }
        if (n == 0) {
            cur = k;
            if (!placePattern(k)) return fail();
        }
        ++n;
        const uint32_t p = inRegion(k, Skip(sorted, count, regionStart(k) + n, regionStart(k)));
        if (p == kNoBlock) return fail();
        map[m_FS_Start_L + j] = p;
    }
    for (uint32_t r = cur + 1; r < m_region_num; ++r)
        if (!placePattern(r)) return fail();
    return false;
}

// ---- FMD 5.x ----

namespace {
constexpr const char* kRegionError = "Image Error: FS region header out of range.";
constexpr uint32_t kMaxRegions = 255;
constexpr uint32_t kMaxGroups = 8;
}  // namespace

bool MtkWct::ReadRegion(uint64_t h, uint64_t diskEnd, RegionHeader& hdr, std::unique_ptr<uint32_t[]>& table) const {
    const mtkpages::ImageReader image = Image();
    const uint64_t B = uint64_t{m_page_sz_bytes} * m_pages_per_block;
    uint32_t w[8] = {};
    bool ok = true;
    for (uint32_t k = 0; k < 8 && ok; ++k) ok = image.Word(h * B + 4 * k, w[k]);
    hdr = {w[0], w[1], w[2], w[3], w[5], w[7]};
    const uint64_t end = h + uint64_t{hdr.headerBlks} + hdr.dataBlks + 1;
    ok = ok && hdr.groups >= 1 && hdr.groups <= kMaxGroups && hdr.physBlks <= m_dev_blocks &&
         hdr.dataBlks <= hdr.physBlks && hdr.rvdStart <= hdr.physBlks && end <= diskEnd && end <= m_img_blocks;
    if (ok) {
        table.reset(new (std::nothrow) uint32_t[hdr.physBlks + 1]);
        if (table == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, kMalloc);
            return false;
        }
        for (uint32_t k = 0; k < hdr.physBlks && ok; ++k) ok = image.Word(h * B + 48 + 4 * uint64_t{k}, table[k]);
        // A data block's group must be one of the region's.
        for (uint32_t j = 0; j < hdr.dataBlks && ok; ++j) ok = (table[j] & 0xFFu) < hdr.groups;
    }
    if (!ok) Report(ERR_ALG_RUNTIME, __LINE__, kRegionError);
    return ok;
}

template <class Fn>
bool MtkWct::WalkRegions(Fn fn) const {
    const uint32_t C = m_num_code_partitions;
    const uint32_t disks = Layout() == 1 ? m_num_fs_partitions : 1;
    uint32_t r = 0;
    for (uint32_t d = 0; d < disks; ++d) {
        const uint64_t start = Layout() == 1 ? m_dwPartitionStartBlock[C + d] : m_FS_Start_L;
        const uint64_t size = Layout() == 1 ? m_dwPartitionBlocks[C + d] : m_logical_blk_num;
        for (uint64_t off = 0; off < size; ++r) {
            if (r >= kMaxRegions) {
                Report(ERR_ALG_RUNTIME, __LINE__, kRegionError);
                return false;
            }
            RegionHeader hdr{};
            std::unique_ptr<uint32_t[]> table;
            if (!ReadRegion(start + off, start + size, hdr, table)) return false;
            if (!fn(r, d, start + off, hdr, table.get())) return false;
            off += uint64_t{hdr.headerBlks} + hdr.dataBlks + 1;
        }
    }
    return true;
}

bool MtkWct::MakeFSData() {
    uint32_t regions = 0;
    if (!WalkRegions([&](uint32_t, uint32_t, uint64_t, const RegionHeader&, const uint32_t*) {
            ++regions;
            return true;
        }))
        return false;
    m_region_num = regions;
    if (m_logical_remap_blk == nullptr || m_regionRoom < regions) {
        if (m_logical_remap_blk != nullptr) m_flashapi_p->BufferFree(m_logical_remap_blk);
        m_logical_remap_blk =
            static_cast<RegionMap*>(m_flashapi_p->BufferAlloc((regions + 1) * static_cast<uint32_t>(sizeof(RegionMap))));
        m_regionRoom = m_logical_remap_blk != nullptr ? regions : 0;
        if (m_logical_remap_blk == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, kMalloc);
            return false;
        }
    }
    std::memset(m_logical_remap_blk, 0xFF, (size_t{regions} + 1) * sizeof(RegionMap));
    return WalkRegions([&](uint32_t r, uint32_t, uint64_t h, const RegionHeader& hdr, const uint32_t*) {
        m_logical_remap_blk[r] = {static_cast<uint32_t>(h), static_cast<uint32_t>(h + hdr.headerBlks), hdr.mapTableSize};
        return true;
    });
}

bool MtkWct::GetBlkDataInFile(uint64_t i, uint32_t& value) const {
    const mtkpages::ImageReader image = Image();
    return image.Word(image.MainOffset(uint64_t{m_map_table_offset} + 4 + 4 * i), value);
}

bool MtkWct::FMD5MapBlocks() {
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t count = 0;
        const uint32_t* sorted = mpf::SortedBadBlocks(*this, s, count);
        if (!FMD5MapSocket(s, sorted, count, &stop)) return true;
    }
    return stop;
}

// Socket s's maps; false after an image error (reported), *stop set when a failure
// report was answered stop.
bool MtkWct::FMD5MapSocket(int s, const uint32_t* sorted, uint32_t count, bool* stop) {
    uint32_t* map = m_dwBlockMap[s];
    uint32_t* index = m_dwMapTableIndex[s];
    std::memset(map, 0xFF, size_t{m_dev_blocks} * 4);
    std::memset(index, 0xFF, size_t{m_dev_blocks} * 4);
    const int socket = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
    auto bad = [&](uint64_t b) { return std::binary_search(sorted, sorted + count, b); };
    auto phys = [this](uint64_t p) { return p < m_dev_blocks ? static_cast<uint32_t>(p) : kNoBlock; };
    const uint32_t* start = m_dwPartitionStartBlock;
    const uint32_t* size = m_dwPartitionBlocks;
    const uint32_t C = m_num_code_partitions;
    for (uint32_t j = 0; j < size[0] && uint64_t{start[0]} + j < m_dev_blocks; ++j)
        map[start[0] + j] = phys(Skip(sorted, count, j, 0));
    auto entry = [&](uint64_t i, uint32_t& v) {
        if (GetBlkDataInFile(i, v)) return true;
        Report(ERR_ALG_RUNTIME, __LINE__, kMapTable);
        return false;
    };
    uint64_t remap = 0;
    if (C > 1) {
        const uint32_t last = Map(s, uint64_t{start[0]} + size[0] - 1);
        for (uint32_t v = 0;; ++remap) {
            if (!entry(remap, v)) return false;
            if (v == last) break;
        }
        ++remap;
    }
    for (uint32_t k = 1; k < C; ++k) {
        if (k >= 2 && m_dwPartitionMaxblocks[k - 1] != 0 && start[k - 1] < m_dev_blocks)
            remap = uint64_t{index[start[k - 1]]} + m_dwPartitionMaxblocks[k - 1];
        if (uint64_t{start[k - 1]} + size[k - 1] == start[3]) remap += 5;
        for (uint64_t blk = start[k]; blk < uint64_t{start[k]} + size[k] && blk < m_dev_blocks; ++blk) {
            uint32_t v = 0;
            for (;;) {
                if (!entry(remap, v)) return false;
                if (!bad(v)) break;
                ++remap;
            }
            map[blk] = phys(v);
            index[blk] = static_cast<uint32_t>(remap);
            ++remap;
        }
        // The partition's first logical block stored after its other blocks.
        if (Rotates(k) && size[k] > 1 && uint64_t{start[k]} + size[k] <= m_dev_blocks) {
            mtkpages::RotateImageBlocks(map + start[k], size[k], true);
            mtkpages::RotateImageBlocks(index + start[k], size[k], true);
        }
    }
    if (!m_bFSExist) return true;
    RemapRecord* records = m_fs_remap_records[s];
    if (ClearsRecordsAtPlacement()) {
        std::memset(records, 0xFF, (size_t{m_blk_bad_max} + 1) * sizeof(RemapRecord));
        m_remap_count[s] = 0;
    }
    auto fail = [&](const char* line) {
        MgrLogPrintf(line, socket);
        if (FailSocket(s)) *stop = true;
    };
    constexpr const char* kNoRemap = "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n";
    return WalkRegions([&](uint32_t r, uint32_t d, uint64_t h, const RegionHeader& hdr, const uint32_t* table) {
        const uint64_t mb = h + hdr.headerBlks;
        uint32_t rvd[kMaxGroups];
        for (uint32_t g = 0; g < kMaxGroups; ++g) rvd[g] = hdr.rvdStart;
        bool failed = false;
        for (uint32_t j = 0; j < hdr.dataBlks && !failed; ++j) {
            const uint64_t blk = mb + 1 + j;
            uint32_t p = table[j] >> 8;
            const uint32_t g = table[j] & 0xFFu;
            while (bad(p)) {
                while (rvd[g] < hdr.physBlks && (table[rvd[g]] & 0xFFu) != g) ++rvd[g];
                if (rvd[g] >= hdr.physBlks || m_remap_count[s] >= m_blk_bad_max) {
                    fail(kNoRemap);
                    failed = true;
                    break;
                }
                p = table[rvd[g]] >> 8;
                records[m_remap_count[s]++] = {static_cast<uint8_t>(r), static_cast<uint16_t>(j), static_cast<uint8_t>(g),
                                               static_cast<uint16_t>(rvd[g] / hdr.groups + 1),
                                               static_cast<uint16_t>(rvd[g] / hdr.groups)};
                ++rvd[g];
            }
            if (failed) break;
            if (blk < m_dev_blocks) map[blk] = phys(p);
            if (d == 0 && j == 0 && p < m_FS_Start_P) {
                MgrLogPrintf("FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start_P),
                             socket, static_cast<int>(p));
                if (FailSocket(s)) *stop = true;
            }
        }
        if (failed) return true;
        // The map block: the highest good group-0 entry above the reserved entries in use.
        for (int64_t i = int64_t{hdr.physBlks} - 1;; --i) {
            if (int64_t{rvd[0]} >= i) {
                fail(kNoRemap);
                break;
            }
            const uint32_t e = table[i];
            if (bad(e >> 8)) continue;
            if ((e & 0xFFu) == 0) {
                if (mb < m_dev_blocks) map[mb] = phys(e >> 8);
                break;
            }
        }
        return true;
    });
}

void MtkWct::WriteMappingTable(int s, uint32_t r, uint32_t page, unsigned char* buf) const {
    const uint64_t lo = uint64_t{page} * m_mainarea_sz_bytes;
    const uint64_t hi = lo + m_mainarea_sz_bytes;
    const uint32_t n = m_remap_count[s] < m_usBadBlkFound[s] ? m_remap_count[s] : m_usBadBlkFound[s];
    const uint64_t q = m_logical_remap_blk[r].tableSize >= 16 ? m_logical_remap_blk[r].tableSize - 16 : 0;
    for (uint32_t k = 0; k < n; ++k) {
        const RemapRecord& rec = m_fs_remap_records[s][k];
        if (rec.region != r) continue;
        const uint64_t at = 2 * uint64_t{rec.dataIndex};
        if (at >= lo && at + 2 <= hi) StoreLE16(buf + (at - lo), rec.slot);
        const uint64_t used = q + 2 * uint64_t{rec.group};
        if (used >= lo && used + 2 <= hi) StoreLE16(buf + (used - lo), rec.used);
    }
}

// ---- Ex-header record ----

bool MtkWct::GetExtBlkData(unsigned char* dst, uint32_t block) const {
    const uint32_t M = m_mainarea_sz_bytes;
    const uint64_t B = uint64_t{m_page_sz_bytes} * m_pages_per_block;
    const uint32_t p = m_ex_addr / M;
    const uint32_t o = m_ex_addr - p * M;
    const mtkpages::ImageReader raw(m_flashapi_p, M, m_spare_sz_bytes, false);
    const uint64_t at = block * B + uint64_t{p} * m_page_sz_bytes;
    bool ok;
    if (o + kExHeaderBytes <= M) {
        ok = raw.Read(at + o, dst, kExHeaderBytes);
    } else {
        ok = raw.Read(at + o, dst, M - o) && raw.Read(at + m_page_sz_bytes, dst + (M - o), kExHeaderBytes - (M - o));
    }
    if (m_dev_word_size == 2) mtkpages::SwapPairs(dst, kExHeaderBytes);
    return ok;
}

void MtkWct::FillExHeaderFields(int s, unsigned char* rec) const {
    const uint32_t start1 = m_dwPartitionStartBlock[1];
    const uint64_t last1 = uint64_t{start1} + m_dwPartitionBlocks[1] - 1;
    const uint64_t i0 = m_ex_header0 != 0 ? start1 : 0;
    for (uint32_t t = 0; t < 10; ++t)
        if (i0 + t <= last1) StoreLE32(rec + 32 + 4 * t, BlockValue(s, i0 + t));
    StoreLE32(rec + 72, BlockValue(s, last1));
}

void MtkWct::MakeExHeaderPage() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        unsigned char* rec = m_ex_header_data.get() + s * kExHeaderBytes;
        std::memset(rec, 0xFF, kExHeaderBytes);
        GetExtBlkData(rec, m_ex_header0);
        FillExHeaderFields(s, rec);
    }
}

// ---- Pages ----

bool MtkWct::IsTablePartition(uint32_t k) const {
    const uint32_t from = Layout() == 3 ? 2 : Layout() == 2 ? 3 : 4;
    return k >= from && k < m_num_code_partitions && (m_dwPartitionAttribute[k] & kTable) != 0;
}

bool MtkWct::SpecialLast() const {
    const uint32_t C = m_num_code_partitions;
    return Layout() == 1 && C != 0 && (m_dwPartitionAttribute[C - 1] & kUImage) != 0;
}

void MtkWct::SetSpare(unsigned char* buf, bool fs, uint32_t value) const {
    MtkSpareLayout l;
    l.largePage = m_mainarea_sz_bytes == 2048;
    l.fsSectors = 4;
    l.fsValue = !Fmd5();
    l.mainBytes = m_mainarea_sz_bytes;
    l.spareBytes = m_spare_sz_bytes;
    if (m_ecc_version == 2)
        MtkSetSpareAreaValuesVer2(l, buf, buf + m_mainarea_sz_bytes, fs);
    else
        MtkSetSpareAreaValues(l, buf, buf + m_mainarea_sz_bytes, fs, value);
}

template <class Write>
void MtkWct::Build(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data, ImagePageInfo& win,
                   int spare, Write write) {
    mtkpages::BuildSocketPages(m_page_buf, *this, blk, page, mode, data, win, m_dev_word_size == 2,
                               [&](int s, unsigned char* buf) {
                                   const uint32_t value = write(s, buf);
                                   if (spare != kKept) SetSpare(buf, spare == kFs, value);
                               });
}

void MtkWct::WriteBootHeader(int s, unsigned char* buf) const {
    if (Layout() == 1 && m_ex_header_data != nullptr) {
        const unsigned char* rec = m_ex_header_data.get() + s * kExHeaderBytes;
        uint32_t x = 0;
        for (uint32_t w = 0; w < kExHeaderBytes / 4; ++w) x ^= LoadLE32(rec + 4 * w);
        for (uint32_t r = 0; r < 8; ++r) StoreLE32(buf + 64 * r + 24, LoadLE32(buf + 64 * r + 24) ^ x);
    }
    mtkpages::WriteBootRecords(buf, [&](uint32_t j) {
        const uint64_t b = uint64_t{m_header_blks} + j;
        return b < m_dwPartitionStartBlock[1] ? Map(s, b) & 0xFFFFu : 0u;
    });
}

void MtkWct::WriteListPage(int s, unsigned char* buf) const {
    const uint32_t F = Layout() == 3 ? 1 : 2;
    const uint32_t L = ListLimit();
    const bool u = m_u_image_idx > 0 && static_cast<uint32_t>(m_u_image_idx) < L;
    for (uint32_t k = F; k < F + 10; ++k) {
        if (u && k == static_cast<uint32_t>(m_u_image_idx)) continue;  // the U-Image's entry as the image holds it
        const bool valued = k < L && !(Layout() == 1 && k == F);
        const uint32_t a = k < kPartitions ? m_dwPartitionAttribute[k] : 0;
        const uint32_t value = valued ? BlockValue(s, m_dwPartitionStartBlock[k]) : 0;
        mtkpages::WriteListRecord(buf + 16 * (k - F), value,
                                  (a & kTable) != 0 ? "ENFB" : (a & kReserved) != 0 ? "RESB" : nullptr);
        if (valued && (a & kFirstEntry) != 0) StoreLE32(buf + 8, value);
    }
    StoreLE32(buf + 160, L - F - (u ? 1 : 0));
}

void MtkWct::WriteSpacePage(int s, unsigned char* buf) const {
    const uint32_t F = Layout() == 2 ? 2 : 3;
    const uint32_t L = ListLimit();
    const bool u = m_u_image_idx > 0 && static_cast<uint32_t>(m_u_image_idx) < L;
    StoreLE32(buf + 4, L - F - (u ? 1 : 0));
    for (uint32_t k = F; k < F + 14; ++k) {
        unsigned char* e = buf + 8 + 12 * (k - F) + (k - F >= 10 ? 16 : 0);
        uint32_t first = 0, last = 0, reserved = 0;
        if (k < L && !(u && k == static_cast<uint32_t>(m_u_image_idx))) {
            first = BlockValue(s, m_dwPartitionStartBlock[k]);
            last = BlockValue(s, uint64_t{m_dwPartitionStartBlock[k]} + m_dwPartitionBlocks[k] - 1);
            reserved = m_dwPartitionMaxblocks[k] != 0 ? first + m_dwPartitionMaxblocks[k] - 1 : last;
        }
        StoreLE32(e, first);
        StoreLE32(e + 4, last);
        StoreLE32(e + 8, reserved);
    }
    unsigned char* extra = buf + 8 + 120;
    std::memset(extra, 0xFF, 16);
    WriteSpaceExtra(s, extra);
    std::memset(buf + 192, 0, 268 - 192);
    StoreLE32(buf + 268, WordSum(buf, 67));
}

void MtkWct::WriteFirstLast(int s, uint32_t k, unsigned char* at) const {
    StoreLE32(at, BlockValue(s, m_dwPartitionStartBlock[k]));
    StoreLE32(at + 4, BlockValue(s, uint64_t{m_dwPartitionStartBlock[k]} + m_dwPartitionBlocks[k] - 1));
}

void MtkWct::WriteSpaceExtra(int s, unsigned char* extra) const {
    const uint32_t C = m_num_code_partitions;
    if (C != 0 && (m_dwPartitionAttribute[C - 1] & kUImage) != 0) WriteFirstLast(s, C - 1, extra);
}

// Page `page` of partition k's first block as a block-table page: its table page number.
bool MtkWct::BlockTablePage(uint32_t k, uint32_t page, uint32_t* tablePage) const {
    uint32_t p = page;
    if (Layout() == 1 && (m_dwPartitionAttribute[k] & kTableFromPage1) != 0) {
        if (page == 0) return false;
        p = page - 1;
    }
    const uint64_t perPage = m_mainarea_sz_bytes / 4;
    if (uint64_t{p} * perPage > m_dwPartitionBlocks[k]) return false;
    *tablePage = p;
    return true;
}

bool MtkWct::ExHeaderPage(uint32_t page) const {
    const uint32_t M = m_mainarea_sz_bytes;
    const uint32_t p0 = m_ex_addr / M;
    // Per block: the second page only when the record reaches into it.
    if (ExHeaderPerBlock()) return page == p0 || (m_ex_addr - p0 * M + kExHeaderBytes > M && page == p0 + 1);
    return page == p0 || page == (m_ex_addr + kExHeaderBytes) / M;
}

void MtkWct::WriteExHeaderPart(int s, uint32_t blk, uint32_t page, unsigned char* buf) const {
    const uint32_t M = m_mainarea_sz_bytes;
    const uint32_t p0 = m_ex_addr / M;
    const uint32_t p1 = (m_ex_addr + kExHeaderBytes) / M;
    const uint32_t o = m_ex_addr - p0 * M;
    unsigned char own[kExHeaderBytes];
    const unsigned char* rec = m_ex_header_data.get() + s * kExHeaderBytes;
    if (ExHeaderPerBlock()) {
        // The record this block holds, with the socket's block fields.
        std::memset(own, 0xFF, sizeof own);
        GetExtBlkData(own, blk);
        FillExHeaderFields(s, own);
        rec = own;
    }
    if (p0 == p1)
        std::memcpy(buf + o, rec, kExHeaderBytes);
    else if (page == p0)
        std::memcpy(buf + o, rec, M - o);
    else
        std::memcpy(buf, rec + (M - o), kExHeaderBytes - (M - o));
}

void MtkWct::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data, ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (!m_ready || data[0] == nullptr) return;
    if (blk == m_header_blks && page == 0) {
        Build(blk, page, mode, data, win, kPlain, [this](int s, unsigned char* buf) {
            WriteBootHeader(s, buf);
            return 0u;
        });
        return;
    }
    const uint32_t* start = m_dwPartitionStartBlock;
    if (blk < m_FS_Start_L) {
        const uint32_t layout = Layout();
        if (layout == 1 && (blk == m_ex_header0 || blk == m_ex_header1)) {
            if (ExHeaderPage(page))
                Build(blk, page, mode, data, win, kPlain, [this, blk, page](int s, unsigned char* buf) {
                    WriteExHeaderPart(s, blk, page, buf);
                    return 0u;
                });
            return;
        }
        const uint32_t listBlock = layout == 1 ? start[2] : start[1];
        if (layout == 3 && blk == listBlock && page == m_pages_per_block - 1) {
            Build(blk, page, mode, data, win, kPlain, [this](int s, unsigned char* buf) {
                WriteListPage(s, buf);
                return 0u;
            });
            return;
        }
        if (layout != 3 && blk == listBlock && page <= 2) {
            if (page == 0)
                Build(blk, page, mode, data, win, kKept, [](int, unsigned char* buf) {
                    std::memcpy(buf, kListHeader, sizeof kListHeader - 1);
                    return 0u;
                });
            else
                Build(blk, page, mode, data, win, kPlain, [this, page](int s, unsigned char* buf) {
                    if (page == 1)
                        WriteSpacePage(s, buf);
                    else
                        WriteListPage(s, buf);
                    return 0u;
                });
            return;
        }
        for (uint32_t k = 0; k < m_num_code_partitions; ++k) {
            if (blk != start[k] || !IsTablePartition(k)) continue;
            uint32_t p = 0;
            if (!BlockTablePage(k, page, &p)) return;
            Build(blk, page, mode, data, win, kPlain, [this, k, p](int s, unsigned char* buf) {
                mtkpages::WriteBlockTablePage(buf, m_mainarea_sz_bytes / 4, p, m_dwPartitionBlocks[k],
                                              [&](uint64_t e) { return BlockValue(s, uint64_t{m_dwPartitionStartBlock[k]} + 1 + e); });
                return 0u;
            });
            return;
        }
        return;
    }
    if (m_bFSExist && Fmd5() && Layout() == 1) {
        for (uint32_t r = 0; r < m_region_num; ++r) {
            const RegionMap& region = m_logical_remap_blk[r];
            if (blk != region.logBlk || uint64_t{page} * m_mainarea_sz_bytes >= region.tableSize) continue;
            Build(blk, page, mode, data, win, kFs, [this, r, page](int s, unsigned char* buf) {
                WriteMappingTable(s, r, page, buf);
                return 0u;
            });
            return;
        }
        return;
    }
    if (!m_bFSExist || Fmd5() || Layout() == 1 || page != 0) return;
    const uint64_t patterns = uint64_t{m_FS_Start_L} + m_logical_blk_num;
    if (blk < patterns || blk - patterns >= m_region_num) return;
    const uint32_t r = static_cast<uint32_t>(blk - patterns);
    Build(blk, page, mode, data, win, kFs, [this, r](int s, unsigned char* buf) {
        std::memcpy(buf, m_pattern_data.get(), m_page_sz_bytes);
        const uint32_t value = m_BadBlksInRegion[s][r] + kPatternBias;
        mtkpages::WritePatternValue(buf, value);
        return value;
    });
}
