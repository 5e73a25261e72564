// "MPF MECC" (0xea): main and mirror bad-block tables on page 0 of logical N-1 and N-2 as
// the i.MX35 layout, table bytes from page offset 0 (+16 from byte 512), but sectors 0
// and 1 protected by the four-byte software Hamming code at 519 and 1047 (the other check
// bytes stay erased); 16-bit devices are swapped before coding. Reprogrammed devices are
// recognised by their main tables in the last four blocks.
#include "codecs/Hamming512_2x12.h"
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

void MeccSector(const uint8_t* sector, uint8_t* check) { ComputeECC_V1(sector, check); }

constexpr bbt::CheckLines kMeccChecks = {
    {"ecc-tbl0Check %X %X %X %X %X %X %X %X %X", "ecc-tbl1Check %X %X %X %X %X %X %X %X %X", nullptr, nullptr},
    {2, 1, 0, 0}};

constexpr bbt::BbtRow kMeccRow = {
    .file = "BBMgr_MPF_MECC",
    .dtorLine = "",
    .texts = {"BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
              "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
              "BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x"},
    .gate = bbt::Gate::BbtEnabled,
    .placement = bbt::Placement::PlusSixteen,
    .blocks = bbt::TableBlocks::TopDown,
    .readBack = bbt::ReadBack::Main,
    .own = bbt::OwnBlock::EnableMainUnlessLevel0,
    .code = &MeccSector,
    .codedSectors = 2,
    .emptyMain = {200, 124, 161, 172, 245, 217, 98, 183, 235},
    .emptyMirror = {200, 43, 139, 198, 48, 154, 235, 155, 53},
    .swap16 = true,
    .swapRule = bbt::Swap16::BeforeCode,
    // A four-byte code cannot match the stored nine Reed-Solomon bytes: no self-test.
    .selfTest = false,
    .debugRaise = false,
    .foundLineLevel = 1,
    .ownOn = "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
    .mappedAlwaysTo = true,
    .pageLine = "PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X",
    .searchNeedsDebug = true,
    .checkLines = &kMeccChecks,
    .addedLineLevel = 1,
};

}  // namespace

using BBMgr_MPF_MECC = BbtRowScheme<kMeccRow>;
BB_REGISTER_SCHEME(BBMgr_MPF_MECC, "MPF MECC", 0xea, "..\\BBMgr_MPF_MECC");
