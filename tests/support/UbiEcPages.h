#pragma once
// The EC header pages the HUMAX and IP8855E schemes must write, from header bytes written
// out by hand and the reference BCH of the codec tests.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/ReferenceBch.h"

namespace testsupport {

// The EC header page of a 2048 + 64-byte page, from the header bytes written out by hand
// and the reference BCH: HUMAX parity of each sector (+ nine 0xFF) at spare 16i + 9,
// IP8855E parity at spare 12 + 13i.
inline std::vector<uint8_t> UbiEcPageFromHeader(const std::vector<uint8_t>& header64, bool humax) {
    using namespace codectest;
    std::vector<uint8_t> page(2112, 0xFF);
    std::copy(header64.begin(), header64.end(), page.begin());
    for (size_t i = 0; i < 4; ++i) {
        Bytes msg(page.begin() + long(512 * i), page.begin() + long(512 * (i + 1)));
        if (humax) msg.insert(msg.end(), 9, 0xFF);
        const Bytes parity =
            humax ? PackParity(Remainder(MessagePoly(msg, true), RefGenerator(14, 0x5803, 4)), RefOrder::HighFirstMsb, 7)
                  : PackParity(Remainder(MessagePoly(msg, false), RefGenerator(13, 0x201B, 8)), RefOrder::HighFirstLsb, 13);
        std::copy(parity.begin(), parity.end(), page.begin() + long(2048 + (humax ? 16 * i + 9 : 12 + 13 * i)));
    }
    return page;
}

// The two headers of the worked examples: HUMAX for image bytes 78 56 34 12, IP8855E
// (standard form) for 12 34 56 78.
inline std::vector<uint8_t> HumaxEcPage7856() {
    return UbiEcPageFromHeader(codectest::FromHex("23494255 00000001 00000000 00000000 00080000 00100000 78563412"
                                                  "00000000000000000000000000000000 00000000000000000000000000000000"
                                                  "8231eff0"),
                               true);
}
inline std::vector<uint8_t> StandardEcPage1234() {
    return UbiEcPageFromHeader(codectest::FromHex("55424923 01000000 00000000 00000000 00000800 00001000 12345678"
                                                  "00000000000000000000000000000000 00000000000000000000000000000000"
                                                  "f0ef3182"),
                               false);
}

}  // namespace testsupport
