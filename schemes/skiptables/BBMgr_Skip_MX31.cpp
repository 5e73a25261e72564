// BBMgr_Skip_MX31: the i.MX31 boot-area layout. The boot and configuration area in the
// top four blocks is written per socket; the first three pages of each copy (12 sectors of
// 528 bytes) get the NAND flash controller's Hamming codes again.
#include "codecs/HammingNfc24.h"
#include "schemes/skiptables/BootAreaSkip.h"

namespace {

constexpr bootarea::BootAreaRow kRow{
    "BBMgr_Skip_MX31", "BBMgr_Skip_MX31: dtor\n", 8, 16, bootarea::Selection::Whole, 0, 0, "", nullptr, nullptr};
constexpr uint32_t kCodedSectors = 12;

class BBMgr_Skip_MX31 : public BootAreaSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_MX31>(params, 0); }

    explicit BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS) : BootAreaSkip(BB_SCHEME_CTOR_ARGS, kRow) {
        static constexpr MarkOffsetChoice kChoices[] = {{1, 48}};
        MarkOffsetSetting(kChoices, 1, 2048);
    }

protected:
    // Sector s starts at s x page bytes / 4: 512 data bytes, the data code at 518..520 and
    // the code of spare bytes 0..2 at 521..522, both low byte first.
    void PatchArea(int, unsigned char* area) override {
        const uint32_t sector = PageBytes() / 4;
        if (sector < 523) return;
        for (uint32_t s = 0; s < kCodedSectors; ++s) {
            unsigned char* p = area + size_t{s} * sector;
            const unsigned long data = make_ecc_512byte(p);
            p[518] = static_cast<unsigned char>(data);
            p[519] = static_cast<unsigned char>(data >> 8);
            p[520] = static_cast<unsigned char>(data >> 16);
            const unsigned long spare = make_ecc_3byte(p + 512);
            p[521] = static_cast<unsigned char>(spare);
            p[522] = static_cast<unsigned char>(spare >> 8);
        }
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MX31, "Skip_MX31", 0x86, "..\\BBMgr_Skip_MX31");
