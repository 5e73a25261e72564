// BBMgr_Monahans: the Monahans relocation table with the 6-byte Hamming code of each
// sector in the table page's spare bytes 40-63.
#include "schemes/flashfx_reloc/MonahansCore.h"

namespace {

class BBMgr_Monahans : public MonahansScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Monahans>(params, 0); }
    explicit BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS)
        : MonahansScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans") {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Monahans, "Monahans BBM", 0x6c, "..\\BBMgr_Monahans");
