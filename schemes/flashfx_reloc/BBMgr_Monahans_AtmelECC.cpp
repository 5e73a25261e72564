// BBMgr_Monahans_AtmelECC: the Monahans relocation table with the two 3-byte SmartMedia
// codes of each sector (over its byte-pair exchanged halves) in spare bytes 40-63; on a
// 16-bit device the code bytes go by device word unless "ECC Byte Swap Enable" is set.
#include "codecs/HammingFormatters.h"
#include "schemes/flashfx_reloc/MonahansCore.h"

namespace {

class BBMgr_Monahans_AtmelECC : public MonahansScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Monahans_AtmelECC>(params, 0);
    }
    explicit BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS)
        : MonahansScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans_AtmelECC", "BBMgr_Monahans_AtmelECC") {}

protected:
    void SettingsAfterSpare() override {
        uint32_t value = 0;
        m_ecc_byte_swap = SettingPresent("ECC Byte Swap Enable", &value) && value != 0;
    }
    void TableSpareCode(unsigned char* page) override {
        for (uint32_t q = 0; q < Sectors(); ++q) {
            unsigned char e[6];
            ECC_Monahans_2_3BByte(page + 512 * q, e);
            SectorCodePlace(page, q, e, m_dev_word_size == 2 && !m_ecc_byte_swap);
        }
    }

private:
    bool m_ecc_byte_swap = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Monahans_AtmelECC, "Monahans with AtmelECC", 0xc9, "..\\BBMgr_Monahans_AtmelECC");
