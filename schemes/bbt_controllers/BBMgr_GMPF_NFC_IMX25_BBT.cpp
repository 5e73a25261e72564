// "Generic MPF NFC IMX25 BBT" (0xfc): i.MX25-style NAND flash controllers. Tables always
// on; main and mirror on page 0 of logical N-1 and N-2, which with N-3 and N-4 walk down
// onto the good blocks from the top; table bytes from page offset 0 (+16 from byte 512),
// Reed-Solomon check bytes on the sectors that hold them, the rest of both blocks erased.
// Reprogrammed devices are recognised by their main tables in the last four blocks.
#include "codecs/Rs9Nfc.h"
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

void Imx25Sector(const uint8_t* sector, uint8_t* check) { ComputeNFC_ECC_IMX25(sector, check, 0); }

constexpr bbt::BbtRow kImx25Row = {
    .file = "BBMgr_GMPF_NFC_IMX25_BBT",
    .dtorLine = "BBMgr_GMPF_NFC_IMX25_BBT: dtor\n",
    .texts = {nullptr, nullptr, "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x"},
    .gate = bbt::Gate::Always,
    .placement = bbt::Placement::PlusSixteen,
    .blocks = bbt::TableBlocks::WalkFour,
    .readBack = bbt::ReadBack::Main,
    .own = bbt::OwnBlock::EnableRead,
    .code = &Imx25Sector,
    .codedSectors = 2,
    .emptyMain = {200, 124, 161, 172, 245, 217, 98, 183, 235},
    .emptyMirror = {200, 43, 139, 198, 48, 154, 235, 155, 53},
    .swap16 = true,
    .swapRule = bbt::Swap16::BeforeCode,
    .mark = bbt::MarkRule::MarkerOffset,
    .sectorsByTable = true,
    .restErased = true,
    .quiet = true,
    .lengthText = "Partition length exceeds part size.",
    .tooManyText = "Too many bad (%d) blocks in part %d on DUT%d",
    .widthText = "device data width specified niether 16 nor 8!?",
    .shortage = mpf::FailLine::DutPart,
    .preProgBlocks = 0,
};

}  // namespace

using BBMgr_GMPF_NFC_IMX25_BBT = BbtRowScheme<kImx25Row>;
BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX25_BBT, "Generic MPF NFC IMX25 BBT", 0xfc, "..\\BBMgr_GMPF_NFC_IMX25_BBT");
