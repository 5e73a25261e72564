// Samsung GBBM2 for XSR: the GBBM2 layout with a "PARTI" partition page from the
// partition settings (in the LPCB), on 512-word pages of 8 and 16 bits and on 16-bit
// 1024-word pages, whose sectors carry the 16-bit-word code in their spare parts.
#include <cstring>
#include <iterator>

#include "codecs/HammingFormatters.h"
#include "schemes/gbbm22/PartitionLayout.h"

using namespace gbbm;

namespace {

constexpr const char* kFile = "BBMgr_Samsung_GBBM2_XSR";


// Special k: 0 UPCB 1, 1 UPCB 2 (erased), 2 the LPCB.
constexpr PageRule kPages512x8[] = {
    Whole(0, 0, 1, Form::Page, kUnlockedHeader), Whole(0, 4, kLastPage, Form::Page, kUnlockedMap),
    Whole(2, 0, 1, Form::Page, kLockedHeader),   Whole(2, 2, 3, Form::Page, kPartitionPage),
    Whole(2, 4, kLastPage, Form::Page, kLockedMap),
};
constexpr PageRule kPages512x16[] = {
    Doubled(0, 0, 0, kUnlockedHeader), Doubled(0, 2, 3, kUnlockedMap), Whole(0, 4, kLastPage, Form::ErasedGang),
    Doubled(2, 0, 0, kLockedHeader),   Doubled(2, 1, 1, kPartitionPage), Doubled(2, 2, 3, kLockedMap),
    Whole(2, 4, kLastPage, Form::ErasedGang),
};
// Sectors 2 and 3 of UPCB 1's page 0 are the XSR mark sectors (ComposedNote).
constexpr PageRule kPages1024[] = {
    Parts(0, 0, S(kUnlockedHeader), S(kUnlockedHeader), kFF, kFF),
    Parts(0, 1, S(kUnlockedMap), S(kUnlockedMap), Header(kUnlockedMap), Header(kUnlockedMap)),
    Parts(2, 0, S(kLockedHeader), S(kLockedHeader), S(kPartitionPage), S(kPartitionPage)),
    Parts(2, 1, S(kLockedMap), S(kLockedMap), Header(kLockedMap), Header(kLockedMap)),
};
constexpr PageTable kTables[] = {
    {512, 8, kPages512x8, std::size(kPages512x8)},
    {512, 16, kPages512x16, std::size(kPages512x16)},
    {1024, 16, kPages1024, std::size(kPages1024)},
};

constexpr GbbmRow kRow = {
    kFile,
    2,
    1,
    {{false, 0}, {false, 1}, {true, 0}},
    5,
    // kind 0 names UPCB 2, kind 2 the LPCB
    {1, -1, 2, -1, -1, -1, -1},
    MapForm::OneSector,
    true,
    Storage::Heap,
    {},
    kTables,
    std::size(kTables),
    2048,
};

}  // namespace

class BBMgr_Samsung_GBBM2_XSR : public GbbmPartitionLayout {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Samsung_GBBM2_XSR>(params, 0);
    }
    explicit BBMgr_Samsung_GBBM2_XSR(BB_SCHEME_CTOR_PARAMS)
        : GbbmPartitionLayout(kRow, "PARTI\0\0\0", 0x00, BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Samsung_GBBM2_XSR() override { zt_printf("BBMgr_Samsung_GBBM2_XSR: dtor\n"); }

protected:
    bool ReadOwnSettings(Stage stage) override {
        if (stage != Stage::First) return true;
        zt_printf("OK1\n");
        PartitionsRead();
        zt_printf("OK1\n");
        return true;
    }

    // 1024-word pages: UPCB 1's mark sectors, then each sector's code as the page stands.
    void ComposedNote(uint32_t k, uint32_t page, int, unsigned char* out) override {
        if (m_page_size != 1024) return;
        unsigned char* spare = out + m_mainarea_sz_bytes;
        if (k == 0 && page == 0)
            for (uint32_t j = 2; j < 4; ++j) {
                static constexpr unsigned char kMark[4] = {0x01, 0xF8, 0x00, 0x00};
                std::memcpy(out + j * kSectorBytes + 4, kMark, sizeof kMark);
                spare[16 * j + 4] = 0xFE;
            }
        for (uint32_t j = 0; j < 4 && 16 * (j + 1) <= m_spare_sz_bytes; ++j) {
            const std::array<unsigned char, 3> e = ECC_GenM(out + j * kSectorBytes);
            unsigned char* part = spare + 16 * j;
            part[8] = e[1];
            part[9] = e[0];
            part[10] = 0xFF;
            part[11] = e[2];
        }
    }
};

BB_REGISTER_SCHEME(BBMgr_Samsung_GBBM2_XSR, "Samsung GBBM2 XSR", 0x106, "..\\BBMgr_Samsung_GBBM2_XSR");
