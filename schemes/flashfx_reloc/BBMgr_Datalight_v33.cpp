// BBMgrDatalight_v33: the FlashFX Pro 3.3 "dBBM5.00" header (schemes/flashfx_reloc/
// FlashFx33Core.h) with the image's spare area on the header page.
#include "schemes/flashfx_reloc/FlashFx33Core.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v33, "Datalight FlashFX Pro 3.3", 0xce, "..\\BBMgr_Datalight_v33");
