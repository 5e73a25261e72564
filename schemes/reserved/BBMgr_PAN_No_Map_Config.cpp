// BBMgrPAN_No_Map_Config: the boot-area replacement without a map; a socket with more
// bad blocks inside the boot area than "# of Allowable Bad Blocks in Boot Area" (preset:
// the reserve count) is failed.
#include "schemes/reserved/PanNoMap.h"

namespace {

class BBMgrPAN_No_Map_Config : public PanNoMap {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgrPAN_No_Map_Config>(params, 0);
    }
    explicit BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_PARAMS)
        : PanNoMap(BB_SCHEME_CTOR_ARGS, LimitRule::BootAreaSetting, "BBMgr_PAN_No_Map_Config",
                   "BBMgrPAN_No_Map_Config: dtor\n") {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrPAN_No_Map_Config, "PAN No Map Config style", 0xa9, "..\\BBMgr_PAN_No_Map_Config");
