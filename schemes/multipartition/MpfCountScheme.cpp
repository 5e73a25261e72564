#include "schemes/multipartition/MpfCountScheme.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/Console.h"

MpfCountScheme::MpfCountScheme(BB_SCHEME_CTOR_PARAMS, const mpf::CountRow& row)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_row(row) {}

MpfCountScheme::~MpfCountScheme() {
    dbgprintf("%s", m_row.dtorLine);
    FreePartitions();
    mpf::FreeSocketBuffers(*this, m_dwBlockMap);
    m_SpecialBBmark.Free();
}

void MpfCountScheme::FreePartitions() {
    delete[] m_dwPartitionStart;
    delete[] m_dwPartitionEnd;
    delete[] m_dwPartitionLength;
    delete[] m_dwPartitionSize;
    m_dwPartitionStart = m_dwPartitionEnd = m_dwPartitionLength = m_dwPartitionSize = nullptr;
    for (uint32_t*& c : m_dwPartitionBadBlks) {
        delete[] c;
        c = nullptr;
    }
}

bool MpfCountScheme::AllocatePartitions(uint32_t n) {
    if (n == 0) return true;
    m_dwPartitionStart = new (std::nothrow) uint32_t[n];
    m_dwPartitionEnd = new (std::nothrow) uint32_t[n];
    m_dwPartitionLength = new (std::nothrow) uint32_t[n];
    m_dwPartitionSize = new (std::nothrow) uint32_t[n];
    bool ok = m_dwPartitionStart != nullptr && m_dwPartitionEnd != nullptr && m_dwPartitionLength != nullptr &&
              m_dwPartitionSize != nullptr;
    for (uint32_t*& c : m_dwPartitionBadBlks) {
        c = new (std::nothrow) uint32_t[n]();
        ok = ok && c != nullptr;
    }
    if (!ok) FreePartitions();
    return ok;
}

int MpfCountScheme::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    FlashProgAPI* host = m_flashapi_p;

    // A second Initialize reads the layout again into fresh arrays.
    FreePartitions();
    m_num_partitions = 0;
    m_data_offset = 0;
    uint32_t n = 0;
    SFValueGetPrivate("QMP Max Partitions", &n, __LINE__, m_row.file);
    m_num_partitions = n;
    MaxPartitionsRead();
    n = m_num_partitions;
    m_num_partitions = 0;
    if (n == 0) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: Number of Partitions set to 0.");
    } else if (n > m_dev_blocks) {
        // More partitions than blocks cannot be a layout; nothing is read or kept on.
        Report(ERR_ALG_RUNTIME, __LINE__, "Unexpected setting for QMP Max Partitions");
        n = 0;
    }
    SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, m_row.file);
    DataOffsetRead();
    if (!AllocatePartitions(n)) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Not Enough Available Memory.");
        n = 0;
    }
    m_num_partitions = n;

    const uint64_t blockWords = uint64_t{m_pages_per_block} * m_page_sz;
    if (blockWords == 0 || m_data_offset % blockWords != 0)
        Report(ERR_ALG_RUNTIME, __LINE__, "This algorithm only supports data beginning at a block offset.");
    m_data_offset_blocks = blockWords == 0 ? 0 : static_cast<uint32_t>(m_data_offset / blockWords);

    for (uint32_t i = 0; i < n; ++i) {
        // A missing setting has been reported; the partition then stays unused.
        m_dwPartitionStart[i] = mpf::kUnused;
        m_dwPartitionEnd[i] = 0;
        m_dwPartitionLength[i] = 0;
        char name[64];
        std::snprintf(name, sizeof name, "QMP Partition %u Start", static_cast<unsigned>(i));
        SFValueGetPrivate(name, &m_dwPartitionStart[i], __LINE__, m_row.file);
        std::snprintf(name, sizeof name, "QMP Partition %u End", static_cast<unsigned>(i));
        SFValueGetPrivate(name, &m_dwPartitionEnd[i], __LINE__, m_row.file);
        std::snprintf(name, sizeof name, "QMP Partition %u Length", static_cast<unsigned>(i));
        SFValueGetPrivate(name, &m_dwPartitionLength[i], __LINE__, m_row.file);
        LengthRead(i);
        m_dwPartitionSize[i] = m_dwPartitionEnd[i] - m_dwPartitionStart[i] + 1;
        if (m_dwPartitionEnd[i] != mpf::kUnused && m_dwPartitionEnd[i] > m_dev_blocks)
            Report(ERR_ALG_RUNTIME, __LINE__, "Partition End Address exceeds device size.");
        // The engine never asks past the device: such data would be silently lost.
        if (IsPartitionUsed(i) &&
            uint64_t{m_dwPartitionStart[i]} + m_data_offset_blocks + m_dwPartitionLength[i] > m_dev_blocks)
            Report(ERR_ALG_RUNTIME, __LINE__, "Partition Length is invalid value.");
    }

    if (host != nullptr) SelectBlocks();

    mpf::AllocSocketBuffers(*this, m_dwBlockMap, m_dev_blocks, __LINE__, m_row.file);

    BuildMarkTable();
    return rc;
}

void MpfCountScheme::SelectBlocks() {
    FlashProgAPI* host = m_flashapi_p;
    const uint32_t o = m_data_offset_blocks;
    for (uint32_t b = 0; b < o && b < m_dev_blocks; ++b) host->SectorSelectSet(1, b, 0);
    for (uint32_t b = 0; b < m_dev_blocks; ++b) {
        // Signed, as the layout's numbers are: an unused partition (Start -1) with a
        // Length keeps the blocks from the offset on; its map entries write nothing.
        bool data = false;
        for (uint32_t i = 0; i < m_num_partitions && !data && b >= o; ++i) {
            const int64_t first = int64_t{static_cast<int32_t>(m_dwPartitionStart[i])} + o;
            const int64_t last = first + static_cast<int32_t>(m_dwPartitionLength[i]) - 1;
            data = first <= b && b <= last;
        }
        if (!data) host->SectorSelectSet(1, b, 0);
    }
    host->SectorSelectApply();
}

void MpfCountScheme::BuildMarkTable() {
    // A second Initialize keeps the first table and reads nothing more.
    if (m_SpecialBBmark.Exists()) return;
    if (!m_SpecialBBmark.Allocate(m_flashapi_p, kMarkEntries)) return;
    const bool x8 = m_dev_word_size == 1;
    if (!x8 && m_dev_word_size != 2) {
        Report(ERR_ALG_RUNTIME, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    const uint32_t d = x8 && m_mainarea_sz == 512 ? 5 : 0;
    uint32_t p = d;
    SettingPresent("BB Mark position", &p);
    const uint16_t code = x8 ? SPBBM_LOW_ALL : SPBBM_WORD_ALL;
    const uint32_t entry = x8 || m_row.x16Position == mpf::MarkPosition16::Direct ? p : p / 2;
    m_SpecialBBmark.Set(d, code);
    // The END entry closes the table: a position at or past it is not written.
    if (entry >= kMarkEntries - 1) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Unexpected setting for BB Mark position");
        return;
    }
    m_SpecialBBmark.Set(entry, code);
}

int MpfCountScheme::HasSpecialBBmark() {
    return m_SpecialBBmark.Exists() ? 1 : 0;
}

const uint16_t* MpfCountScheme::GetSpecialBBmark() {
    return m_SpecialBBmark.Codes();
}

uint32_t MpfCountScheme::NumBlocksProgGet() {
    return m_dev_blocks;
}

void MpfCountScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    mpf::TranslateByMaps(m_dwBlockMap, m_dev_blocks, blk, phys);
}

bool MpfCountScheme::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

void MpfCountScheme::MapBlocks() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        if (m_dwPartitionBadBlks[s] != nullptr) std::fill(m_dwPartitionBadBlks[s], m_dwPartitionBadBlks[s] + m_num_partitions, 0u);
        if (map == nullptr) continue;
        std::fill(map, map + m_dev_blocks, mpf::kNoBlock);
        uint32_t count = 0;
        const uint32_t* bad = mpf::SortedBadBlocks(*this, s, count);
        for (uint32_t i = 0; i < m_num_partitions; ++i) MapPartition(s, i, map, bad, count);
    }
}

void MpfCountScheme::MapPartition(int s, uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count) {
    if (!IsPartitionUsed(i)) return;
    CountTestAndWalk(s, i, map, bad, count);
}

uint32_t MpfCountScheme::CountIn(const uint32_t* bad, uint32_t count, uint32_t first, uint32_t last) {
    uint32_t n = 0;
    for (uint32_t j = 0; j < count; ++j) n += bad[j] >= first && bad[j] <= last ? 1 : 0;
    return n;
}

void MpfCountScheme::CountTestAndWalk(int s, uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count) {
    const uint32_t inRange = CountIn(bad, count, m_dwPartitionStart[i], m_dwPartitionEnd[i]);
    m_dwPartitionBadBlks[s][i] = inRange;
    const uint32_t spares = m_dwPartitionSize[i] - m_dwPartitionLength[i];
    const bool shortage = m_row.shortage == mpf::ShortageTest::Signed ? static_cast<int32_t>(inRange - spares) > 0
                                                                       : inRange > spares;
    if (shortage) mpf::ReportShortage(*this, mpf::FailLine::Dut, i, s);
    WalkPartition(i, map, bad, count);
}

void MpfCountScheme::WalkPartition(uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count) {
    const uint32_t start = m_dwPartitionStart[i];
    const uint32_t end = m_dwPartitionEnd[i];
    if (end >= m_dev_blocks) Report(ERR_ASSERT, __LINE__, "assert failed: endPart<m_dev_blocks");
    if (start >= 0x80000000u) Report(ERR_ASSERT, __LINE__, "assert failed: logBlock>=0");
    // Nothing is mapped when End < Start (signed), and never an entry past the map.
    const uint32_t o = m_data_offset_blocks;
    if (static_cast<int32_t>(end) < static_cast<int32_t>(start) || o >= m_dev_blocks || start >= m_dev_blocks - o)
        return;
    const uint32_t last = std::min(end, m_dev_blocks - 1 - o);
    mpf::GoodBlockWalk(bad, count, start, last, ~uint64_t{0},
                       [&](uint32_t logical, uint32_t p, uint64_t) { map[logical + o] = p; });
}

void MpfCountScheme::FailSocket(int s, const char* line) {
    MgrLogPrintf("%s", line);
    if (m_flashapi_p != nullptr)
        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1);
}
