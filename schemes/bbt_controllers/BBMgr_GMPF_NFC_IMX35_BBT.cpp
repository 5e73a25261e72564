// "Generic MPF NFC BBT ECC" (0xdc): i.MX35-style NAND flash controllers. Main and mirror
// bad-block tables on page 0 of the last two logical blocks, every 528-byte sector of the
// page carrying the controller's Reed-Solomon check bytes; reprogrammed devices are
// recognised by their main tables in the last four blocks.
#include "codecs/Rs9Nfc.h"
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

constexpr bbt::BbtRow kImx35Row = {
    "BBMgr_GMPF_NFC_IMX35_BBT",
    "BBMgr_GMPF_NFC_IMX35_BBT: dtor\n",
    {"BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
     "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
     "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x"},
    bbt::Gate::BbtEnabled,
    bbt::Placement::Gapped,
    bbt::TableBlocks::TopDown,
    bbt::ReadBack::Main,
    bbt::OwnBlock::ByDebugLevel,
    &RS9_NFC,
    4,
    {200, 124, 161, 172, 245, 217, 98, 183, 235},
    {200, 43, 139, 198, 48, 154, 235, 155, 53},
    true,
};

}  // namespace

using BBMgr_GMPF_NFC_IMX35_BBT = BbtRowScheme<kImx35Row>;
BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX35_BBT, "Generic MPF NFC BBT ECC", 0xdc, "..\\BBMgr_GMPF_NFC_IMX35_BBT");
