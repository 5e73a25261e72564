#include "schemes/customer_tables/CustomerCodes.h"

#include "codecs/Hamming.h"

namespace custtab {

unsigned char ZimgLp1617(const unsigned char* sector) {
    const HammingTerms t = HammingTermsOf(sector, 512);
    return static_cast<unsigned char>((t.LP(17) << 1) | t.LP(16));
}

void ZimgSetSpareEcc(unsigned char* page, uint32_t mainBytes, uint32_t spareBytes) {
    const uint32_t sectors = mainBytes / 512;
    if (page == nullptr || sectors == 0) return;
    const uint32_t chunk = spareBytes / sectors;
    if (chunk < 7) return;
    for (uint32_t s = 0; s < sectors; ++s) {
        const unsigned char* sector = page + 512 * s;
        unsigned char* c = page + mainBytes + chunk * s;
        const std::array<unsigned char, 3> ecc = Hamming512_3B(sector);
        c[0] = ecc[0];
        c[1] = ecc[1];
        c[2] = ecc[2];
        c[3] = 'A';
        c[4] = 'F';
        c[5] = 'M';
        c[6] = ZimgLp1617(sector);
    }
}

}  // namespace custtab
