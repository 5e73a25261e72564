#pragma once
// The multi-partition core with a run-time partition count ("QMP Max Partitions") and a
// data offset ("QMP Data Offset"): the form of the layouts whose partition settings count
// from 0. The partition arrays come from the heap, sized by the setting; the device data
// of block x is image block x + the offset in whole image blocks, so the image may carry
// leading blocks that are never written. Partition i's walk puts its (k + 1)-th good
// block from Start at image block Start + offset + k; the selection keeps on exactly the
// partitions' data at Start + offset, committed once; the mark table has 64 entries and
// is shaped by "BB Mark position".
//
// It shares the walk, the shortage report and the sorted list with MpfScheme<N> and is
// driven by a constant CountRow; a layout with behaviour of its own derives from it and
// overrides the hooks below.
#include <cstdint>

#include "bbm/SpecialMarkTable.h"
#include "schemes/multipartition/MpfCore.h"

namespace mpf {

// Where a 16-bit device's configured mark position (in bytes) lands in the table.
enum class MarkPosition16 : uint8_t {
    Halved,  // entry p / 2
    Direct,  // entry p
};

// When a socket with too many bad blocks in a partition's range fails.
enum class ShortageTest : uint8_t {
    Signed,    // count - (Size - Length) > 0 as a signed 32-bit difference
    Unsigned,  // count > Size - Length, unsigned
};

struct CountRow {
    ShortageTest shortage;
    MarkPosition16 x16Position;
    const char* file;      // source file named in error reports
    const char* dtorLine;  // debug line of the destructor
};

}  // namespace mpf

class MpfCountScheme : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kMarkEntries = 64;

    MpfCountScheme(BB_SCHEME_CTOR_PARAMS, const mpf::CountRow& row);
    ~MpfCountScheme() override;

    // Reads the count, the offset and the partitions, switches off every image block
    // outside the partitions' data, allocates the maps and builds the mark table.
    int Initialize() override;
    // phys[s] = the socket's map entry; kNoBlock without a map or past the device.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    // The base check, then the maps rebuilt when it lets the job go on.
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    const uint16_t* GetSpecialBBmark() override;

    // Builds the four per-socket maps from the listed bad blocks.
    void MapBlocks();
    bool IsPartitionUsed(uint32_t index) const {
        return index < m_num_partitions && m_dwPartitionStart[index] != mpf::kUnused;
    }
    const mpf::CountRow& Row() const { return m_row; }

    // ---- Members, in this order ----
    uint32_t* m_dwPartitionStart = nullptr;  // [m_num_partitions], heap
    uint32_t* m_dwPartitionEnd = nullptr;
    uint32_t* m_dwPartitionLength = nullptr;
    uint32_t* m_dwPartitionSize = nullptr;  // End - Start + 1, modulo 2^32
    uint32_t* m_dwPartitionBadBlks[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    SpecialMarkTable m_SpecialBBmark;  // host buffer, built once
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_num_partitions = 0;
    uint32_t m_data_offset = 0;  // device words into the image
    uint32_t m_data_offset_blocks = 0;

protected:
    // "QMP Max Partitions" has been read into m_num_partitions, nothing checked yet.
    virtual void MaxPartitionsRead() {}
    // "QMP Data Offset" has been read into m_data_offset.
    virtual void DataOffsetRead() {}
    // Partition i's Length has been read into m_dwPartitionLength[i].
    virtual void LengthRead(uint32_t i) { (void)i; }
    // Maps partition i for socket s (map filled with kNoBlock, counts zeroed; bad: the
    // socket's listed blocks ascending). The default: used partitions only, the count,
    // the row's shortage test, the assertions and the walk.
    virtual void MapPartition(int s, uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count);

    // The count, the row's shortage test and report, the assertions and the walk of
    // partition i; for layouts that add to the default.
    void CountTestAndWalk(int s, uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count);
    // Listed bad blocks of `bad` in first .. last (unsigned).
    static uint32_t CountIn(const uint32_t* bad, uint32_t count, uint32_t first, uint32_t last);
    // The asserts on End and Start, then the walk of partition i into map.
    void WalkPartition(uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count);
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_row.file, text); }
    // The failure report of socket s: the line through MgrLogPrintf, SocketFailReport(6,
    // 1 << s, 0, 1).
    void FailSocket(int s, const char* line);

private:
    bool AllocatePartitions(uint32_t n);
    void FreePartitions();
    void SelectBlocks();
    void BuildMarkTable();

    const mpf::CountRow& m_row;
};
