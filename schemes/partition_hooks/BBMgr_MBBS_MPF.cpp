// "Multi bad block scheme multi partition style" (0xf3): the MBBS partitions with fixed
// blocks (partitions 0 .. BBS0), aligned block pairs (BBS0 + 1 .. BBS1, a pair dropped
// when either block is bad) and skipped bad blocks (the rest); the mark table has one
// entry per spare byte.
#include "schemes/partition_hooks/MbbsCore.h"

namespace {

constexpr mbbs::MbbsRow kMbbsRow = {
    {"ALG_MBBS", 0, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
     mpf::MarkTable::PerSpareByte, mpf::kPagesNo8192, false, mpf::MarkWhen::Always, "BBMgr_MBBS_MPF",
     "BBMgr_MBBS_MPF: dtor\n"},
    {1, true, true, false},
    {2, false, false, false},
    true,
};

}  // namespace

using BBMgr_MBBS_MPF = MbbsRowScheme<kMbbsRow>;
BB_REGISTER_SCHEME(BBMgr_MBBS_MPF, "Multi bad block scheme multi partition style", 0xf3, "..\\BBMgr_MBBS_MPF");
