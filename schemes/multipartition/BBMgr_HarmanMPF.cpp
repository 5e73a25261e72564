// BBMgr_HarmanMPF: the Qualcomm 16-partition layout from "QMP Partition <n> ..." settings,
// whatever the main-area size, with the settings' mark codes in a fixed 64-entry table and
// the shortage line "Not enough blocks in partition %d on DUT%d \n".
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                             mpf::FailLine::Dut, mpf::MarkTable::Fixed64, 0, false, mpf::MarkWhen::Always,
                             "BBMgr_HarmanMPF", "BBMgr_HarmanMPF: dtor\n"};

using BBMgr_HarmanMPF = MpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_HarmanMPF, "Harman Multiple Partition style", 0xbe, "..\\BBMgr_HarmanMPF");
