#pragma once
// The UBI container header in block 0 of the image of the UBI schemes, read and checked
// once, and the logical block space it defines.
//
// Header (image byte offsets, little-endian 32-bit numbers):
//   4            partition count n (1 .. 15)
//   512 + 16p    LStart of partition p: its data begins at image block LStart + 1
//   516 + 16p    LSize: image blocks of data; the first entry with LSize 0 ends the list
//   520 + 16p    PStart: first physical block of the partition's range
//   524 + 16p    PSize: physical blocks of the range (PSize - LSize absorb bad blocks and,
//                in a UBI partition, are blank eraseblocks)
//   752 + p      flag: 1 = UBI partition
// On a 16-bit device the 240 entry bytes are stored with each byte pair exchanged; the
// count and the flags are not.
//
// Logical block space: 0 = the header; 1 .. RealBlocks() - 1 the partitions' data in
// order; then each UBI partition's PSize - LSize blank blocks in partition order, up to
// TotalBlocks(). A valid container has its data without gaps (LStart(0) = 0,
// LStart(p + 1) = LStart(p) + LSize(p)), so the one set of blank ranges serves block
// selection, mapping and page data alike.
//
// The class is plain data (no allocation), so a scheme may hold it as a member.
#include <cstddef>
#include <cstdint>

class UbiContainer {
public:
    static constexpr uint32_t kMaxPartitions = 15;
    static constexpr uint32_t kCountOffset = 4;
    static constexpr uint32_t kTableOffset = 512;
    static constexpr uint32_t kEntryBytes = 16;
    static constexpr uint32_t kTableBytes = kMaxPartitions * kEntryBytes;  // 240
    static constexpr uint32_t kFlagsOffset = 752;
    static constexpr uint32_t kHeaderBlocks = 1;

    struct Geometry {
        uint32_t devBlocks = 0;  // m_dev_blocks
        uint32_t imgBlocks = 0;  // m_img_blocks: the logical block space of the scheme
        bool x16 = false;        // 16-bit device: entry bytes pair-swapped
    };

    struct Partition {
        uint32_t lStart = 0;
        uint32_t lSize = 0;
        uint32_t pStart = 0;
        uint32_t pSize = 0;
        uint8_t flag = 0;  // the header's byte; 1 = UBI
        bool Ubi() const { return flag == 1; }
        uint32_t DataFirst() const { return lStart + 1; }          // first logical data block
        uint32_t DataEnd() const { return lStart + lSize + 1; }    // one past the last
        uint32_t PhysEnd() const { return pStart + pSize; }        // one past the range
    };

    // Logical blank blocks start .. end - 1 of a UBI partition; {0, 0} otherwise.
    struct BlankRange {
        uint32_t start = 0;
        uint32_t end = 0;
        bool Contains(uint32_t blk) const { return start <= blk && blk < end; }
    };

    enum class Status : uint8_t {
        Unread,        // nothing read yet
        Valid,
        NoPartitions,  // count 0, or no entry before the first LSize 0
        Invalid,       // see Fault()
    };

    enum class Fault : uint8_t {
        None,
        ShortRead,            // the image delivered fewer bytes than asked
        TooManyPartitions,    // count above 15
        LogicalAbovePhysical, // LSize > PSize
        PastDevice,           // PStart + PSize > devBlocks
        PastImage,            // LStart + LSize + 1 > imgBlocks
        DataGap,              // LStart not where the previous partition's data ends
        PhysicalOverlap,      // range starts below the end of the previous one
    };

    // Reads the header through read(offset, destination, length) -> bytes delivered (the
    // host's ImageBufGet), checks it against the geometry and computes the block space.
    // Returns Status(); anything but Valid leaves no partitions.
    template <class Read>
    Status Load(Read&& read, const Geometry& geometry) {
        unsigned char count[4];
        unsigned char table[kTableBytes];
        unsigned char flags[kMaxPartitions];
        const bool delivered = read(kCountOffset, count, uint32_t{sizeof count}) == sizeof count &&
                               read(kTableOffset, table, kTableBytes) == kTableBytes &&
                               read(kFlagsOffset, flags, kMaxPartitions) == kMaxPartitions;
        if (!delivered) return Fail(Fault::ShortRead, 0);
        return Parse(count, table, flags, geometry);
    }

    // The same from the header's pieces: the 4 count bytes, the 240 entry bytes as stored
    // (pair-swapped on a 16-bit device) and the 15 flag bytes.
    Status Parse(const unsigned char* count, const unsigned char* table, const unsigned char* flags,
                 const Geometry& geometry);

    Status GetStatus() const { return m_status; }
    bool Valid() const { return m_status == Status::Valid; }
    Fault GetFault() const { return m_fault; }
    // The entry a fault was found in (0 for ShortRead and TooManyPartitions).
    uint32_t FaultEntry() const { return m_faultEntry; }
    // The count as the header holds it (converted), even when not valid.
    uint32_t CountField() const { return m_countField; }

    // Partitions in use: entries before the first LSize 0 (0 unless Valid).
    uint32_t Count() const { return m_count; }
    const Partition& At(uint32_t p) const { return m_part[p < kMaxPartitions ? p : 0]; }
    const BlankRange& Blank(uint32_t p) const { return m_blank[p < kMaxPartitions ? p : 0]; }

    // Header + data blocks (m_tot_real_img_blks).
    uint32_t RealBlocks() const { return m_realBlocks; }
    // Header + data + every UBI partition's PSize - LSize blank blocks (m_tot_img_blks),
    // uncapped: it may exceed the geometry's imgBlocks, which the schemes handle their
    // own way.
    uint32_t TotalBlocks() const { return m_totalBlocks; }

    // The partition whose data holds logical block blk, or -1.
    int DataPartitionOf(uint32_t blk) const;
    // The UBI partition whose blank range holds logical block blk, or -1.
    int BlankPartitionOf(uint32_t blk) const;
    // Image byte offset of the first data block of partition p for blockBytes per image
    // block (where its image sequence number and first pages stand); 64-bit, as the
    // product may exceed the host's 32-bit offsets.
    uint64_t DataOffset(uint32_t p, uint32_t blockBytes) const {
        return uint64_t{At(p).DataFirst()} * blockBytes;
    }

private:
    Status Fail(Fault fault, uint32_t entry);

    Partition m_part[kMaxPartitions]{};
    BlankRange m_blank[kMaxPartitions]{};
    uint32_t m_countField = 0;
    uint32_t m_count = 0;
    uint32_t m_realBlocks = 0;
    uint32_t m_totalBlocks = 0;
    uint32_t m_faultEntry = 0;
    Status m_status = Status::Unread;
    Fault m_fault = Fault::None;
};
