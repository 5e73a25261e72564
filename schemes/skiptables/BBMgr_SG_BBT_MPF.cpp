// BBMgr_SG_BBT_MPF: up to 16 partitions in blocks ("QMP Partition %d Start/End/Length/
// Attribute", all required, Start 0xFFFFFFFF for one not in use), each laid onto its own
// good blocks, with the SG table pair of schemes/skiptables/SgTableCore.h in the two
// highest good blocks. Only the partitions' data blocks and the two table blocks are in
// the job.
#include <cstdio>

#include "schemes/skiptables/PartitionSkip.h"
#include "schemes/skiptables/SgTableCore.h"

namespace {

constexpr pskip::PartitionSkipRow kSgMpfRow = {
    {"QMP", nullptr, 16, pskip::Unit::Blocks, true, pskip::kUnused, pskip::kUnused, 0, true},
    pskip::Selection::AllOffThenData,
    pskip::MarkRule::None,
    0,
    mpf::FailLine::Dut,
    true,
    "BBMgr_SG_BBT_MPF",
    "BBMgr_SG_BBT_MPF: dtor\n",
};

class BBMgr_SG_BBT_MPF : public PartitionSkip {
public:
    static constexpr uint32_t kMarkOffset = 48;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_SG_BBT_MPF>(params, 0); }
    explicit BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_PARAMS) : PartitionSkip(BB_SCHEME_CTOR_ARGS, kSgMpfRow) {
        m_bbmark_offset = kMarkOffset;
    }

    int Initialize() override {
        m_ready = false;
        const int rc = PartitionSkip::Initialize();
        if (m_refused || m_dwPartitionNum == 0) return rc;
        m_ready = m_tables.Setup(*this, kSgMpfRow.file);
        return rc;
    }

    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_tables.Clear(*this);
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        if (!m_ready) return false;
        bool goOn = MapBlocks();
        m_tables.Build(*this, m_dwBlockMap);
        goOn = m_tables.CheckData(*this, m_dwBlockMap, [&](uint32_t k) { return IsDataBlock(k); }) && goOn;
        return !goOn;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (m_tables.Hand(*this, blk, page, mode, data)) return;
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }

protected:
    // "Hardware ECC" first, as the table pages need it; a refusal ends the set-up.
    void BaseInitialized() override { m_refused = false; }
    // The attributes are read and kept; this layout does not use them.
    void PartitionsRead() override {
        for (uint32_t i = 0; i < m_dwPartitionNum && !m_refused; ++i) {
            char name[64];
            PartitionSettingName(name, sizeof name, i, "Attribute");
            m_dwPartitionAttribute[i] = 0;
            if (SFValueGetPrivate(name, &m_dwPartitionAttribute[i], __LINE__, kSgMpfRow.file) == 0) m_refused = true;
        }
    }
    void SelectBlocks() override {
        if (!m_refused) PartitionSkip::SelectBlocks();
    }

private:
    // Logical block k is among a used partition's data blocks and inside the image.
    bool IsDataBlock(uint32_t k) const {
        if (k >= m_img_blocks) return false;
        for (uint32_t i = 0; i < m_dwPartitionNum; ++i)
            if (IsPartitionUsed(i) && k >= m_dwPartitionStart[i] && k - m_dwPartitionStart[i] < m_dwPartitionLength[i])
                return true;
        return false;
    }

    sgbbt::SgTables m_tables;
    uint32_t m_dwPartitionAttribute[16] = {};
    bool m_refused = false;
    bool m_ready = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SG_BBT_MPF, "Skip_SG_BBT_MPF", 0xf4, "..\\BBMgr_SG_BBT_MPF");
