#pragma once
// The MTK V310 controller's page as the tests derive it: the sector code from its
// definition and the 528-byte sector layout, independent of the scheme's code.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/ReferenceBch.h"

namespace mtktest {

using Bytes = std::vector<uint8_t>;

// The sector's check bits from the code's definition: message bytes 0..519 from bit 0,
// remainder by g(x) of the t = 4 code over x^13 + x^4 + x^3 + x + 1, r51 first from bit 0
// of byte 520; the high half of 526 and byte 527 kept.
inline void RefSectorEcc(uint8_t* sector) {
    static const codectest::Poly g = codectest::RefGenerator(13, 0x201B, 4);
    const Bytes msg(sector, sector + 520);
    const Bytes parity = codectest::PackParity(codectest::Remainder(codectest::MessagePoly(msg, false), g),
                                               codectest::RefOrder::HighFirstLsb, 7);
    for (int k = 0; k < 6; ++k) sector[520 + k] = parity[k];
    sector[526] = static_cast<uint8_t>((sector[526] & 0xF0) | (parity[6] & 0x0F));
}

// Image layout to the controller's: sector s = main bytes 512s.. then spare bytes 16s..
inline Bytes ToDevice(const Bytes& image) {
    Bytes dev(image.size());
    for (size_t s = 0; s < 4; ++s) {
        std::copy_n(image.begin() + static_cast<long>(512 * s), 512, dev.begin() + static_cast<long>(528 * s));
        std::copy_n(image.begin() + static_cast<long>(2048 + 16 * s), 16, dev.begin() + static_cast<long>(528 * s + 512));
    }
    return dev;
}

inline Bytes Rewritten(const Bytes& image) {
    Bytes dev = ToDevice(image);
    for (size_t s = 0; s < 4; ++s) RefSectorEcc(dev.data() + 528 * s);
    return dev;
}

}  // namespace mtktest
