// BBMgr_HarmanMPF_V2: the Harman layout with a valid-page count for each used partition
// from the fifth on. Pages of a partition's last data block past its count are left
// erased on every socket; reading back still compares against the unchanged image.
#include <cstdio>

#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                             mpf::FailLine::Dut, mpf::MarkTable::Fixed64, 0, false, mpf::MarkWhen::Always,
                             "BBMgr_HarmanMPF_V2", "BBMgr_HarmanMPF_V2: dtor\n"};

// Partitions 1 to 4 have no valid-page count.
constexpr uint32_t kFirstCounted = 5;

class BBMgr_HarmanMPF_V2 : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_HarmanMPF_V2>(params, 0); }
    explicit BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

    // Page (blk, page) of the image, or nothing on every socket for a page of a counted
    // partition's last data block past its valid-page count. The count V is taken from
    // the partition's first data page: pages V - (Length - 1) x pages per block + 1 ..
    // pages per block - 1 of that block stay erased (modulo 2^32, so a count outside the
    // last block leaves every page written).
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        mode = DATA_MODE_GANG;
        const uint32_t ppb = m_pages_per_block;
        for (uint32_t n = kFirstCounted; n <= m_dwUsedPartitions; ++n) {
            const uint32_t i = n - 1;
            const uint32_t length = m_dwPartitionLength[i];
            if (blk != m_dwPartitionStart[i] + length - 1) continue;
            const uint32_t inLast = m_dwValidPageCnt[i] - (length - 1) * ppb;
            if (inLast < page && page < ppb) {
                if (data != nullptr)
                    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
                return;
            }
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }
    // PageDataGetRead is the base's: the image page without the valid-page rule.

    uint32_t m_dwValidPageCnt[16] = {};
    uint32_t m_dwUsedPartitions = 0;

protected:
    void PartitionsRead() override {
        m_dwUsedPartitions = 0;
        while (m_dwUsedPartitions < 16 && m_dwPartitionStart[m_dwUsedPartitions] != mpf::kUnused) ++m_dwUsedPartitions;
        for (uint32_t n = kFirstCounted; n <= m_dwUsedPartitions; ++n) {
            char name[48];
            std::snprintf(name, sizeof name, "QMP Partition %u validpagecnt", static_cast<unsigned>(n));
            m_dwValidPageCnt[n - 1] = 0;
            SFValueGetPrivate(name, &m_dwValidPageCnt[n - 1], __LINE__, Row().file);
        }
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_HarmanMPF_V2, "Harman Multiple Partition V2 style", 0xdd, "..\\BBMgr_HarmanMPF_V2");
