#include "schemes/ubi/UbiContainer.h"

#include "include/ByteOrder.h"

UbiContainer::Status UbiContainer::Fail(Fault fault, uint32_t entry) {
    for (auto& p : m_part) p = Partition{};
    for (auto& b : m_blank) b = BlankRange{};
    m_count = 0;
    m_realBlocks = kHeaderBlocks;
    m_totalBlocks = kHeaderBlocks;
    m_fault = fault;
    m_faultEntry = entry;
    m_status = fault == Fault::None ? Status::NoPartitions : Status::Invalid;
    return m_status;
}

UbiContainer::Status UbiContainer::Parse(const unsigned char* count, const unsigned char* table,
                                         const unsigned char* flags, const Geometry& geometry) {
    m_countField = LoadLE32(count);
    if (m_countField > kMaxPartitions) return Fail(Fault::TooManyPartitions, 0);

    unsigned char entries[kTableBytes];
    for (uint32_t i = 0; i < kTableBytes; ++i) entries[i] = table[geometry.x16 ? i ^ 1u : i];

    Partition part[kMaxPartitions]{};
    uint32_t used = 0;
    for (; used < m_countField; ++used) {
        const unsigned char* e = entries + kEntryBytes * used;
        Partition& p = part[used];
        p.lStart = LoadLE32(e);
        p.lSize = LoadLE32(e + 4);
        p.pStart = LoadLE32(e + 8);
        p.pSize = LoadLE32(e + 12);
        p.flag = flags[used];
        if (p.lSize == 0) break;
    }
    if (used == 0) return Fail(Fault::None, 0);

    // Checked in 64 bits: the fields are the image's, any value may stand there.
    uint64_t dataEnd = 0;  // where the next partition's LStart must be
    uint64_t physEnd = 0;  // where the previous range ends
    for (uint32_t i = 0; i < used; ++i) {
        const Partition& p = part[i];
        if (p.lSize > p.pSize) return Fail(Fault::LogicalAbovePhysical, i);
        if (uint64_t{p.pStart} + p.pSize > geometry.devBlocks) return Fail(Fault::PastDevice, i);
        if (uint64_t{p.lStart} + p.lSize + kHeaderBlocks > geometry.imgBlocks) return Fail(Fault::PastImage, i);
        if (p.lStart != dataEnd) return Fail(Fault::DataGap, i);
        if (p.pStart < physEnd) return Fail(Fault::PhysicalOverlap, i);
        dataEnd = uint64_t{p.lStart} + p.lSize;
        physEnd = uint64_t{p.pStart} + p.pSize;
    }

    for (uint32_t i = 0; i < kMaxPartitions; ++i) {
        m_part[i] = i < used ? part[i] : Partition{};
        m_blank[i] = BlankRange{};
    }
    m_count = used;
    // Data ends below imgBlocks, and the blank blocks together are at most devBlocks (the
    // checked ranges lie apart inside the device).
    m_realBlocks = static_cast<uint32_t>(dataEnd) + kHeaderBlocks;
    uint32_t next = m_realBlocks;
    for (uint32_t i = 0; i < used; ++i) {
        if (!m_part[i].Ubi()) continue;
        m_blank[i] = BlankRange{next, next + (m_part[i].pSize - m_part[i].lSize)};
        next = m_blank[i].end;
    }
    m_totalBlocks = next;
    m_fault = Fault::None;
    m_faultEntry = 0;
    m_status = Status::Valid;
    return m_status;
}

int UbiContainer::DataPartitionOf(uint32_t blk) const {
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_part[i].DataFirst() <= blk && blk < m_part[i].DataEnd()) return static_cast<int>(i);
    return -1;
}

int UbiContainer::BlankPartitionOf(uint32_t blk) const {
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_part[i].Ubi() && m_blank[i].Contains(blk)) return static_cast<int>(i);
    return -1;
}
