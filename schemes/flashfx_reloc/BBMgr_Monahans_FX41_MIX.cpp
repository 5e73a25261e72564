// BBMgr_Monahans_FX41_MIX: the Monahans relocation table (0x6c) on the whole device in
// front of a FlashFX Pro 4.1 sub-device from block N up to the Monahans reserve.
#include "schemes/flashfx_reloc/FlashFxComposite.h"

namespace {

class BBMgr_Monahans_FX41_MIX : public FlashFxComposite {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Monahans_FX41_MIX>(params, 0);
    }
    explicit BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_PARAMS)
        : FlashFxComposite(BB_SCHEME_CTOR_ARGS, {"BBMgr_Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX", 0x6c,
                                                 "Monahans not contructed", true}) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Monahans_FX41_MIX, "Monahans_FX41_MIX", 0xec, "..\\BBMgr_Monahans_FX41_MIX");
