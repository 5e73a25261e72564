#pragma once
// The partition map of the boot layouts (i.MX28, DaVinci). Up to 16 partitions ("QMP
// Partition <n> Start/End/Length"); the first K keep every block at its own address, bad
// ones included, so the boot ROM finds its structures where it looks; every later
// partition moves its data past the socket's bad blocks. A socket whose bad blocks leave
// a partition short fails. A page never goes to a socket whose mapped block is listed bad
// there (every in-place bad block, and so every bad block of the boot area).
//
// Each layout is InPlaceScheme with a constant InPlaceRow saying how it differs; the
// schemes set K and the boot-area limit from their settings.
#include <cstdint>

#include "bbm/SpecialMarkTable.h"
#include "schemes/bbt_controllers/BbtCore.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"

namespace inplace {

inline constexpr uint32_t kPartitions = 16;
inline constexpr uint32_t kUnused = 0xFFFFFFFFu;

struct InPlaceRow {
    const char* file;           // source file named in error reports
    const char* dtorLine;       // debug line of the destructor
    uint32_t inPlaceDebugLevel; // "BB found & ignored ..." written from this debug level on
    bool partitionErrorLines;   // "Partition Table Error: ..." before the first three faults
    bool printAlways;           // partition table and mapped blocks after every map; else
                                // only above debug level 1
    const char* exclusionLine;  // event-log line of a page kept from a socket (label, block)
};

}  // namespace inplace

class InPlaceScheme : public BBMgr_Qualcomm {
public:
    InPlaceScheme(BB_SCHEME_CTOR_PARAMS, const inplace::InPlaceRow& row);
    ~InPlaceScheme() override;

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    const uint16_t* GetSpecialBBmark() override { return m_SpecialBBmark.Codes(); }
    uint32_t GetNumBlocksPreProg() override { return 0; }
    int BBMDisturbBlankCheck() override { return 1; }
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }

    void MapBlocks();
    bool IsPartitionUsed(uint32_t j) const {
        return j < inplace::kPartitions && m_dwPartitionStart[j] != inplace::kUnused;
    }

    // ---- Members, in this order ----
    uint32_t m_dwPartitionStart[inplace::kPartitions] = {};
    uint32_t m_dwPartitionEnd[inplace::kPartitions] = {};
    uint32_t m_dwPartitionLength[inplace::kPartitions] = {};
    uint32_t m_dwPartitionSize[inplace::kPartitions] = {};
    uint32_t m_dwPartitionBadBlks[MAX_SOCKET_NUM][inplace::kPartitions] = {};
    SpecialMarkTable m_SpecialBBmark;
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_dwNumPartitions = 0;
    uint32_t m_dwDebugLevel = 1;

protected:
    // Reads and checks the partitions; false after an error report.
    bool ReadPartitions();
    // The four maps (when missing) and the mark table; false after an error report.
    bool AllocateMapsAndMarks();
    // The host names the blank check (1) as the running operation: the engine then asks
    // for pages with a window of 0xFF, not the image, so image checks do not apply.
    bool BlankCheckRunning() const;
    // Keeps the page from every socket whose mapped block is listed bad there.
    void ExcludeBadBlocks(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data);
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_row.file, text); }

    // Partitions that keep their blocks in place (1 or 2).
    uint32_t m_inPlace = 1;

    // First step of every map build.
    virtual void MapStarting() {}
    // After the maps, before the prints.
    virtual void MapsBuilt() {}

private:
    void PrintPartitionTable(int s, uint32_t j);
    void PrintMappedBlocks(int s);

    const inplace::InPlaceRow& m_row;
};
