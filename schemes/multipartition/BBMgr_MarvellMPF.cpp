// MarvellMPF: the Qualcomm 16-partition layout from "MMP Partition <n> ..." settings, with a
// fixed 225-entry mark table.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"MMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
                             mpf::MarkTable::Marvell225, 0, false, mpf::MarkWhen::Always, "BBMgr_MarvellMPF",
                             "MarvellMPF: dtor\n"};

using MarvellMPF = MpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(MarvellMPF, "Marvell Multiple Partition style", 0x11b, "..\\BBMgr_MarvellMPF");
