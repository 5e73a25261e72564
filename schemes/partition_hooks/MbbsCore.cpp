#include "schemes/partition_hooks/MbbsCore.h"

#include <algorithm>
#include <cstdio>

namespace {

bool Listed(const uint32_t* bad, uint32_t count, uint32_t b) {
    return bad != nullptr && std::binary_search(bad, bad + count, b);
}

}  // namespace

namespace mbbs {

bool FixedWalk(uint32_t* map, uint32_t blocks, const uint32_t* bad, uint32_t count, uint32_t start, uint32_t end,
               const FixedRule& rule) {
    if (end < start || map == nullptr) return false;
    const uint64_t size = uint64_t{end} - start + 1;
    const uint64_t group = rule.group == 0 ? size : rule.group;
    bool kept = false;
    for (uint64_t first = start; first <= end; first += group) {
        uint64_t last = first + group - 1;
        if (rule.clipToEnd) last = std::min<uint64_t>(last, end);
        uint64_t good = 0;
        for (uint64_t b = first; b <= last; ++b) good += b < blocks && !Listed(bad, count, uint32_t(b)) ? 1 : 0;
        const bool whole = good == last - first + 1;
        if (rule.groupNeedsGood && good == 0) return false;
        for (uint64_t b = first; b <= last && b < blocks; ++b)
            if ((rule.perBlock || whole) && !Listed(bad, count, uint32_t(b))) {
                map[b] = uint32_t(b);
                kept = true;
            }
    }
    return kept;
}

}  // namespace mbbs

MbbsScheme::MbbsScheme(BB_SCHEME_CTOR_PARAMS, const mbbs::MbbsRow& row)
    : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, row.base), m_mbbs(row) {}

int MbbsScheme::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    m_setupDone = false;
    if (!ReadPartitions()) return rc;
    m_dwBBSPartition[1] = 1;
    for (uint32_t k = 0; k < m_mbbs.bbsSettings; ++k) {
        char name[48];
        std::snprintf(name, sizeof name, "ALG_MBBS: BBS %u partition", static_cast<unsigned>(k));
        m_dwBBSPartition[k] = k;
        SettingPresent(name, &m_dwBBSPartition[k]);
    }
    if (m_mbbs.bbsSettings == 1) m_dwBBSPartition[1] = m_dwBBSPartition[0];
    if (m_flashapi_p != nullptr) m_flashapi_p->SectorSelectApply();
    if (!CheckStrategies()) return rc;
    SelectBlocks();
    mpf::AllocSocketBuffers(*this, m_dwBlockMap, m_dev_blocks, __LINE__, m_mbbs.base.file);
    BuildMarkTable();
    m_setupDone = true;
    return rc;
}

// The chain of each partition's three settings, and their checks in 32-bit arithmetic.
bool MbbsScheme::ReadPartitions() {
    static const char* const kWhat[3] = {"Start", "Length", "Size"};
    for (uint32_t n = 0; n < mbbs::kPartitions; ++n) {
        uint32_t v[3] = {mpf::kUnused, mpf::kUnused, mpf::kUnused};
        bool all = true;
        for (int f = 0; f < 3 && all; ++f) {
            char name[48];
            std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u %s", static_cast<unsigned>(n), kWhat[f]);
            all = SettingPresent(name, &v[f]);
        }
        if (!all) {
            m_dwPartitionStart[n] = m_dwPartitionEnd[n] = m_dwPartitionLength[n] = m_dwPartitionSize[n] = mpf::kUnused;
            continue;
        }
        m_dwPartitionStart[n] = v[0];
        m_dwPartitionLength[n] = v[1];
        m_dwPartitionSize[n] = v[2];
        m_dwPartitionEnd[n] = v[0] + v[2] - 1;
        if (v[1] > v[2]) {
            Fail(__LINE__, "Partition size too small for data.");
            return false;
        }
        // Partition 1 is checked against partition 0 too; an unused one before wraps.
        if (n >= 1 && m_dwPartitionStart[n - 1] + m_dwPartitionSize[n - 1] > v[0]) {
            Fail(__LINE__, "Partition overlap.");
            return false;
        }
        // Every strategy walks up to End: it must lie in the device.
        if (m_dwPartitionEnd[n] >= m_dev_blocks && v[2] != 0) {
            Fail(__LINE__, "Partition End Address exceeds device size.");
            return false;
        }
    }
    return true;
}

// The fixed and grouped partitions must exist (their walks would start at all ones), and
// a grouped one must hold whole groups when the row says so.
bool MbbsScheme::CheckStrategies() {
    const uint32_t bbs0 = m_dwBBSPartition[0];
    const uint32_t bbs1 = m_dwBBSPartition[1];
    bool ok = bbs0 < mbbs::kPartitions && bbs1 < mbbs::kPartitions && bbs1 >= bbs0;
    for (uint32_t n = 0; ok && n <= bbs1; ++n) ok = IsPartitionUsed(n);
    if (!ok) {
        Fail(__LINE__, "BBS Partition index error.");
        return false;
    }
    if (m_mbbs.groupSetting != nullptr) {
        // A group of 0 would never end; the last fixed partition holds whole groups.
        m_dwGroup = m_mbbs.groupPreset;
        SettingPresent(m_mbbs.groupSetting, &m_dwGroup);
        if (m_dwGroup == 0 || m_dwPartitionLength[bbs0] % m_dwGroup != 0) {
            Fail(__LINE__, m_mbbs.groupText);
            return false;
        }
    }
    const uint32_t g = m_mbbs.grouped.group;
    if (!m_mbbs.pairsAligned || g == 0) return true;
    for (uint32_t n = bbs0 + 1; n <= bbs1; ++n) {
        if (m_dwPartitionSize[n] % g == 0) continue;
        Fail(__LINE__, "BBS 2 must be aligned to 2.");
        return false;
    }
    return true;
}

bool MbbsScheme::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

void MbbsScheme::MapBlocks() {
    const uint32_t bbs0 = std::min(m_dwBBSPartition[0], mbbs::kPartitions - 1);
    const uint32_t bbs1 = std::min(m_dwBBSPartition[1], mbbs::kPartitions - 1);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) continue;
        std::fill(map, map + m_dev_blocks, mpf::kNoBlock);
        uint32_t count = 0;
        const uint32_t* bad = SortedBadBlocks(s, count);
        // In place, by block and by group: the first partition without a block fails the
        // socket and ends that strategy there.
        for (uint32_t n = 0; n <= bbs1; ++n) {
            const bool fixed = n <= bbs0;
            if (!IsPartitionUsed(n)) continue;
            mbbs::FixedRule rule = fixed ? m_mbbs.fixed : m_mbbs.grouped;
            if (fixed && m_mbbs.groupSetting != nullptr) rule.group = m_dwGroup;
            if (mbbs::FixedWalk(map, m_dev_blocks, bad, count, m_dwPartitionStart[n], m_dwPartitionEnd[n], rule))
                continue;
            ReportShortage(n, s);
            n = fixed ? bbs0 : bbs1;  // the rest of this strategy stays unmapped
        }
        // Skip: the partitions move past the bad blocks, as far as the device reaches.
        for (uint32_t n = bbs1 + 1; n < mbbs::kPartitions; ++n) {
            if (!IsPartitionUsed(n)) continue;
            const uint32_t start = m_dwPartitionStart[n];
            const uint32_t end = m_dwPartitionEnd[n];
            uint32_t inRange = 0;
            for (uint32_t j = 0; j < count; ++j) inRange += bad[j] >= start && bad[j] <= end ? 1 : 0;
            m_dwPartitionBadBlks[s][n] = inRange;
            if (inRange > m_dwPartitionSize[n] - m_dwPartitionLength[n]) ReportShortage(n, s);
            if (end < start || start >= m_dev_blocks) continue;
            mpf::GoodBlockWalk(bad, count, start, std::min(end, m_dev_blocks - 1), m_dev_blocks - 1,
                               [map](uint32_t logical, uint32_t p, uint64_t) { map[logical] = p; });
        }
    }
}

void MbbsScheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                             ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (data == nullptr || data[0] == nullptr) return;
    uint32_t phys[MAX_SOCKET_NUM];
    mpf::TranslateByMaps(m_dwBlockMap, m_dev_blocks, blk, phys);
    bool any = false;
    for (uint32_t p : phys) any = any || p == mpf::kNoBlock;
    if (!any) return;
    // Nothing is written on a socket without a block.
    mode = DATA_MODE_SET;
    unsigned char* page0 = data[0];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = phys[s] == mpf::kNoBlock ? nullptr : page0;
}
