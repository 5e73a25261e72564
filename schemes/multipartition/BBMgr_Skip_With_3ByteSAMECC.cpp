// BBMgr_Skip_With_3ByteSAMECC: the Qualcomm 16-partition layout; its mark table exists for
// 512-, 2048- and 4096-byte main areas only. It writes no codes of its own.
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
                             mpf::MarkTable::PerSpareByte, mpf::kPagesNo8192, false, mpf::MarkWhen::Always,
                             "BBMgr_Skip_With_3ByteSAMECC", "BBMgr_Skip_With_3ByteSAMECC: dtor\n"};

using BBMgr_Skip_With_3ByteSAMECC = MpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_With_3ByteSAMECC, "Skip With 3ByteSAMECC", 0x127, "..\\BBMgr_Skip_With_3ByteSAMECC");
