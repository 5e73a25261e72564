// "Generic MPF IMX27 BBT" (0x10e): i.MX27-class NAND flash controllers with the 24-bit
// Hamming sector code. The top four blocks stay outside every partition; main "Bbt0" and
// mirror "1tbB" go onto the two highest good ones, page 0 built from nothing (2 bits per
// block from byte 0, the pattern at a quarter of the main area, the controller's check
// bytes), the blocks' other pages left erased. A reprogrammed device is recognised by a
// main table, or by a mirror while it has none.
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

constexpr bbt::BbtRow kImx27Row = {
    .file = "BBMgr_GMPF_NFC_IMX27_BBT",
    .dtorLine = "BBMgr_GMPF_NFC_IMX27_BBT: dtor\n",
    .texts = {"BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s", "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x",
              nullptr},
    .gate = bbt::Gate::Always,
    .placement = bbt::Placement::Linear,
    .blocks = bbt::TableBlocks::Reserved4,
    .readBack = bbt::ReadBack::MainOrMirror,
    .own = bbt::OwnBlock::ByDebugLevel,
    .pages = bbt::TablePages::MainAndMirrorOnly,
    .layout = bbt::Layout::NfcHamming,
    .debugPreset = 0,
    .debugRaise = false,
    .preProgBlocks = 2,
    .preProgLine = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
    .searchingHasBlock = false,
    .foundLineLevel = 2,
    .ownOff = "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
    .ownOn = "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
    .printsNeedDebug = true,
    .printsMapped = false,
};

}  // namespace

using BBMgr_GMPF_NFC_IMX27_BBT = BbtRowScheme<kImx27Row>;
BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX27_BBT, "Generic MPF IMX27 BBT", 0x10e, "..\\BBMgr_GMPF_NFC_IMX27_BBT");
