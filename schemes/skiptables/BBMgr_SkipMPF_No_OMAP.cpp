// "Skip with Partition style" without the boot copy: up to 16 partitions in pages, only
// the spare blocks at each partition's end switched off (the blocks outside the
// partitions keep the user's selection and have no block), no mark table.
#include "schemes/skiptables/PartitionSkip.h"

namespace {
constexpr pskip::PartitionSkipRow kNoOmapRow = {
    {"SMP", "SMP Partition Number", 16, pskip::Unit::Pages, true},
    pskip::Selection::GapsOnly,
    pskip::MarkRule::None,
    0,
    mpf::FailLine::Dut,
    true,
    "BBMgr_SkipMPF_No_OMAP",
    "BBMgr_SkipMPF_No_OMAP: dtor\n",
};
}  // namespace

using BBMgr_SkipMPF_No_OMAP = PartitionSkipRowScheme<kNoOmapRow>;
BB_REGISTER_SCHEME(BBMgr_SkipMPF_No_OMAP, "Skip with Partition style", 0x95, "..\\BBMgr_SkipMPF_No_OMAP");
