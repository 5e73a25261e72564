// BBMgr_Marvell: the Qualcomm 16-partition layout with a fixed 7-entry mark table; blocks
// above a used last partition keep their selection, and the selection is applied once.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::GapNoTailNoApply, mpf::Shortage::Always, mpf::WalkBound::None,
                             mpf::FailLine::Dut, mpf::MarkTable::Fixed9, 0, false, mpf::MarkWhen::Always,
                             "BBMgr_Marvell", "BBMgr_Marvell: dtor\n"};

using BBMgr_Marvell = MpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Marvell, "Marvell File System", 0x69, "..\\BBMgr_Marvell");
