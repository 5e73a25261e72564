// BBMgr_Skip_SG_BBT_MPF_V2_2PBBT: the SG table pair in its BCH-18 form over up to 16
// partitions (schemes/skiptables/SgMpfScheme.h), written to pages 0 and 1 of each table block (page 2 on from the image).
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
    "BBMgr_Skip_SG_BBT_MPF_V2_2PBBT",
    "BBMgr_Skip_SG_BBT_MPF_V2_2PBBT: dtor\n",
};
constexpr sgbbt::SgTableRow kTables = {sgbbt::Code::Bch18, 64, 2};
constexpr sgbbt::SgMpfRow kRow = {kParts, kTables, 0, true};

using BBMgr_Skip_SG_BBT_MPF_V2_2PBBT = SgMpfRowScheme<kRow>;

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_SG_BBT_MPF_V2_2PBBT, "Skip SG BBT MPF V2 2PBBT", 0x12f, "..\\BBMgr_Skip_SG_BBT_MPF_V2_2PBBT");
