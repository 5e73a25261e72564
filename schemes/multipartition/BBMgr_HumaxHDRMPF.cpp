// BBMgr_HumaxHDRMPF: the Qualcomm 16-partition layout whose mark table covers 512-, 2048-
// and 4096-byte main areas; other sizes get no table and no report.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                             mpf::FailLine::Skt, mpf::MarkTable::PerSpareByte, mpf::kPagesNo8192, false,
                             mpf::MarkWhen::Always, "BBMgr_HumaxHDRMPF", "BBMgr_HumaxHDRMPF: dtor\n"};

using BBMgr_HumaxHDRMPF = MpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_HumaxHDRMPF, "Humax Multiple Partition style", 0x9a, "..\\BBMgr_HumaxHDRMPF");
