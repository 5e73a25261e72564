// BBMgr_Visteon: the Qualcomm layout over 256 partitions ("QMP Partition 1 Start" ..
// "QMP Partition 256 Length", all 768 required), one SectorSelectApply per partition; the
// mark table covers 512-, 2048- and 4096-byte main areas.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                             mpf::FailLine::Skt, mpf::MarkTable::PerSpareByte, mpf::kPagesNo8192, false,
                             mpf::MarkWhen::Always, "BBMgr_Visteon", "BBMgr_Visteon: dtor\n"};

using BBMgr_Visteon = MpfRowScheme<kRow, 256>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Visteon, "BBM_Visteon", 0x109, "..\\BBMgr_Visteon");
