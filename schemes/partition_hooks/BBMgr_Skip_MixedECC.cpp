// BBMgr_Skip_MixedECC: the Qualcomm 16-partition layout whose blocks from the start of
// partition 2 on are expected to carry the device's on-chip ECC; the blocks below it are
// not. No special mark table: the engine reads the factory marks in its default way.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr int kAllSockets = 0x0F;

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                              mpf::FailLine::Skt, mpf::MarkTable::None, 0, false, mpf::MarkWhen::Always,
                              "BBMgr_Skip_MixedECC", "BBMgr_Skip_MixedECC: dtor\n"};

class BBMgr_Skip_MixedECC : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_MixedECC>(params, 0); }
    explicit BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

    // By logical block alone: an unused partition 2 (Start all ones) lies above every
    // block, so then no block expects on-chip ECC.
    int QueryExpOnChipECCState(uint32_t blk) override { return blk < m_dwPartitionStart[1] ? 0 : kAllSockets; }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MixedECC, "Skip with mixed ECC", 0x103, "..\\BBMgr_Skip_MixedECC");
