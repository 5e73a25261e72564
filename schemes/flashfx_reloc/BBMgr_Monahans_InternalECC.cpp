// BBMgr_Monahans_InternalECC: the Monahans relocation table on a device whose internal
// ECC is on in every block; the table page leaves the chip's ECC fields of each sector
// (spare bytes 16s + 8 .. 16s + 15) erased.
#include "schemes/flashfx_reloc/MonahansCore.h"

namespace {

class BBMgr_Monahans_InternalECC : public MonahansScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Monahans_InternalECC>(params, 0);
    }
    explicit BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS)
        : MonahansScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans_InternalECC", "BBMgr_Monahans_InternalECC") {}

    int QueryExpOnChipECCState(uint32_t) override { return 0x0F; }

protected:
    void TableSpareCode(unsigned char* page) override { InternalEccFieldsErase(page); }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Monahans_InternalECC, "Monahans with InternalECC", 0xe6, "..\\BBMgr_Monahans_InternalECC");
