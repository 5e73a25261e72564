// BBMgr_Skip_SG_BBT_MPF_V2: the SG table pair in its BCH-18 form over up to 16
// partitions (schemes/skiptables/SgMpfScheme.h), written to pages 0 .. 3 of each table block (2 and 3 repeat 0 and 1).
// The blocks between partitions are out of the job, the partitions' own blocks keep the
// host's selection. Existing tables are read back at every scan; the engine's mark is at
// spare byte 0, as byte 48 of a table page is BCH parity.
#include "schemes/skiptables/SgMpfScheme.h"

namespace {

constexpr pskip::PartitionSkipRow kParts = {
    {"QMP", nullptr, 16, pskip::Unit::Blocks, true, pskip::kUnused, pskip::kUnused, 0, true},
    pskip::Selection::Passes,
    pskip::MarkRule::None,
    0,
    mpf::FailLine::Dut,
    true,
    "BBMgr_Skip_SG_BBT_MPF_V2",
    "BBMgr_Skip_SG_BBT_MPF_V2: dtor\n",
};
constexpr sgbbt::SgTableRow kTables = {sgbbt::Code::Bch18, 64, 4};
constexpr sgbbt::SgMpfRow kRow = {kParts, kTables, 0, true};

using BBMgr_Skip_SG_BBT_MPF_V2 = SgMpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_SG_BBT_MPF_V2, "Skip SG BBT MPF V2", 0x110, "..\\BBMgr_Skip_SG_BBT_MPF_V2");
