#pragma once
// What the MTK File Trans pages hold, derived here: the version-1 spare bytes of a
// 2048 + 64-byte page from the codec (codes at 44 + 4s and the sum of the first 31 words
// in the last; file-system pages: codes at 8 and 24, the value at 4).
#include <cstdint>
#include <vector>

#include "codecs/Hamming512_2x12.h"

namespace mtktest {

using Bytes = std::vector<uint8_t>;

inline void ExpectedV1Spare(Bytes& page, bool fs, uint32_t value) {
    uint8_t* spare = page.data() + 2048;
    if (fs) {
        GetECCVal(page.data(), spare + 8);
        GetECCVal(page.data() + 512, spare + 24);
        for (int b = 0; b < 4; ++b) spare[4 + b] = static_cast<uint8_t>(value >> (8 * b));
        return;
    }
    for (int s = 0; s < 4; ++s) GetECCVal(page.data() + 512 * s, spare + 44 + 4 * s);
    uint32_t sum = 0;
    for (int k = 0; k < 62; k += 2) sum += spare[k] | (spare[k + 1] << 8);
    spare[62] = static_cast<uint8_t>(sum);
    spare[63] = static_cast<uint8_t>(sum >> 8);
}

// The version-1 spare bytes of the WCT layout: file-system pages carry four codes (at
// 8 + 16s) and, with value, the value at 4.
inline void ExpectedWctSpare(Bytes& page, bool fs, uint32_t value, bool withValue = true) {
    if (!fs) {
        ExpectedV1Spare(page, false, 0);
        return;
    }
    uint8_t* spare = page.data() + 2048;
    for (int s = 0; s < 4; ++s) GetECCVal(page.data() + 512 * s, spare + 8 + 16 * s);
    if (withValue)
        for (int b = 0; b < 4; ++b) spare[4 + b] = static_cast<uint8_t>(value >> (8 * b));
}

inline void PutLE32(Bytes& page, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) page[at + b] = static_cast<uint8_t>(v >> (8 * b));
}
inline void PutLE16(Bytes& page, size_t at, uint32_t v) {
    page[at] = static_cast<uint8_t>(v);
    page[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The super block's check word: the sum of the little-endian words of bytes 0 .. 267.
inline uint32_t SuperBlockSum(const Bytes& page) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < 268; k += 4)
        sum += page[k] | (page[k + 1] << 8) | (page[k + 2] << 16) | (uint32_t{page[k + 3]} << 24);
    return sum;
}

}  // namespace mtktest
