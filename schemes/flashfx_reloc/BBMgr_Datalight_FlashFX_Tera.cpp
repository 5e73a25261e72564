// BBMgr_Datalight_FlashFX_Tera: the FlashFX Pro 3.3 header for FlashFX Tera: 20 reserved
// blocks a 1024, the header at logical I - 1 in the highest good block, the BCM5892 tag and
// codes on the header page.
#include "schemes/flashfx_reloc/FlashFx33Core.h"

namespace {

class BBMgr_Datalight_FlashFX_Tera : public BBMgrDatalight_v33 {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Datalight_FlashFX_Tera>(params, 0);
    }
    explicit BBMgr_Datalight_FlashFX_Tera(BB_SCHEME_CTOR_PARAMS)
        : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS, {"BBMgr_Datalight_FlashFX_Tera", "BBMgr_Datalight_FlashFX_Tera", 20,
                                                   true, flashfx33::Spare::Tera}) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Datalight_FlashFX_Tera, "Datalight FlashFX Tera", 0x107, "..\\BBMgr_Datalight_FlashFX_Tera");
