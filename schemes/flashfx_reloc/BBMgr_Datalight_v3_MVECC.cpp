// BBMgrDatalight_v3MVECC: the FlashFX Pro 3.0 block maps placed top down, with the 6-byte
// Marvell Hamming code of each 512-byte unit of the map page at spare bytes 40 + 6u.
#include "codecs/Hamming6B.h"
#include "schemes/flashfx_reloc/FlashFxCore.h"

namespace {

constexpr const char* kFile = "BBMgr_Datalight_v3_MVECC";
constexpr uint32_t kCodeStart = 40;

class BBMgrDatalight_v3MVECC : public BBMgrDatalight_v3 {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgrDatalight_v3MVECC>(params, 0);
    }
    explicit BBMgrDatalight_v3MVECC(BB_SCHEME_CTOR_PARAMS)
        : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS, kFile,
                            {"BBMgrDatalight_v3MVECC", flashfx::Placement::TopDown, true}) {}

    int Initialize() override {
        // The codes of every unit must fit the spare area of the page buffer.
        if (uint64_t{m_spare_sz_bytes} < kCodeStart + 6ull * (m_mainarea_sz_bytes / 512)) {
            SchemeError(ERR_ALG_SETUP, __LINE__, kFile, "Not defined spare area.");
            return static_cast<int>(ERR_ALG_SETUP);
        }
        return BBMgrDatalight_v3::Initialize();
    }

protected:
    void MapPageFinish(unsigned char* page, int copy) override {
        (void)copy;
        // In format byte order the code bytes stand as the code gives them for bytes;
        // the exchange of each word's bytes on 16-bit devices follows.
        for (uint32_t u = 0; u < m_mainarea_sz_bytes / 512; ++u)
            ECC_Monahans_6BYTE(page + 512 * size_t{u}, page + m_mainarea_sz_bytes + kCodeStart + 6 * size_t{u}, 1);
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrDatalight_v3MVECC, "FlashFX Pro 3.0 with MarvelECC", 0x8e, "..\\BBMgr_Datalight_v3_MVECC");
