// BBMgr_MTK_WCT: the MTK WCT/SE2/CS5 layout as it is (schemes/mtk/MtkWct.h).
#include "schemes/mtk/MtkWct.h"

namespace {

constexpr MtkWct::Names kNames = {"BBMgr_MTK_WCT", "BBMgr_MTK_WCT: dtor\n"};

class BBMgr_MTK_WCT : public MtkWct {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MTK_WCT>(params, 0); }
    explicit BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS) : MtkWct(BB_SCHEME_CTOR_ARGS, kNames) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK_WCT, "MTK WCT/SE2/CS5 Style", 0xb2, "..\\BBMgr_MTK_WCT");
