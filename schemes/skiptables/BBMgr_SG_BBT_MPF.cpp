// BBMgr_SG_BBT_MPF: the SG table pair with Hamming-coded pages over up to 16 partitions
// (schemes/skiptables/SgMpfScheme.h). Only the partitions' data blocks and the two table
// blocks are in the job.
#include "schemes/skiptables/SgMpfScheme.h"

namespace {

constexpr pskip::PartitionSkipRow kSgMpfParts = {
    {"QMP", nullptr, 16, pskip::Unit::Blocks, true, pskip::kUnused, pskip::kUnused, 0, true},
    pskip::Selection::AllOffThenData,
    pskip::MarkRule::None,
    0,
    mpf::FailLine::Dut,
    true,
    "BBMgr_SG_BBT_MPF",
    "BBMgr_SG_BBT_MPF: dtor\n",
};
constexpr sgbbt::SgMpfRow kSgMpfRow = {kSgMpfParts, sgbbt::kHammingRow, 48, false};

using BBMgr_SG_BBT_MPF = SgMpfRowScheme<kSgMpfRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SG_BBT_MPF, "Skip_SG_BBT_MPF", 0xf4, "..\\BBMgr_SG_BBT_MPF");
