#pragma once
// Hamming parity terms straight from their definition, one data bit at a time, and a
// packer that places them by a layout written out bit by bit. Shares nothing with the
// codes under test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CodecTestUtil.h"

namespace codectest {

// lp[2k + 1] = parity of the bits of the bytes whose index has bit k set, lp[2k] of those
// with bit k clear (k below indexBits); cp[2m + 1] = parity of the bit positions with bit
// m set, cp[2m] of those with bit m clear, over all bytes.
struct TermValues {
    int lp[64] = {};
    int cp[6] = {};
};

inline TermValues TermsByDefinition(const uint8_t* d, size_t n, unsigned indexBits) {
    TermValues r;
    for (size_t i = 0; i < n; ++i)
        for (unsigned j = 0; j < 8; ++j) {
            if (((d[i] >> j) & 1) == 0) continue;
            for (unsigned k = 0; k < indexBits; ++k) r.lp[2 * k + ((i >> k) & 1)] ^= 1;
            for (unsigned m = 0; m < 3; ++m) r.cp[2 * m + ((j >> m) & 1)] ^= 1;
        }
    return r;
}

// A code's layout: for every byte, the contents of bits 0 .. 7 as "LPn", "CPn", "~LPn",
// "~CPn" (complemented), "0" or "1".
using Layout = std::vector<std::vector<std::string>>;

inline Bytes PackByLayout(const TermValues& t, const Layout& layout) {
    Bytes out(layout.size(), 0);
    for (size_t b = 0; b < layout.size(); ++b)
        for (size_t bit = 0; bit < 8; ++bit) {
            std::string s = layout[b][bit];
            int v;
            if (s == "0") {
                v = 0;
            } else if (s == "1") {
                v = 1;
            } else {
                const bool inverted = s[0] == '~';
                if (inverted) s = s.substr(1);
                const int index = std::stoi(s.substr(2));
                v = s.compare(0, 2, "LP") == 0 ? t.lp[index] : t.cp[index];
                if (inverted) v ^= 1;
            }
            out[b] = static_cast<uint8_t>(out[b] | (v << bit));
        }
    return out;
}

}  // namespace codectest
