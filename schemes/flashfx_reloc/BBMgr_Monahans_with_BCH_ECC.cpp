// BBMgr_Monahans_with_BCH_ECC: the Monahans relocation table protected by the boot-ROM
// BCH code over the main area and spare bytes 0-31, parity in spare bytes 32-61.
#include <array>
#include <cstring>

#include "codecs/Monahans_BCH.h"
#include "schemes/flashfx_reloc/MonahansCore.h"

namespace {

class BBMgr_Monahans_with_BCH_ECC : public MonahansScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Monahans_with_BCH_ECC>(params, 0);
    }
    explicit BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS)
        : MonahansScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans_with_BCH_ECC", "BBMgr_Monahans") {}

protected:
    // On a 16-bit device the boot ROM reads every word of the 2080 bytes alike, so the
    // code runs over the whole input with each byte pair exchanged.
    void TableSpareCode(unsigned char* page) override {
        if (m_page_sz_bytes < BCH::kDataBytes) return;
        unsigned char p[BCH::kParityBytes];
        if (m_dev_word_size == 2) {
            std::array<unsigned char, BCH::kDataBytes> words;
            for (size_t i = 0; i + 1 < words.size(); i += 2) {
                words[i] = page[i + 1];
                words[i + 1] = page[i];
            }
            CalBootRomEcc(words.data(), p);
        } else {
            CalBootRomEcc(page, p);
        }
        BootRomParityPlace(page, p);
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Monahans_with_BCH_ECC, "Monahans with BCH ECC", 0xf8, "..\\BBMgr_Monahans_with_BCH_ECC");
