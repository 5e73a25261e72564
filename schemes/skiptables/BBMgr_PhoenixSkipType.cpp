// "Mixed style Multiple Partition": two fixed partitions, a boot partition of blocks 0..7
// holding the image's first four blocks and a file-system partition from block 8 to the
// device end holding the next "Phoenix FileSystem Partition Length" blocks; each skips its
// own bad blocks.
#include <algorithm>

#include "platform/Console.h"
#include "schemes/skiptables/PartitionSkip.h"

namespace {

constexpr uint32_t kBootBlocks = 8;
constexpr uint32_t kBootData = 4;

constexpr pskip::PartitionSkipRow kPhoenixRow = {
    {nullptr, nullptr, 0, pskip::Unit::Blocks, true},
    pskip::Selection::Fixed,
    pskip::MarkRule::None,
    0,
    mpf::FailLine::SktLower,
    true,
    "BBMgr_PhoenixSkipType",
    "BBMgr_PhoenixSkipType: dtor\n",
};

class BBMgr_PhoenixSkipType : public PartitionSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_PhoenixSkipType>(params, 0); }
    explicit BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS) : PartitionSkip(BB_SCHEME_CTOR_ARGS, kPhoenixRow) {
        dbgprintf("BBMgr_PhoenixSkipType: construct\n");
    }

    int Initialize() override {
        dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
        return PartitionSkip::Initialize();
    }
    uint32_t NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }

    uint32_t m_dwPartitionMaxBad[2] = {};

protected:
    void PartitionsRead() override {
        m_dwPartitionNum = 0;
        uint32_t length = 0;
        const char* name = "Phoenix FileSystem Partition Length";
        if (SFValueGetPrivate(name, &length, __LINE__, Row().file) == 0) return;
        if (m_dev_blocks < kBootBlocks + 1 || length > m_dev_blocks - kBootBlocks) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Partition Length is invalid value.");
            return;
        }
        const uint32_t starts[2] = {0, kBootBlocks};
        const uint32_t ends[2] = {kBootBlocks - 1, m_dev_blocks - 1};
        const uint32_t lengths[2] = {kBootData, length};
        for (uint32_t i = 0; i < 2; ++i) {
            m_dwPartitionStart[i] = starts[i];
            m_dwPartitionEnd[i] = ends[i];
            m_dwPartitionLength[i] = lengths[i];
            m_dwPartitionSize[i] = ends[i] - starts[i] + 1;
            m_dwPartitionGap[i] = m_dwPartitionSize[i] - lengths[i];
        }
        m_dwPartitionMaxBad[0] = kBootData;
        // Never more than the partition's spare blocks, so the data stays inside it.
        m_dwPartitionMaxBad[1] = std::min(m_dwPartitionGap[1], m_blk_bad_max);
        m_dwPartitionNum = 2;
        if (m_dev_word_size == 2)
            MgrLogPrintf("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under 16bit mode.\n");
    }

    // Logical blocks 0 .. L + 3 on, the rest off.
    void SelectBlocks() override {
        if (m_flashapi_p == nullptr || m_dwPartitionNum == 0) return;
        const uint64_t on = uint64_t{m_dwPartitionLength[1]} + kBootData;
        for (uint64_t k = 0; k < m_dev_blocks; ++k) m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(k), k < on ? 1 : 0);
        m_flashapi_p->SectorSelectApply();
    }

    uint32_t Allowance(uint32_t index) const override { return m_dwPartitionMaxBad[index]; }
    // The file-system partition's data follows the boot partition's four blocks.
    uint32_t LogicalStart(uint32_t index) const override { return index == 0 ? 0 : kBootData; }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_PhoenixSkipType, "Mixed style Multiple Partition", 0xcb, "..\\BBMgr_PhoenixSkipType");
