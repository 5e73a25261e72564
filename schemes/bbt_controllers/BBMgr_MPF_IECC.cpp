// "MPF IECC" (0x101): the sixteen partitions of the table core, every one a data
// partition mapped past the socket's bad blocks, and no tables; logical blocks from
// "Internal ECC Starting Block #" on are programmed with the device's internal ECC on
// every socket. Table style without table pages: no table is ever found, so the engine
// fails or scans the factory marks as "bad block detection" says.
#include "schemes/bbt_controllers/BbtCore.h"

namespace {

constexpr bbt::BbtRow kIeccRow = {
    .file = "BBMgr_MPF_IECC",
    .dtorLine = "",
    .texts = {"BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", nullptr, nullptr},
    .gate = bbt::Gate::IntEccStart,
    .placement = bbt::Placement::Gapped,
    .blocks = bbt::TableBlocks::TopDown,
    .readBack = bbt::ReadBack::Refused,
    .own = bbt::OwnBlock::ByDebugLevel,
    .selfTest = false,
    .debugRaise = false,
    .preProgBlocks = 0,
    .mappedAlwaysTo = true,
};

}  // namespace

class BBMgr_MPF_IECC : public BbtScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MPF_IECC>(params, 0); }
    explicit BBMgr_MPF_IECC(BB_SCHEME_CTOR_PARAMS) : BbtScheme(BB_SCHEME_CTOR_ARGS, kIeccRow) {}

    // The word the gate reads holds the first logical block with internal ECC.
    int QueryExpOnChipECCState(uint32_t blk) override { return blk < m_dwBbtEnabled ? 0 : 0x0F; }
    int BB_TableGetNumPages() override { return 0; }
};

BB_REGISTER_SCHEME(BBMgr_MPF_IECC, "MPF IECC", 0x101, "..\\BBMgr_MPF_IECC");
