// "Skip with Partition style" with the OMAP boot copy: the 16-partition layout without
// the mark table and without switching off the blocks outside the partitions, where
// every block of partition 1 but one spare carries a copy of the image's first block.
#include "schemes/skiptables/PartitionSkip.h"

namespace {

constexpr pskip::PartitionSkipRow kOmapRow = {
    {"SMP", "SMP Partition Number", 16, pskip::Unit::Pages, true},
    pskip::Selection::GapsOnly,
    pskip::MarkRule::None,
    0,
    mpf::FailLine::Dut,
    true,
    "BBMgr_SkipMPF_OMAP",
    "BBMgr_SkipMPF_OMAP: dtor\n",
};

class BBMgr_SkipMPF_OMAP : public PartitionSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_SkipMPF_OMAP>(params, 0); }
    explicit BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_PARAMS)
        : PartitionSkip(BB_SCHEME_CTOR_ARGS, kOmapRow),
          m_dwMainBytes(m_page_size * m_dev_word_size),
          m_dwSpareBytes(m_spare_sz * m_dev_word_size),
          m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes) {}

    int Initialize() override {
        m_bootReady = false;
        const int rc = PartitionSkip::Initialize();
        if (!IsPartitionUsed(0)) return rc;
        // The image's first block, all pages with their spare bytes, into the workspace.
        const uint64_t need = uint64_t{m_dwPageBytes} * m_pages_per_block;
        void* area = nullptr;
        const uint32_t room = m_flashapi_p != nullptr ? m_flashapi_p->WorkspaceGet(&area) : 0;
        m_pBootBlockBuf = static_cast<unsigned char*>(area);
        if (m_pBootBlockBuf == nullptr || room < need) {
            Report(ERR_WORKSPACE, __LINE__, "Work Space not large enough, check Database !!!");
            return rc;
        }
        ImagePageInfo into;
        into.beg_data_p = m_pBootBlockBuf;
        if (m_flashapi_p->ImageBufGet(0, &into, static_cast<uint32_t>(need)) < need) {
            Report(ERR_OUT_OF_BLOCKS, __LINE__, nullptr);
            return rc;
        }
        m_bootReady = true;
        return rc;
    }

    // Logical blocks up to partition 1's End get page p of the image's first block.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (!m_bootReady || data == nullptr || blk > m_dwPartitionEnd[0] || page >= m_pages_per_block) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, win);
            return;
        }
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pBootBlockBuf + size_t{page} * m_page_sz_bytes;
    }

    unsigned char* m_pBootBlockBuf = nullptr;  // the host's workspace
    uint32_t m_dwMainBytes;
    uint32_t m_dwSpareBytes;
    uint32_t m_dwPageBytes;

protected:
    void PartitionsRead() override {
        // The copy and the page data read partition 1.
        if (m_dwPartitionNum == 0) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Unexpected setting for SMP Partition Number");
            return;
        }
        // Partition 1 keeps exactly one spare block; its gap is handled here.
        m_dwPartitionLength[0] = m_dwPartitionSize[0] - 1;
        m_dwPartitionGap[0] = 1;
        m_firstGapPartition = 1;
    }

    // Partition 1's blocks but its End on, its End off; then the other gaps.
    void SelectBlocks() override {
        if (m_flashapi_p != nullptr && IsPartitionUsed(0)) {
            for (uint32_t b = m_dwPartitionStart[0]; b < m_dwPartitionEnd[0]; ++b) m_flashapi_p->SectorSelectSet(1, b, 1);
            m_flashapi_p->SectorSelectSet(1, m_dwPartitionEnd[0], 0);
        }
        PartitionSkip::SelectBlocks();
    }

private:
    bool m_bootReady = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SkipMPF_OMAP, "Skip with Partition style", 0x78, "..\\BBMgr_SkipMPF_OMAP");
