// BBMgrDatalight_v33_BCM5892: the FlashFX Pro 3.3 header with the BCM5892 controller's
// spare tag, the 2 x 12-bit Hamming code of each 512-byte unit and the code of the tag.
#include "phapi/LM_Phapi.h"
#include "schemes/flashfx_reloc/FlashFx33Core.h"

namespace {

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgrDatalight_v33_BCM5892>(params, 0);
    }
    explicit BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS)
        : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS, {"BBMgrDatalight_v33", "BBMgr_Datalight_v33_BCM5892", 24, false,
                                                   flashfx33::Spare::Bcm5892}) {
        zt_printf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    ~BBMgrDatalight_v33_BCM5892() override { zt_printf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

    int Initialize() override {
        zt_printf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
        const int rc = BBMgrDatalight_v33::Initialize();
        EccStoreFromRead();
        MgrLogPrintf("ECC result store from #%d byte of spare area, 0 based.\n", static_cast<int>(m_ECCStoreFrom_Byte));
        return rc;
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrDatalight_v33_BCM5892, "FlashFX Pro 3.3 with BCM5892", 0xd0,
                   "..\\BBMgr_Datalight_v33_BCM5892");
