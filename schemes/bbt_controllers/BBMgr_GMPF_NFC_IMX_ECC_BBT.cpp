// "Generic MPF NFC_IMX_ECC & BBT" (0xad): i.MX NAND flash controllers with the 24-bit
// Hamming sector code. One table, the main "Bbt0" in page 0 of the last logical block,
// built on the image's own table page: its first sector is rewritten with the socket's
// bad blocks (2 bits per block from byte 0), the pattern at a quarter of the main area
// and the controller's check bytes; the rest of the page stays the image's. Tables are
// always on; reprogrammed devices are recognised by their main tables.
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

constexpr bbt::BbtRow kImxEccRow = {
    .file = "BBMgr_GMPF_NFC_IMX_ECC_BBT",
    .dtorLine = "BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n",
    .texts = {"BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x",
              nullptr},
    .gate = bbt::Gate::Always,
    .placement = bbt::Placement::Linear,
    .blocks = bbt::TableBlocks::TopDown,
    .readBack = bbt::ReadBack::Main,
    .own = bbt::OwnBlock::ByDebugLevel,
    .select = bbt::TableSelect::FromStartAndMain,
    .pages = bbt::TablePages::MainOnImage,
    .layout = bbt::Layout::NfcHamming,
    .debugPreset = 0,
    .debugRaise = false,
    .preProgLine = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
    .searchingHasBlock = false,
    .foundLineLevel = 2,
    .ownOff = "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
    .ownOn = "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
    .printsNeedDebug = true,
    .mappedAlwaysTo = true,
};

}  // namespace

using BBMgr_GMPF_NFC_IMX_ECC_BBT = BbtRowScheme<kImxEccRow>;
BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX_ECC_BBT, "Generic MPF NFC_IMX_ECC & BBT", 0xad, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT");
