// "Skip with Partition style": up to 28 partitions given in pages; each partition's data
// skips its own bad blocks; spare blocks and blocks outside the partitions are switched
// off; the settings' 64-entry mark table.
#include "schemes/skiptables/PartitionSkip.h"

namespace {
constexpr pskip::PartitionSkipRow kSkipMpfRow = {
    {"SMP", "SMP Partition Number", 28, pskip::Unit::Pages, true},
    pskip::Selection::GapsThenOutside,
    pskip::MarkRule::Settings,
    64,
    mpf::FailLine::Dut,
    true,
    "BBMgr_SkipMPF",
    "BBMgr_SkipMPF: dtor\n",
};
}  // namespace

using BBMgr_SkipMPF = PartitionSkipRowScheme<kSkipMpfRow>;
BB_REGISTER_SCHEME(BBMgr_SkipMPF, "Skip with Partition style", 0x42, "..\\BBMgr_SkipMPF");
