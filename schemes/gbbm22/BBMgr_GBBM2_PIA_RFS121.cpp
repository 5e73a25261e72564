// Samsung GBBM v2.2 for partition-information files: the v2.2 layout without the EPIA
// page and second UPCB header, partitions from the settings until the first incomplete
// one, one-sector maps, a locked header naming its own block and the four-byte code in
// the spare of the large control pages, copied with each sector while composing.
#include <iterator>

#include "schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"
#include "schemes/gbbm22/PartitionLayout.h"

using namespace gbbm;

namespace {

constexpr const char* kFile = "BBMgr_GBBM2_PIA_RFS121";


// 1024- and 2048-word pages. Special k: 0, 1 the first two RBA blocks, 2 the first UPCB,
// 4 the first LPCB; the second UPCB and LPCB are erased.
constexpr PageRule kLarge[] = {
    Gang(0), Gang(1),
    Parts(2, 0, S(kUnlockedHeader), S(kUnlockedHeader), kFF, kFF),
    Parts(2, 1, S(kUnlockedMap), S(kUnlockedMap), Header(kUnlockedMap), Header(kUnlockedMap)),
    Parts(4, 0, S(kLockedHeader), S(kLockedHeader), S(kPartitionPage), S(kPartitionPage)),
    Parts(4, 1, S(kLockedMap), S(kLockedMap), Header(kLockedMap), Header(kLockedMap)),
};
constexpr PageTable kTables[] = {
    {2048, 0, kLarge, std::size(kLarge)},
    {1024, 0, kLarge, std::size(kLarge)},
    {512, 8, gbbm22::kPages512x8, std::size(gbbm22::kPages512x8)},
    {512, 16, gbbm22::kPages512x16, std::size(gbbm22::kPages512x16)},
};

constexpr GbbmRow kRow = {
    kFile,
    4,
    2,
    {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {true, 0}, {true, 1}},
    5,
    // kind 0 names the second UPCB, kind 2 the first LPCB (its own block)
    {3, -1, 4, -1, -1, -1, -1},
    MapForm::OneSector,
    true,
    Storage::Heap,
    {},
    kTables,
    std::size(kTables),
    0,
    LargeCode::Hamming4B,
};

}  // namespace

class BBMgr_GBBM2_PIA_RFS121 : public GbbmPartitionLayout {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_GBBM2_PIA_RFS121>(params, 0);
    }
    explicit BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS) : GbbmPartitionLayout(kRow, "XSRPARTI", 0xFF, BB_SCHEME_CTOR_ARGS) {
        zt_printf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
    }
    ~BBMgr_GBBM2_PIA_RFS121() override { zt_printf("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }

    // The control blocks count as blocks to read.
    uint32_t NumBlocksReadGet() override { return NumLogBlks() + Specials(); }

protected:
    bool ReadOwnSettings(Stage stage) override {
        if (stage == Stage::First) PartitionsRead();
        return true;
    }
};

BB_REGISTER_SCHEME(BBMgr_GBBM2_PIA_RFS121, "Samsung GBBM2.2 For PIA File", 0x4d, "..\\BBMgr_GBBM2_PIA_RFS121");
