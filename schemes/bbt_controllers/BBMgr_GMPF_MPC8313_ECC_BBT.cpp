// "Generic MPF NFC BBT ECC" (0x123): MPC8313 NAND controllers on 512 + 16-byte pages.
// Main "Bbt0" and mirror "1tbB" tables on page 0 of the last two logical blocks, 2 bits
// per block from byte 0, the pattern at spare byte 11 with the version after it, and the
// controller's inverted 3-byte Hamming code of the 512 main bytes at spare byte 6.
// Tables are never read back: devices are always scanned by their marks.
#include "codecs/Hamming512_3B_XIL.h"
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

constexpr bbt::BbtRow kRow = {
    .file = "BBMgr_GMPF_MPC8313_ECC_BBT",
    .dtorLine = "BBMgr_GMPF_MPC8313_ECC_BBT: dtor\n",
    .texts = {"BBMgr_GMPF_MPC8313_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
              "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", nullptr},
    .gate = bbt::Gate::BbtEnabled,
    .placement = bbt::Placement::Linear,
    .blocks = bbt::TableBlocks::TopDown,
    .readBack = bbt::ReadBack::Refused,
    .own = bbt::OwnBlock::ByDebugLevel,
    .layout = bbt::Layout::Spare,
    .sigAt = 523,
    .unitAt = 518,
    .unitCode = &Compute512_MPC8313,
    .swapBeforeCode = true,
    .onlyMain = 512,
    .onlySpare = 16,
    .debugRaise = false,
    .preProgBlocks = 0,
    .pageLine = "PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X",
};

}  // namespace

using BBMgr_GMPF_MPC8313_ECC_BBT = BbtRowScheme<kRow>;
BB_REGISTER_SCHEME(BBMgr_GMPF_MPC8313_ECC_BBT, "Generic MPF NFC BBT ECC", 0x123, "..\\BBMgr_GMPF_MPC8313_ECC_BBT");
