#include <cstdint>
#include <iterator>

#include "schemes/gbbm2/BBMgr_GBBM2.h"

using namespace gbbm;

namespace {

constexpr const char* kFile = "BBMgr_GBBM2";

// Special k: 0 the first UPCB, 1 the second (erased pages only), 2 the LPCB.

}  // namespace

const PageRule gbbm2::kPages512[5] = {
    Whole(0, 0, 1, Form::Page, kUnlockedHeader),
    Whole(0, 4, kLastPage, Form::Page, kUnlockedMap),
    Whole(2, 0, 1, Form::Page, kLockedHeader),
    Whole(2, 2, 3, Form::Image),
    Whole(2, 4, kLastPage, Form::Page, kLockedMap),
};

namespace {

// Four 512-byte sectors with four 16-byte spare parts, each part from its sector's page.
constexpr PageRule kPages1024x16[] = {
    {0, 0, 0, Form::Composed, -1, {S(kUnlockedHeader), S(kUnlockedHeader), kFF, kFF}, 4, Spare::PartsOfKinds},
    {0, 1, 1, Form::Composed, -1, {S(kUnlockedMap), S(kUnlockedMap), Header(kUnlockedMap), Header(kUnlockedMap)}, 4,
     Spare::PartsOfKinds},
    // The image's page with the locked header over its first two sectors and spare parts.
    {2, 0, 0, Form::Composed, -1, {S(kLockedHeader), S(kLockedHeader), kFF, kFF}, 4, Spare::PartsOfKinds, true},
    {2, 1, 1, Form::Composed, -1, {S(kLockedMap), S(kLockedMap), Header(kLockedMap), Header(kLockedMap)}, 4,
     Spare::PartsOfKinds},
};
constexpr PageTable kTables[] = {
    {512, 0, gbbm2::kPages512, std::size(gbbm2::kPages512)},
    {1024, 16, kPages1024x16, std::size(kPages1024x16)},
};

constexpr GbbmRow kRow = {
    kFile,
    2,
    1,
    {{false, 0}, {false, 1}, {true, 0}},
    5,
    // kind 0 names the second UPCB, kind 2 the LPCB
    {1, -1, 2, -1, -1, -1, -1},
    MapForm::OneSector,
    false,
    Storage::Heap,
    {},
    kTables,
    std::size(kTables),
    2048,
};

}  // namespace

BadBlockMgr* BBMgr_GBBM2::Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_GBBM2>(params, 0); }

BBMgr_GBBM2::BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS) : GbbmCore(kRow, BB_SCHEME_CTOR_ARGS) {}

BBMgr_GBBM2::~BBMgr_GBBM2() { zt_printf("BBMgr_GBBM2: dtor\n"); }

bool BBMgr_GBBM2::ReadOwnSettings(Stage stage) {
    if (stage != Stage::BeforeUnlockedNote) return true;
    // Required, their values unused.
    uint32_t unused = 0;
    if (SFValueGetPrivate("OS: Start block", &unused, __LINE__, kFile) == 0) return false;
    return SFValueGetPrivate("OS: Number of blocks", &unused, __LINE__, kFile) != 0;
}

BB_REGISTER_SCHEME(BBMgr_GBBM2, "Samsung GBBM2", 0x21, "..\\BBMgr_GBBM2");
