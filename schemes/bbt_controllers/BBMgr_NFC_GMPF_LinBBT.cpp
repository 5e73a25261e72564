// "Multi-Partition w NFC an BBT" (0xa0): partitions mapped past each socket's bad blocks;
// page 0 of every programmed block from the last partition's Start carries the socket's
// bad-block table (main pattern only, table bytes from page offset 0) with the
// controller's Reed-Solomon check bytes over the first sector. No mirror, no read-back:
// bad blocks come from the mark scan (marks at spare bytes 0 and 53).
#include "codecs/Rs9Nfc.h"
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

constexpr bbt::BbtRow kLinRow = {
    .file = "BBMgr_NFC_GMPF_LinBBT",
    .dtorLine = "BBMgr_NFC_GMPF_LinBBT: dtor\n",
    .texts = {nullptr, nullptr, nullptr},
    .gate = bbt::Gate::Always,
    .placement = bbt::Placement::Linear,
    .blocks = bbt::TableBlocks::FromLastStart,
    .readBack = bbt::ReadBack::None,
    .own = bbt::OwnBlock::ByDebugLevel,
    .code = &RS9_NFC,
    .codedSectors = 1,
    .swap16 = true,
    .swapRule = bbt::Swap16::PatternOnly,
    .checks = bbt::Checks::Bounds,
    .mark = bbt::MarkRule::BothEnds,
    .mirror = false,
    .selfTest = false,
    .quiet = true,
    .zeroBadBlocks = true,
    .widthText = "device data width specified niether 16 nor 8!?",
    .preProgBlocks = 0,
};

}  // namespace

using BBMgr_NFC_GMPF_LinBBT = BbtRowScheme<kLinRow>;
BB_REGISTER_SCHEME(BBMgr_NFC_GMPF_LinBBT, "Multi-Partition w NFC an BBT", 0xa0, "..\\BBMgr_NFC_GMPF_LinBBT");
