// BBMgrPAN_No_Map: the boot-area replacement without a map; a socket with more listed
// bad blocks than the boot area's reserve is failed.
#include "schemes/reserved/PanNoMap.h"

namespace {

class BBMgrPAN_No_Map : public PanNoMap {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgrPAN_No_Map>(params, 0); }
    explicit BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS)
        : PanNoMap(BB_SCHEME_CTOR_ARGS, LimitRule::ListedBlocks, "BBMgr_PAN_No_Map", "BBMgrPAN_No_Map: dtor\n") {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrPAN_No_Map, "PAN No Map style", 0x7f, "..\\BBMgr_PAN_No_Map");
