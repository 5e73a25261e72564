// BBMgr_Skip_MPF_OMAP: the Qualcomm 16-partition layout whose mark table length follows the
// main-area size (16, 64 or 224 entries); other sizes get no table.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
                             mpf::MarkTable::Omap, 0, false, mpf::MarkWhen::Always, "BBMgr_Skip_MPF_OMAP",
                             "BBMgr_Skip_MPF_OMAP: dtor\n"};

using BBMgr_Skip_MPF_OMAP = MpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MPF_OMAP, "Qualcomm Multiple Partition style", 0xd9, "..\\BBMgr_Skip_MPF_OMAP");
