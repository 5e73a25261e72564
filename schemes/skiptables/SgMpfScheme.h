#pragma once
// The SG table layouts with partitions: up to 16 partitions in blocks ("QMP Partition %d
// Start/End/Length/Attribute", all required, Start 0xFFFFFFFF for one not in use), each
// laid onto its own good blocks (the partition-skip core), with the SG table pair of
// schemes/skiptables/SgTableCore.h in the two highest good blocks. The row names the
// block selection, the table form and whether existing tables are read back.
//
//   constexpr sgbbt::SgMpfRow kRow = {...};
//   using BBMgr_X = SgMpfRowScheme<kRow>;
#include <cstdint>

#include "schemes/skiptables/PartitionSkip.h"
#include "schemes/skiptables/SgTableCore.h"

namespace sgbbt {

struct SgMpfRow {
    const pskip::PartitionSkipRow& parts;
    const SgTableRow& tables;
    uint32_t markOffset;  // bad-block mark offset handed to the engine
    // The tables are read back at every scan (table style) and the used partitions must
    // be 1 .. N without one unused between them ("Partition Start Address is invalid
    // value." otherwise), as the gap selection assumes.
    bool readBack;
};

}  // namespace sgbbt

class SgMpfScheme : public PartitionSkip {
public:
    SgMpfScheme(BB_SCHEME_CTOR_PARAMS, const sgbbt::SgMpfRow& row);
    ~SgMpfScheme() override;

    int Initialize() override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;

    BB_QUERY_STYLE_E BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override;
    int BB_TableQueryPage(int idx, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    bool BB_GetBadBlockInfo(unsigned char* table) override;

protected:
    void BaseInitialized() override { m_refused = false; }
    // Reads the attributes (kept, not used) and checks the partition order.
    void PartitionsRead() override;
    void SelectBlocks() override;

private:
    // Logical block k is among a used partition's data blocks and inside the image.
    bool IsDataBlock(uint32_t k) const;

    const sgbbt::SgMpfRow& m_sg;
    sgbbt::SgTables m_tables;
    uint32_t m_dwPartitionAttribute[16] = {};
    bool m_refused = false;
    bool m_ready = false;
};

template <const sgbbt::SgMpfRow& R>
class SgMpfRowScheme : public SgMpfScheme {
public:
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params) {
        return PlaceScheme<SgMpfRowScheme>(params, 0);
    }
    explicit SgMpfRowScheme(BB_SCHEME_CTOR_PARAMS) : SgMpfScheme(BB_SCHEME_CTOR_ARGS, R) {}
};
