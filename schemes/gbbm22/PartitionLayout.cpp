/*
 * Reads a partition list from the job's settings and writes it as a partition page. PartitionsRead
 * fills the arrays and the count, PCBBufferGenerate fixes the unit of the entries and starts the
 * core's build, and BuildOwnPage writes the page from both. The list therefore has to be read
 * before the build starts.
 */
#include "schemes/gbbm22/PartitionLayout.h"

#include <cstdio>
#include <cstring>

#include "include/ByteOrder.h"

using namespace gbbm;

// The 16-byte head plus 31 entries of 16 bytes come to 512 bytes, which the buffer must hold for a
// full list. Bytes after the last entry are not touched.
void gbbm::PartitionPageWrite(unsigned char* page, const char (&magic)[9], uint32_t count, const uint32_t* id,
                              const uint32_t* attr, const uint32_t* start, const uint32_t* length, uint64_t blockBytes) {
    if (count > kMaxPartitions) count = kMaxPartitions;
    std::memcpy(page, magic, 8);
    StoreLE32(page + 8, 0x00011000u);
    StoreLE32(page + 12, count);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char* e = page + 16 + 16 * i;
        StoreLE32(e, id[i]);
        StoreLE32(e + 4, attr[i]);
        // The division drops any remainder: with blocks of 131072 bytes, a start of 262144 is
        // written as 2, and so is 300000.
        StoreLE32(e + 8, blockBytes != 0 ? static_cast<uint32_t>(start[i] / blockBytes) : start[i]);
        StoreLE32(e + 12, blockBytes != 0 ? static_cast<uint32_t>(length[i] / blockBytes) : length[i]);
    }
}

void GbbmPartitionLayout::PartitionsRead() {
    static constexpr const char* kField[4] = {"ID", "Attribute", "Start", "Length"};
    uint32_t* fields[4] = {m_id, m_attr, m_start, m_length};
    uint32_t n = 0;
    for (; n < kMaxPartitions; ++n) {
        // Values are gathered here first and stored when all four are present, so an incomplete
        // partition never reaches the arrays.
        uint32_t value[4] = {};
        bool all = true;
        for (int f = 0; f < 4 && all; ++f) {
            char name[40];
            std::snprintf(name, sizeof name, "Partition %u %s", static_cast<unsigned>(n + 1), kField[f]);
            all = SettingPresent(name, &value[f]);
        }
        if (!all) break;
        for (int f = 0; f < 4; ++f) fields[f][n] = value[f];
    }
    m_partitions = n;
    if (n < kMaxPartitions) {
        MgrLogPrintf("Partition info number is %d \n", static_cast<int>(n));
        if (n > 0)
            MgrLogPrintf("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                         static_cast<int>(n), m_id[n - 1], m_attr[n - 1], m_start[n - 1], m_length[n - 1]);
    }
    zt_printf("m_partition_num = %d\n", static_cast<int>(n));
}

int GbbmPartitionLayout::PCBBufferGenerate() {
    uint32_t bytes = 0;
    if (SFValueGetPrivate("Partition Table Format start size", &bytes, __LINE__, m_row.file) == 0) return 1;
    // The first factor is widened so that the product is formed in 64 bits. For example, 64 pages
    // of 1024 words of 2 bytes give 131072. It must be set before the core's build, which uses it
    // for the partition page.
    m_blockBytes = bytes != 0 ? uint64_t{m_pages_per_block} * m_page_size * m_dev_word_size : 0;
    return GbbmCore::PCBBufferGenerate();
}

void GbbmPartitionLayout::BuildOwnPage(uint32_t kind, int, unsigned char* page) {
    if (kind != kPartitionPage) return;
    // The fill comes first because the entries are written over it; it covers the main area alone.
    std::memset(page, m_fill, m_mainarea_sz_bytes);
    PartitionPageWrite(page, m_magic, m_partitions, m_id, m_attr, m_start, m_length, m_blockBytes);
}
