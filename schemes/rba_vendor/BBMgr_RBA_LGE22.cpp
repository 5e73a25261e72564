// RBALGE22: the RBALGE25 layout on a device twice as large: user blocks 0 .. 3951, table
// blocks 3952 and 3953 (copies in 3952 .. 3967), the reserved area from 3968 on.
#include "schemes/rba_vendor/RbaLge.h"

namespace {

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgrRBALGE22>(p, 0); }
    explicit BBMgrRBALGE22(BB_SCHEME_CTOR_PARAMS) : BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS, "BBMgr_RBA_LGE22") {}
    int Initialize() override { return LgeInitialize(3952, 3968); }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrRBALGE22, "RBALGE22", 0x118, "..\\BBMgr_RBA_LGE22");
