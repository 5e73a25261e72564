// BBMgr_Monahans_InternalECC_V2: the device's internal ECC is off in the first "OMAP ECC
// Block Cnt" blocks (1 unless set) and on in all others; while that count is positive
// the table page carries the 6-byte Hamming code of each sector, otherwise it leaves the
// chip's ECC fields erased.
#include "schemes/flashfx_reloc/MonahansCore.h"

namespace {

class BBMgr_Monahans_InternalECC_V2 : public MonahansScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Monahans_InternalECC_V2>(params, 0);
    }
    explicit BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS)
        : MonahansScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans_InternalECC_V2", "BBMgr_Monahans_InternalECC_V2") {}

    // The count is signed: a negative one turns the internal ECC on everywhere.
    int QueryExpOnChipECCState(uint32_t blk) override { return int64_t{blk} < m_omap_ecc_blocks ? 0 : 0x0F; }

protected:
    void SettingsFirst() override {
        uint32_t value = 1;
        m_omap_ecc_blocks = SettingPresent("OMAP ECC Block Cnt", &value) ? static_cast<int32_t>(value) : 1;
    }
    void TableSpareCode(unsigned char* page) override {
        if (m_omap_ecc_blocks > 0)
            SixByteCodes(page);
        else
            InternalEccFieldsErase(page);
    }

private:
    int32_t m_omap_ecc_blocks = 1;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Monahans_InternalECC_V2, "Monahans with InternalECC V2", 0xe9,
                   "..\\BBMgr_Monahans_InternalECC_V2");
