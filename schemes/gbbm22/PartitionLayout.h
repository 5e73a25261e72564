#pragma once
// GBBM layouts whose partition page lists the partitions a job's settings hold: the
// partition list ("Partition n ID", " Attribute", " Start", " Length" from n = 1, read while
// all four of a partition are present) and its "XSRPARTI" page, with Start and Length in
// blocks or as given.
#include <cstdint>

#include "schemes/gbbm2/GbbmCore.h"

namespace gbbm {

constexpr uint32_t kMaxPartitions = 31;

// The partition page: eight bytes of magic ("XSRPARTI", "PARTI" 00 00 00), version,
// count, then the entries (16 bytes each, little endian). blockBytes nonzero: Start and
// Length are byte counts, written divided by it.
void PartitionPageWrite(unsigned char* page, const char (&magic)[9], uint32_t count, const uint32_t* id,
                        const uint32_t* attr, const uint32_t* start, const uint32_t* length, uint64_t blockBytes);

}  // namespace gbbm

class GbbmPartitionLayout : public GbbmCore {
public:
    // `magic`: the page's first eight bytes; `fill`: its main area under the entries.
    GbbmPartitionLayout(const gbbm::GbbmRow& row, const char (&magic)[9], uint8_t fill, BB_SCHEME_CTOR_PARAMS)
        : GbbmCore(row, BB_SCHEME_CTOR_ARGS), m_magic(magic), m_fill(fill) {}
    // Reads "Partition Table Format start size" (missing: reported, nothing built), then
    // assigns and builds as the core does.
    int PCBBufferGenerate() override;

    uint32_t PartitionCount() const { return m_partitions; }

protected:
    // The partition list: partitions 1 .. 31 until the first with a setting missing (no
    // report); when it ends early, its count and the last partition read go to the event log.
    void PartitionsRead();
    void BuildOwnPage(uint32_t kind, int s, unsigned char* page) override;

private:
    const char (&m_magic)[9];
    uint8_t m_fill;
    uint32_t m_partitions = 0;
    uint32_t m_id[gbbm::kMaxPartitions] = {};
    uint32_t m_attr[gbbm::kMaxPartitions] = {};
    uint32_t m_start[gbbm::kMaxPartitions] = {};
    uint32_t m_length[gbbm::kMaxPartitions] = {};
    uint64_t m_blockBytes = 0;  // of this page build; 0: entries as given
};
