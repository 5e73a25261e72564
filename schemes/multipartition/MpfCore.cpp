#include "schemes/multipartition/MpfCore.h"

#include <algorithm>
#include <cstdio>

#include "platform/Console.h"

namespace mpf {

uint32_t NthGoodBlock(const uint32_t* sorted, uint32_t count, uint32_t start, uint32_t rank, uint64_t bound) {
    const uint32_t* first = std::lower_bound(sorted, sorted + count, start);
    uint64_t p = uint64_t{start} + rank;
    // Each distinct listed block in [start, p] pushes the answer one block further.
    for (const uint32_t* e = first; e != sorted + count && *e <= p; ++e)
        if (e == first || *e != e[-1]) ++p;
    return p > bound || p >= kNoBlock ? kNoBlock : static_cast<uint32_t>(p);
}

bool ReportShortage(BadBlockMgr& scheme, FailLine line, uint32_t index, int s) {
    const int partition = static_cast<int>(index);
    const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<uint32_t>(s) + 1));
    if (line == FailLine::Dut)
        scheme.MgrLogPrintf("Not enough blocks in partition %d on DUT%d \n", partition, socket);
    else if (line == FailLine::DutPart)
        scheme.MgrLogPrintf("Not enough blocks in part %d on DUT%d \n", partition, socket);
    else if (line == FailLine::SktLower)
        scheme.MgrLogPrintf("Not enough blocks in partition %d on skt %d \n", partition, socket);
    else
        scheme.MgrLogPrintf("Not enough blocks in partition %d on SKT %d \n", partition, socket);
    if (scheme.m_flashapi_p == nullptr) return true;
    return scheme.m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) != 0;
}

void BuildSettingsMarkTable(BadBlockMgr& scheme, SpecialMarkTable& table, uint32_t entries, const char* file) {
    if (table.Exists()) return;
    if (!table.Allocate(scheme.m_flashapi_p, entries)) return;
    SettingsMarkCodes(scheme, table, file);
}

void SettingsMarkCodes(BadBlockMgr& scheme, SpecialMarkTable& table, const char* file) {
    uint32_t valid = 0;
    uint32_t offset = 0;
    uint32_t masks = 0;
    scheme.SettingPresent("Special BB Mark Valid", &valid);
    scheme.SettingPresent("Bad Block Marker Offset", &offset);
    scheme.SettingPresent("Bad Block Mark Masks", &masks);
    uint16_t code = 0;
    uint32_t smallPageWords = 0;
    if (scheme.m_dev_word_size == 1) {
        code = SPBBM_LOW_ALL;
        smallPageWords = 512;
    } else if (scheme.m_dev_word_size == 2) {
        code = SPBBM_WORD_ALL;
        if (valid != 0 && masks == 1) code = SPBBM_LOW_ALL;
        if (valid != 0 && masks == 2) code = SPBBM_HIGH_ALL;
        smallPageWords = 256;
    } else {
        scheme.SchemeError(ERR_ALG_RUNTIME, __LINE__, file, "device data width specified niether 16 nor 8!?");
        return;
    }
    table.Set(0, code);
    if (scheme.m_mainarea_sz == smallPageWords) table.Set(5, code);
    // The END entry closes the table: an offset at or past it is not written.
    if (valid != 0 && !table.Set(offset, code))
        scheme.SchemeError(ERR_ALG_RUNTIME, __LINE__, file, "Unexpected setting for Bad Block Marker Offset");
}

void AllocSocketBuffers(const BadBlockMgr& scheme, uint32_t* (&buffers)[MAX_SOCKET_NUM], uint32_t entries,
                        uint16_t line, const char* file) {
    FlashProgAPI* host = scheme.m_flashapi_p;
    const uint64_t bytes = uint64_t{entries} * sizeof(uint32_t);
    for (uint32_t*& buffer : buffers) {
        if (buffer != nullptr || host == nullptr) continue;
        if (bytes != 0 && bytes <= 0xFFFFFFFFu)
            buffer = static_cast<uint32_t*>(host->BufferAlloc(static_cast<uint32_t>(bytes)));
        // That socket then translates to no block.
        if (buffer == nullptr) scheme.SchemeError(ERR_ALG_RUNTIME, line, file, "Not Enough Available Memory.");
    }
}

void FreeSocketBuffers(const BadBlockMgr& scheme, uint32_t* (&buffers)[MAX_SOCKET_NUM]) {
    for (uint32_t*& buffer : buffers) {
        if (buffer != nullptr && scheme.m_flashapi_p != nullptr) scheme.m_flashapi_p->BufferFree(buffer);
        buffer = nullptr;
    }
}

void TranslateByMaps(uint32_t* const (&maps)[MAX_SOCKET_NUM], uint32_t devBlocks, uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = maps[s] != nullptr && blk < devBlocks ? maps[s][blk] : kNoBlock;
}

}  // namespace mpf

template <uint32_t N>
MpfScheme<N>::MpfScheme(BB_SCHEME_CTOR_PARAMS, const mpf::MpfRow& row)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_row(row) {}

template <uint32_t N>
MpfScheme<N>::~MpfScheme() {
    dbgprintf("%s", m_row.dtorLine);
    mpf::FreeSocketBuffers(*this, m_dwBlockMap);
    m_SpecialBBmark.Free();
}

template <uint32_t N>
void MpfScheme<N>::PartitionSettingName(char* name, size_t room, uint32_t index, const char* what) const {
    std::snprintf(name, room, "%s Partition %u %s", m_row.prefix, static_cast<unsigned>(m_row.firstNumber + index),
                  what);
}

template <uint32_t N>
int MpfScheme<N>::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    BaseInitialized();

    for (uint32_t i = 0; i < N; ++i) {
        // A missing setting has been reported; the partition then stays unused.
        m_dwPartitionStart[i] = mpf::kUnused;
        m_dwPartitionEnd[i] = 0;
        m_dwPartitionLength[i] = 0;
        char name[64];
        PartitionSettingName(name, sizeof name, i, "Start");
        SFValueGetPrivate(name, &m_dwPartitionStart[i], RowLine(&mpf::MpfRow::Lines::missingStart, __LINE__), m_row.file);
        PartitionSettingName(name, sizeof name, i, "End");
        SFValueGetPrivate(name, &m_dwPartitionEnd[i], RowLine(&mpf::MpfRow::Lines::missingEnd, __LINE__), m_row.file);
        PartitionSettingName(name, sizeof name, i, m_row.lengthWord);
        SFValueGetPrivate(name, &m_dwPartitionLength[i], RowLine(&mpf::MpfRow::Lines::missingLength, __LINE__), m_row.file);
        PartitionSettingsRead(i);
        m_dwPartitionSize[i] = m_dwPartitionEnd[i] - m_dwPartitionStart[i] + 1;
        if (m_dwPartitionEnd[i] != mpf::kUnused && m_dwPartitionEnd[i] > m_dev_blocks)
            Report(ERR_ALG_RUNTIME, RowLine(&mpf::MpfRow::Lines::endBeyond, __LINE__), m_row.endText);
    }
    PartitionsRead();

    SelectBlocks();

    mpf::AllocSocketBuffers(*this, m_dwBlockMap, m_dev_blocks, __LINE__, m_row.file);

    BuildMarkTable();
    return rc;
}

// ---- Block selection ----

template <uint32_t N>
void MpfScheme<N>::SelectBlocks() {
    switch (m_row.select) {
    case mpf::Selection::Gap:
        SelectGap(true, true);
        break;
    case mpf::Selection::GapNoTailNoApply:
        SelectGap(false, false);
        break;
    case mpf::Selection::Window:
        SelectWindow(false);
        break;
    case mpf::Selection::WindowBlock0:
        SelectWindow(true);
        break;
    }
}

template <uint32_t N>
void MpfScheme<N>::SelectGap(bool tail, bool applyEach) {
    FlashProgAPI* host = m_flashapi_p;
    if (host == nullptr) return;
    const uint32_t* start = m_dwPartitionStart;
    const uint32_t* length = m_dwPartitionLength;
    auto dataEnd = [&](uint32_t i) { return uint64_t{start[i]} + length[i]; };

    // The gap rules hold only for used partitions 1..k in ascending order with their data
    // inside the device; other settings are reported, and then every block outside the
    // used data is switched off.
    bool any = false;
    bool startBad = false;
    bool lengthBad = false;
    for (uint32_t i = 0; i < N; ++i) {
        if (!IsPartitionUsed(i)) continue;
        any = true;
        if (i > 0 && (!IsPartitionUsed(i - 1) || start[i] < dataEnd(i - 1))) startBad = true;
        if (dataEnd(i) > m_dev_blocks) lengthBad = true;
    }
    if (!any) Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: Number of Partitions set to 0.");
    if (startBad) Report(ERR_ALG_RUNTIME, __LINE__, "Partition Start Address is invalid value.");
    if (lengthBad) Report(ERR_ALG_RUNTIME, __LINE__, "Partition Length is invalid value.");
    const bool rules = any && !startBad && !lengthBad;
    if (!rules) SwitchOffOutsideData(tail);

    for (uint32_t n = N; n >= 1; --n) {
        const uint32_t i = n - 1;
        uint32_t gap = 0;
        uint32_t top = m_dev_blocks;
        if (!rules) {
            // Switched off above.
        } else if (!IsPartitionUsed(i)) {
            if (i > 0 && IsPartitionUsed(i - 1)) gap = m_dev_blocks - static_cast<uint32_t>(dataEnd(i - 1));
        } else {
            top = start[i];
            if (i == N - 1 && tail)
                for (uint64_t b = m_dev_blocks; b > dataEnd(i); --b) host->SectorSelectSet(1, static_cast<uint32_t>(b - 1), 0);
            gap = i > 0 ? start[i] - static_cast<uint32_t>(dataEnd(i - 1)) : start[i];
        }
        m_dwPartitionGap[i] = gap;
        GapChosen(i, gap);
        for (uint32_t j = 1; j <= gap; ++j) host->SectorSelectSet(1, top - j, 0);
        if (applyEach) host->SectorSelectApply();
    }
    if (!applyEach) host->SectorSelectApply();
}

template <uint32_t N>
void MpfScheme<N>::SwitchOffOutsideData(bool tail) {
    // Without the tail rule the blocks above a used last partition's data keep their
    // selection.
    uint64_t top = m_dev_blocks;
    if (!tail && IsPartitionUsed(N - 1))
        top = std::min<uint64_t>(top, uint64_t{m_dwPartitionStart[N - 1]} + m_dwPartitionLength[N - 1]);
    for (uint64_t b = top; b > 0; --b) {
        bool data = false;
        for (uint32_t i = 0; i < N && !data; ++i)
            data = IsPartitionUsed(i) && b - 1 >= m_dwPartitionStart[i] &&
                   b - 1 < uint64_t{m_dwPartitionStart[i]} + m_dwPartitionLength[i];
        if (!data) m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(b - 1), 0);
    }
}

template <uint32_t N>
void MpfScheme<N>::SelectWindow(bool block0) {
    FlashProgAPI* host = m_flashapi_p;
    if (host == nullptr) return;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) host->SectorSelectSet(1, b, 0);
    if (block0 && m_dev_blocks != 0) host->SectorSelectSet(1, 0, 1);
    for (uint32_t i = 0; i < N; ++i) {
        if (!IsPartitionUsed(i)) continue;
        const uint32_t start = m_dwPartitionStart[i];
        if (start >= 0x80000000u || start > m_dev_blocks) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Partition Start Address is invalid value.");
            continue;
        }
        const uint64_t end = uint64_t{start} + m_dwPartitionLength[i];
        if (end > m_dev_blocks) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Partition Length is invalid value.");
            continue;
        }
        for (uint64_t b = start; b < end; ++b) host->SectorSelectSet(1, static_cast<uint32_t>(b), 1);
    }
    host->SectorSelectApply();
}

// ---- Mark table ----

template <uint32_t N>
void MpfScheme<N>::BuildMarkTable() {
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    uint32_t entries = 0;
    switch (m_row.mark) {
    case mpf::MarkTable::PerSpareByte: {
        const uint8_t size = mainBytes == 512    ? mpf::kPage512
                             : mainBytes == 2048 ? mpf::kPage2048
                             : mainBytes == 4096 ? mpf::kPage4096
                             : mainBytes == 8192 ? mpf::kPage8192
                                                 : 0;
        if ((size & m_row.pageSizes) == 0) {
            if (m_row.pageSizeReport) Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
            return;
        }
        entries = m_spare_sz_bytes;
        break;
    }
    case mpf::MarkTable::Omap:
        entries = mainBytes == 512 ? 16 : mainBytes == 2048 ? 64 : mainBytes == 4096 ? 224 : 0;
        break;
    case mpf::MarkTable::Fixed64:
        entries = 64;
        break;
    case mpf::MarkTable::Fixed9:
        entries = 9;
        break;
    case mpf::MarkTable::Infinion55:
        entries = 55;
        break;
    case mpf::MarkTable::Marvell225:
        entries = 225;
        break;
    case mpf::MarkTable::None:
        return;
    }
    // A second Initialize keeps the first table and does not read the mark settings again.
    if (m_SpecialBBmark.Exists()) return;
    // No table for a size without a defined length, or without a buffer.
    if (!m_SpecialBBmark.Allocate(m_flashapi_p, entries)) return;
    if (m_row.mark == mpf::MarkTable::PerSpareByte || m_row.mark == mpf::MarkTable::Omap ||
        m_row.mark == mpf::MarkTable::Fixed64)
        MarkCodes();
    else
        FixedCodes();
}

template <uint32_t N>
void MpfScheme<N>::MarkCodes() {
    mpf::SettingsMarkCodes(*this, m_SpecialBBmark, m_row.file);
}

template <uint32_t N>
void MpfScheme<N>::FixedCodes() {
    const bool x8 = m_dev_word_size == 1;
    if (!x8 && m_dev_word_size != 2) {
        Report(ERR_ALG_RUNTIME, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    const uint16_t code = x8 ? SPBBM_LOW_ALL : SPBBM_WORD_ALL;
    SpecialMarkTable& t = m_SpecialBBmark;
    t.Set(0, code);
    switch (m_row.mark) {
    case mpf::MarkTable::Fixed9:
        t.Set(5, code);
        t.Set(6, SPBBM_END);
        break;
    case mpf::MarkTable::Infinion55:
        t.Set(x8 ? 52 : 26, code);
        t.Set(x8 ? 53 : 27, code);
        if (!x8) t.Set(28, SPBBM_END);
        break;
    case mpf::MarkTable::Marvell225:
        t.Set(x8 ? 90 : 45, code);
        if (!x8) t.Set(112, SPBBM_END);
        break;
    default:
        break;
    }
}

template <uint32_t N>
int MpfScheme<N>::HasSpecialBBmark() {
    if (!m_SpecialBBmark.Exists()) return 0;
    switch (m_row.markWhen) {
    case mpf::MarkWhen::Always:
        return 1;
    case mpf::MarkWhen::SmallPages:
        return m_mainarea_sz <= 512 ? 1 : 0;
    case mpf::MarkWhen::LargePages:
        return m_mainarea_sz > 512 ? 1 : 0;
    }
    return 0;
}

template <uint32_t N>
const uint16_t* MpfScheme<N>::GetSpecialBBmark() {
    return m_SpecialBBmark.Codes();
}

// ---- Maps and translation ----

template <uint32_t N>
uint32_t MpfScheme<N>::NumBlocksProgGet() {
    return m_dev_blocks;
}

template <uint32_t N>
void MpfScheme<N>::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    mpf::TranslateByMaps(m_dwBlockMap, m_dev_blocks, blk, phys);
}

template <uint32_t N>
bool MpfScheme<N>::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

template <uint32_t N>
const uint32_t* MpfScheme<N>::SortedBadBlocks(int s, uint32_t& count) {
    return mpf::SortedBadBlocks(*this, s, count);
}

template <uint32_t N>
bool MpfScheme<N>::ShortageChecked(uint32_t index) const {
    switch (m_row.shortage) {
    case mpf::Shortage::Always:
        return true;
    case mpf::Shortage::BelowMtd1:
        return m_dwPartitionStart[index] < m_mtd1StartBlock;
    }
    return true;
}

template <uint32_t N>
void MpfScheme<N>::ReportShortage(uint32_t index, int s) {
    mpf::ReportShortage(*this, m_row.failLine, index, s);
}

template <uint32_t N>
void MpfScheme<N>::MapBlocks() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        for (uint32_t i = 0; i < N; ++i) m_dwPartitionBadBlks[s][i] = 0;
        if (map == nullptr) continue;
        std::fill(map, map + m_dev_blocks, mpf::kNoBlock);
        const uint32_t* bad = nullptr;
        uint32_t count = 0;
        if (!MapList(s, bad, count)) continue;
        const uint64_t startLimit = MapStartLimit();
        for (uint32_t i = 0; i < N; ++i) {
            if (!IsPartitionUsed(i)) continue;
            const uint32_t start = m_dwPartitionStart[i];
            const uint32_t end = m_dwPartitionEnd[i];
            uint32_t inRange = 0;
            for (uint32_t j = 0; j < count; ++j) inRange += bad[j] >= start && bad[j] <= end ? 1 : 0;
            m_dwPartitionBadBlks[s][i] = inRange;
            if (ShortageChecked(i) && inRange > m_dwPartitionSize[i] - m_dwPartitionLength[i]) ReportShortage(i, s);

            if (end >= m_dev_blocks) Report(ERR_ASSERT, RowLine(&mpf::MpfRow::Lines::assertEnd, __LINE__), "assert failed: endPart<m_dev_blocks");
            if (start >= 0x80000000u) Report(ERR_ASSERT, RowLine(&mpf::MpfRow::Lines::assertStart, __LINE__), "assert failed: logBlock>=0");
            // Nothing is mapped when End < Start (signed), and never an entry past the map.
            if (static_cast<int32_t>(end) < static_cast<int32_t>(start) || start >= m_dev_blocks || start >= startLimit)
                continue;
            const uint32_t last = std::min(end, m_dev_blocks - 1);
            const uint64_t bound = m_row.walk == mpf::WalkBound::End ? uint64_t{end} : ~uint64_t{0};
            mpf::GoodBlockWalk(bad, count, start, last, bound, [&](uint32_t logical, uint32_t p, uint64_t good) {
                map[logical] = p == mpf::kNoBlock ? p : MapEntry(p);
                if (p == mpf::kNoBlock) BlockLeftUnmapped(s, logical, good);
            });
        }
    }
}

template class MpfScheme<16>;
template class MpfScheme<256>;
