/*
 * Turns the user's partitions into block flags of the host and into per-socket block maps.
 * Initialize reads the settings through ToBlocks into the partition arrays, lets a derived layout
 * look at them in PartitionsRead, then selects blocks and allocates the maps. When the bad blocks
 * are known, BadBlocksReadNotify has MapBlocks fill the maps, and this must happen before
 * BlockNumTranslate can use them. A refused setting leaves m_dwPartitionNum at 0, so the loops
 * over partitions do nothing.
 */
#include "schemes/skiptables/PartitionSkip.h"

#include <algorithm>
#include <cstdio>

#include "bbm/GoodBlocks.h"
#include "platform/Console.h"

namespace pskip {

uint32_t ToBlocks(Unit unit, Field field, uint32_t value, uint32_t pagesPerBlock, uint32_t mainBytes) {
    switch (unit) {
    case Unit::Bytes: {
        const uint64_t block = uint64_t{pagesPerBlock} * mainBytes;
        if (block == 0) return kNoBlock;
        if (field == Field::Length) return static_cast<uint32_t>((uint64_t{value} + block - 1) / block);
        if (field == Field::Start) return static_cast<uint32_t>(value / block);
        // End names the last byte, so the block before the next boundary is wanted: with
        // 131072-byte blocks, End 262143 gives 262144 / 131072 - 1 = 1, while End 100000 completes
        // no block and gives kNoBlock. The 64-bit sum keeps End 0xFFFFFFFF from wrapping to 0.
        const uint64_t end = (uint64_t{value} + 1) / block;
        return end == 0 ? kNoBlock : static_cast<uint32_t>(end - 1);
    }
    case Unit::Pages:
        // Adding the remainder separately avoids the overflow that value + pagesPerBlock - 1 could
        // have: 65 pages at 64 a block give 1 + 1 = 2.
        if (field == Field::Length) return value / pagesPerBlock + (value % pagesPerBlock != 0 ? 1 : 0);
        return value / pagesPerBlock;
    case Unit::Blocks:
        return value;
    }
    return value;
}

}  // namespace pskip

PartitionSkip::PartitionSkip(BB_SCHEME_CTOR_PARAMS, const pskip::PartitionSkipRow& row)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_row(row) {}

PartitionSkip::~PartitionSkip() {
    dbgprintf("%s", m_row.dtorLine);
    mpf::FreeSocketBuffers(*this, m_dwBlockMap);
    m_SpecialBBmark.Free();
}

void PartitionSkip::PartitionSettingName(char* name, size_t room, uint32_t index, const char* what) const {
    std::snprintf(name, room, "%s Partition %u %s", m_row.reader.prefix, static_cast<unsigned>(index + 1), what);
}

int PartitionSkip::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    BaseInitialized();
    if (!ReadPartitions()) {
        // Refused (reported): nothing is in use, every translation gives no block.
        m_dwPartitionNum = 0;
        return rc;
    }
    // The hook runs before SelectBlocks so that a derived layout can still refuse the partitions
    // while the host's block flags are untouched.
    PartitionsRead();
    SelectBlocks();
    if (m_row.maps) mpf::AllocSocketBuffers(*this, m_dwBlockMap, m_dev_blocks, __LINE__, m_row.file);
    if (m_row.mark == pskip::MarkRule::Settings)
        mpf::BuildSettingsMarkTable(*this, m_SpecialBBmark, m_row.markEntries, m_row.file);
    return rc;
}

// ---- Settings ----

bool PartitionSkip::ReadPartitions() {
    const pskip::ReaderRow& r = m_row.reader;
    m_dwPartitionNum = 0;
    uint32_t count = std::min(r.max, kPartitions);
    if (r.countSetting != nullptr) {
        count = 0;
        if (SFValueGetPrivate(r.countSetting, &count, __LINE__, m_row.file) == 0) return false;
        if (count > std::min(r.max, kPartitions)) {
            Report(ERR_ALG_RUNTIME, __LINE__, m_row.countText);
            return false;
        }
    }
    // ToBlocks divides by this value in Unit::Pages.
    if (m_pages_per_block == 0) return false;
    static const char* const kWhat[3] = {"Start", "End", "Length"};
    static const pskip::Field kField[3] = {pskip::Field::Start, pskip::Field::End, pskip::Field::Length};
    const uint32_t presets[3] = {r.presetStart, r.presetEnd, r.presetLength};
    bool havePrevious = false;
    uint32_t previousEnd = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t raw[3];
        for (int f = 0; f < 3; ++f) {
            char name[64];
            PartitionSettingName(name, sizeof name, i, kWhat[f]);
            raw[f] = presets[f];
            if (r.required) {
                if (SFValueGetPrivate(name, &raw[f], __LINE__, m_row.file) == 0) return false;
            } else {
                SettingPresent(name, &raw[f]);
            }
        }
        m_dwPartitionGap[i] = 0;
        m_dwPartitionSize[i] = 0;
        // Tested on the raw value, since conversion would hide the marker: 0xFFFFFFFF pages at 64
        // a block become block 67108863. The slot keeps its index but leaves previousEnd alone, so
        // the next used partition is compared with the last used one.
        if ((!r.required || r.requiredUnused) && raw[0] == pskip::kUnused) {
            m_dwPartitionStart[i] = pskip::kUnused;
            m_dwPartitionEnd[i] = pskip::kUnused;
            m_dwPartitionLength[i] = 0;
            continue;
        }
        const uint32_t main = m_mainarea_sz_bytes;
        const uint32_t start = pskip::ToBlocks(r.unit, kField[0], raw[0], m_pages_per_block, main);
        const uint32_t end = pskip::ToBlocks(r.unit, kField[1], raw[1], m_pages_per_block, main);
        const uint32_t length = pskip::ToBlocks(r.unit, kField[2], raw[2], m_pages_per_block, main);
        // Start 10, End 19 and Length 8 give Size 10 and Gap 2. The subtraction wraps when start >
        // end, but the chain below finds that case before it compares length with size.
        const uint32_t size = end - start + 1;
        const char* fault = nullptr;
        // This first test also catches the kNoBlock that ToBlocks gives for an End below one
        // block. The start test keeps the used partitions ascending and disjoint, on which
        // SwitchOffOutside relies. Rows with checked false store the values whatever the fault.
        if (end >= m_dev_blocks)
            fault = "Partition End Address exceeds device size.";
        else if (start > end || (havePrevious && start <= previousEnd))
            fault = "Partition Start Address is invalid value.";
        else if (length > size)
            fault = "Partition Length is invalid value.";
        if (fault != nullptr && m_row.checked) {
            Report(ERR_ALG_RUNTIME, __LINE__, fault);
            return false;
        }
        m_dwPartitionStart[i] = start;
        m_dwPartitionEnd[i] = end;
        m_dwPartitionLength[i] = length;
        m_dwPartitionSize[i] = size;
        m_dwPartitionGap[i] = size - length;
        havePrevious = true;
        previousEnd = end;
    }
    // Set only after the last partition has passed, so that an early return leaves none in use.
    m_dwPartitionNum = count;
    return true;
}

// ---- Block selection ----

void PartitionSkip::SelectBlocks() {
    if (m_flashapi_p == nullptr) return;
    switch (m_row.select) {
    case pskip::Selection::GapsThenOutside:
        SwitchOffGaps(0);
        SwitchOffOutside();
        m_flashapi_p->SectorSelectApply();
        break;
    case pskip::Selection::GapsOnly:
        SwitchOffGaps(m_firstGapPartition);
        m_flashapi_p->SectorSelectApply();
        break;
    case pskip::Selection::Fixed:
        break;
    case pskip::Selection::PassesBlock0:
        SelectPasses(true);
        break;
    case pskip::Selection::Passes:
        SelectPasses(false);
        break;
    case pskip::Selection::AllOffThenData:
        // Off comes first; in the reverse order this loop would clear the data blocks again.
        for (uint32_t k = 0; k < m_dev_blocks; ++k) m_flashapi_p->SectorSelectSet(1, k, 0);
        for (uint32_t i = 0; i < m_dwPartitionNum; ++i) {
            if (!IsPartitionUsed(i)) continue;
            for (uint32_t j = 0; j < m_dwPartitionLength[i]; ++j)
                m_flashapi_p->SectorSelectSet(1, m_dwPartitionStart[i] + j, 1);
        }
        m_flashapi_p->SectorSelectApply();
        break;
    }
}

void PartitionSkip::SwitchOffGaps(uint32_t first) {
    if (m_flashapi_p == nullptr) return;
    // n stays one above the index so that the unsigned countdown can end at 0. A partition with
    // End 19 and Gap 2 loses blocks 19 and 18.
    for (uint32_t n = m_dwPartitionNum; n > first; --n) {
        const uint32_t i = n - 1;
        if (!IsPartitionUsed(i)) continue;
        // Blocks End, End - 1, ..., Start + Length.
        for (uint32_t j = 0; j < m_dwPartitionGap[i]; ++j) m_flashapi_p->SectorSelectSet(1, m_dwPartitionEnd[i] - j, 0);
    }
}

void PartitionSkip::SwitchOffOutside() {
    uint32_t j = 0;
    for (uint64_t k = 0; k < m_dev_blocks;) {
        while (j < m_dwPartitionNum && !IsPartitionUsed(j)) ++j;
        if (j == m_dwPartitionNum || k < m_dwPartitionStart[j]) {
            m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(k), 0);
            ++k;
        } else {
            k = uint64_t{m_dwPartitionEnd[j]} + 1;
            ++j;
        }
    }
}

// Relies on the null check in SelectBlocks. With 12 blocks, partition 0 at 2..4 with Length 2 and
// partition 1 at 6..9 with Length 3, the first pass switches off 9..11 and 4..5 and the second
// 0..1, which leaves the data blocks 2, 3, 6, 7 and 8.
void PartitionSkip::SelectPasses(bool block0) {
    FlashProgAPI* host = m_flashapi_p;
    auto off = [&](uint64_t from, uint64_t to) {  // [from, to)
        for (uint64_t b = from; b < std::min<uint64_t>(to, m_dev_blocks); ++b) host->SectorSelectSet(1, static_cast<uint32_t>(b), 0);
    };
    auto dataEnd = [&](uint32_t i) { return uint64_t{m_dwPartitionStart[i]} + m_dwPartitionLength[i]; };
    const uint32_t last = m_dwPartitionNum;
    for (uint32_t n = last; n >= 1; --n) {
        const uint32_t i = n - 1;
        const bool used = IsPartitionUsed(i);
        const bool belowUsed = i > 0 && IsPartitionUsed(i - 1);
        if (!used && belowUsed) {
            off(dataEnd(i - 1), m_dev_blocks);
        } else if (used && i == last - 1) {
            off(dataEnd(i), m_dev_blocks);
            if (belowUsed) off(dataEnd(i - 1), m_dwPartitionStart[i]);
            if (i == 0) off(0, m_dwPartitionStart[0]);
        } else if (used && i > 0) {
            if (belowUsed) off(dataEnd(i - 1), m_dwPartitionStart[i]);
        } else if (used) {
            off(0, m_dwPartitionStart[0]);
        }
        host->SectorSelectApply();
    }
    if (!block0) return;
    if (m_dev_blocks != 0) host->SectorSelectSet(1, 0, 1);
    host->SectorSelectApply();
}

// ---- Maps and translation ----

uint32_t PartitionSkip::NumBlocksProgGet() { return m_row.maps ? m_dev_blocks : BBMgr_Skip::NumBlocksProgGet(); }

void PartitionSkip::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (m_row.maps)
        mpf::TranslateByMaps(m_dwBlockMap, m_dev_blocks, blk, phys);
    else
        BBMgr_Skip::BlockNumTranslate(blk, phys);
}

bool PartitionSkip::BadBlocksReadNotify() {
    // A stop from the base ends the call before any map is built. MapBlocks answers true for going
    // on, the opposite sense, hence the negation below.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (!m_row.maps) return false;
    return !MapBlocks();
}

int PartitionSkip::HasSpecialBBmark() { return m_row.mark != pskip::MarkRule::None && m_SpecialBBmark.Exists() ? 1 : 0; }

const uint16_t* PartitionSkip::GetSpecialBBmark() { return HasSpecialBBmark() != 0 ? m_SpecialBBmark.Codes() : nullptr; }

// With Start 10, End 19 and bad block 12, logical 10 and 11 stay in place, 12 goes to 13, 18 to 19
// and 19 to 20. Spare logical blocks may thus land beyond End; MapBlocks checks only that the data
// does not. The highest index written is End, so the caller must have checked End against the
// device size.
void PartitionSkip::WalkPartition(int s, uint32_t index, const uint32_t* bad, uint32_t count, uint32_t* map) {
    (void)s;
    const uint32_t start = m_dwPartitionStart[index];
    const uint32_t end = m_dwPartitionEnd[index];
    const uint32_t logical = LogicalStart(index);
    if (logical > end || start >= m_dev_blocks) return;
    // Physical blocks from Start for the logical blocks logical .. End.
    const uint64_t steps = uint64_t{end} - logical;
    // Keeps start + steps within 32 bits for the cast below.
    if (uint64_t{start} + steps >= mpf::kNoBlock) return;
    mpf::GoodBlockWalk(bad, count, start, static_cast<uint32_t>(start + steps), uint64_t{m_dev_blocks} - 1,
                       [&](uint32_t k, uint32_t p, uint64_t) { map[k - start + logical] = p; });
}

bool PartitionSkip::MapBlocks() {
    bool goOn = true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        for (uint32_t i = 0; i < kPartitions; ++i) m_dwPartitionBadBlks[s][i] = 0;
        if (map == nullptr) continue;
        // Clears the result of an earlier run; logical blocks that no walk reaches, such as those
        // outside the partitions, keep kNoBlock.
        std::fill(map, map + m_dev_blocks, pskip::kNoBlock);
        uint32_t count = 0;
        const uint32_t* bad = SortedBadBlocks(*this, s, count);
        for (uint32_t i = 0; i < m_dwPartitionNum; ++i) {
            if (!IsPartitionUsed(i)) continue;
            const uint32_t start = m_dwPartitionStart[i];
            const uint32_t end = m_dwPartitionEnd[i];
            if (end >= m_dev_blocks) {
                Report(ERR_ASSERT, __LINE__, "assert failed: endPart<m_dev_blocks");
                continue;
            }
            uint32_t inRange = 0;
            // A bad block among the spare ones counts too, since it can no longer replace another.
            for (uint32_t j = 0; j < count; ++j) inRange += bad[j] >= start && bad[j] <= end ? 1 : 0;
            m_dwPartitionBadBlks[s][i] = inRange;
            WalkPartition(s, i, bad, count, map);
            bool shortfall = inRange > Allowance(i);
            // However the walk goes, the partition's data must end inside it.
            const uint64_t lastData = uint64_t{LogicalStart(i)} + m_dwPartitionLength[i];
            // With Start 10, End 19, Length 8 and bad block 12, the last data block 17 lands on 18
            // and passes. The test matters where a derived class overrides Allowance or the walk,
            // so that the count alone does not prove the data fits. The bound on lastData keeps
            // the index inside the map.
            if (!shortfall && m_dwPartitionLength[i] != 0 && lastData <= m_dev_blocks) {
                const uint32_t at = map[lastData - 1];
                shortfall = at == pskip::kNoBlock || at > end;
            }
            // A stop is remembered but does not end the loops, so the remaining partitions and
            // sockets still get their maps and counts.
            if (shortfall && !mpf::ReportShortage(*this, m_row.failLine, i, s)) goOn = false;
        }
    }
    return goOn;
}
