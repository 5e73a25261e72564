// BBMgrDatalight_v3: the FlashFX Pro 3.0 block maps (schemes/flashfx_reloc/FlashFxCore.h)
// with the map pair at the two highest good reserved blocks and an erased spare area.
#include "schemes/flashfx_reloc/FlashFxCore.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v3, "Datalight FlashFX Pro 3.0", 0x4c, "..\\BBMgr_Datalight_v3");
