// BBMgr_QualcommMPF_21_FX4: the QMP v2.1 partitions (0x73) on the whole device in front of
// a FlashFX Pro 4.1 sub-device from the last partition's start, its image blocks moved by
// "QMP Data Offset".
#include "schemes/flashfx_reloc/FlashFxComposite.h"

namespace {

class BBMgr_QualcommMPF_21_FX4 : public FlashFxComposite {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_QualcommMPF_21_FX4>(params, 0);
    }
    explicit BBMgr_QualcommMPF_21_FX4(BB_SCHEME_CTOR_PARAMS)
        : FlashFxComposite(BB_SCHEME_CTOR_ARGS, {"BBMgr_QualcommMPF_21_FX4", "BBMgr_QualcommMPF_21_FX4", 0x73,
                                                 "QualcommMPF V2.1 not contructed", false}) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_QualcommMPF_21_FX4, "Qualcomm V2.1 FlashFXPro 4", 0x117,
                   "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4");
