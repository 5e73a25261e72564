#include "schemes/boot_layouts/InPlaceMap.h"

#include <cstring>

#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

int Label(int s) { return static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<uint32_t>(s) + 1)); }

}  // namespace

InPlaceScheme::InPlaceScheme(BB_SCHEME_CTOR_PARAMS, const inplace::InPlaceRow& row)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_row(row) {}

InPlaceScheme::~InPlaceScheme() {
    dbgprintf("%s", m_row.dtorLine);
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(map);
        map = nullptr;
    }
    m_SpecialBBmark.Free();
}

bool InPlaceScheme::ReadPartitions() {
    const bbt::PartitionRead read = bbt::ReadPartitionSettings(*this, m_row.file, m_dwPartitionStart, m_dwPartitionEnd,
                                                               m_dwPartitionLength, m_dwPartitionSize);
    if (read.fault == bbt::PartitionFault::Missing) return false;
    if (read.fault != bbt::PartitionFault::None) {
        const uint32_t j = read.index;
        const unsigned index = static_cast<unsigned>(j);
        const int blocks = static_cast<int>(m_dev_blocks);
        const int start = static_cast<int>(m_dwPartitionStart[j]);
        const int end = static_cast<int>(m_dwPartitionEnd[j]);
        if (m_row.partitionErrorLines) {
            switch (read.fault) {
            case bbt::PartitionFault::EndBeyondDevice:
                MgrLogPrintf("Partition Table Error: Partition End Address exceeds device size %x  %d %d ", index,
                             blocks, end);
                break;
            case bbt::PartitionFault::StartAboveEnd:
                MgrLogPrintf("Partition Table Error: Partition Start address exceeds end address %x  %d %d %d", index,
                             blocks, start, end);
                break;
            case bbt::PartitionFault::LengthAboveSize:
                MgrLogPrintf("Partition Table Error: Partition length exceeds partition size %x  %d %d %d", index,
                             blocks, start, end);
                break;
            default:
                break;
            }
        }
        Report(ERR_ALG_RUNTIME, __LINE__, bbt::PartitionFaultText(read.fault));
        return false;
    }
    m_dwNumPartitions = read.partitions;
    return true;
}

bool InPlaceScheme::AllocateMapsAndMarks() {
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr) continue;
        if (m_flashapi_p != nullptr && m_dev_blocks != 0 && m_dev_blocks <= 0x3FFFFFFFu)
            map = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4u));
        if (map == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Malloc is not successful.");
            return false;
        }
    }
    bbt::BuildMarkTable64(*this, m_SpecialBBmark, m_row.file);
    return true;
}

void InPlaceScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    if (blk > m_dev_blocks - 1) {
        Report(ERR_ALG_SETUP, __LINE__, "Wrong Block # Passed In");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][blk] : kNoBlock;
}

bool InPlaceScheme::BlankCheckRunning() const {
    const int* op = m_flashapi_p != nullptr ? m_flashapi_p->CurrentOpGet() : nullptr;
    return op != nullptr && *op == 1;
}

bool InPlaceScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    MapsBuilt();
    if (m_row.printAlways || m_dwDebugLevel > 1) {
        const uint32_t active = ActiveDUTMaskGet();
        for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) {
            if ((active & (1u << s)) == 0) continue;
            for (uint32_t j = 0; j < m_dwNumPartitions; ++j) PrintPartitionTable(s, j);
        }
        for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) PrintMappedBlocks(s);
    }
    return false;
}

void InPlaceScheme::MapBlocks() {
    MapStarting();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        for (uint32_t j = 0; j < inplace::kPartitions; ++j) m_dwPartitionBadBlks[s][j] = 0;
        if (map == nullptr) continue;
        for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
        uint32_t count = 0;
        const uint32_t* sorted = mpf::SortedBadBlocks(*this, s, count);
        for (uint32_t j = 0; j < m_dwNumPartitions; ++j) {
            if (!IsPartitionUsed(j)) continue;
            const uint32_t start = m_dwPartitionStart[j];
            const uint32_t end = m_dwPartitionEnd[j];
            uint32_t bad = 0;
            for (uint32_t i = 0; i < count; ++i)
                if (sorted[i] >= start && sorted[i] <= end) ++bad;
            m_dwPartitionBadBlks[s][j] = bad;
            const bool inPlace = j < m_inPlace;
            if (inPlace && bad >= m_dwPartitionSize[j]) {
                MgrLogPrintf("Not enough good blocks in partition %d on DUT%d \n", static_cast<int>(j), Label(s));
                if (m_flashapi_p != nullptr)
                    m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1);
            } else if (!inPlace && bad > m_dwPartitionSize[j] - m_dwPartitionLength[j]) {
                mpf::ReportShortage(*this, mpf::FailLine::Dut, j, s);
            }
            if (end >= m_dev_blocks) {
                Report(ERR_ASSERT, __LINE__, "assert failed: endPart<m_dev_blocks");
                return;
            }
            if (static_cast<int32_t>(start) < 0) {
                Report(ERR_ASSERT, __LINE__, "assert failed: logBlock>=0");
                return;
            }
            if (inPlace) {
                if (m_dwDebugLevel < m_row.inPlaceDebugLevel) continue;
                // i + 1: the list position just passed.
                for (uint32_t i = 0; i < count; ++i) {
                    if (sorted[i] < start || sorted[i] > end) continue;
                    MgrLogPrintf("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", Label(s),
                                 static_cast<int>(j), static_cast<int>(i + 1), static_cast<int>(sorted[i]),
                                 static_cast<int>(sorted[i]), static_cast<int>(end));
                }
                continue;
            }
            // Logical blocks whose good block lies past the device get none.
            mpf::GoodBlockWalk(sorted, count, start, end, m_dev_blocks - 1,
                               [map](uint32_t logical, uint32_t physical, uint64_t) { map[logical] = physical; });
        }
    }
}

void InPlaceScheme::ExcludeBadBlocks(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data) {
    if (data == nullptr || blk >= m_dev_blocks) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t phys = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][blk] : kNoBlock;
        if (phys == kNoBlock || !Listed(s, phys)) continue;
        mode = DATA_MODE_SET;
        data[s] = nullptr;
        if (m_dwDebugLevel != 0 && page == 0)
            MgrLogPrintf(m_row.exclusionLine, static_cast<unsigned>(Label(s)), static_cast<unsigned>(blk));
    }
}

void InPlaceScheme::PrintPartitionTable(int s, uint32_t j) {
    if (j == 0) MgrLogPrintf("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(j)) return;
    MgrLogPrintf("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(Label(s)), static_cast<unsigned>(j),
                 static_cast<int>(m_dwPartitionStart[j]), static_cast<int>(m_dwPartitionEnd[j]),
                 static_cast<int>(m_dwPartitionLength[j]), static_cast<int>(m_dwPartitionBadBlks[s][j]));
}

void InPlaceScheme::PrintMappedBlocks(int s) {
    const uint32_t n = ListedCount(s);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
        const uint32_t to = m_dwBlockMap[s] != nullptr && b < m_dev_blocks ? m_dwBlockMap[s][b] : kNoBlock;
        if (to != b)
            MgrLogPrintf("SKT:%d, Blocks mapped %d --> %d", Label(s), static_cast<int>(b), static_cast<int>(to));
        else if (m_dwDebugLevel > 1)
            MgrLogPrintf("SKT:%d, Blocks mapped %d --> Not used", Label(s), static_cast<int>(b));
    }
}
