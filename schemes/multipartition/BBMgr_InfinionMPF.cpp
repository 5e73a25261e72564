// BBMgr_InfinionMPF: the Qualcomm 16-partition layout from "IMP Partition <n> ..." settings,
// with a fixed 55-entry mark table given to the engine on large pages only.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"IMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Dut,
                             mpf::MarkTable::Infinion55, 0, false, mpf::MarkWhen::LargePages,
                             "BBMgr_InfinionMPF", "BBMgr_InfinionMPF: dtor\n"};

using BBMgr_InfinionMPF = MpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_InfinionMPF, "Infinion Multiple Partitions style", 0x88, "..\\BBMgr_InfinionMPF");
