// BBMgr_MTK: the MTK File Trans layout as it is (schemes/mtk/MtkFileTrans.h), with the
// version-1 spare layout on every page it writes.
#include "schemes/mtk/MtkFileTrans.h"

namespace {

constexpr MtkFileTrans::Names kNames = {"BBMgr_MTK", "BBMgr_MTK: ctor\n", "BBMgr_MTK: dtor\n", true};

class BBMgr_MTK : public MtkFileTrans {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MTK>(params, 0); }
    explicit BBMgr_MTK(BB_SCHEME_CTOR_PARAMS) : MtkFileTrans(BB_SCHEME_CTOR_ARGS, kNames) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK, "MTK File Trans format", 0x63, "..\\BBMgr_MTK");
