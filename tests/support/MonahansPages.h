#pragma once
// The Monahans relocation table page of a socket as its target reads it: the "NR" table
// of the reserved-area layout (support/RelocTablePage.h) with the table-page code of
// each scheme in the spare area, the codes computed from their definitions
// (codecs/ReferenceHamming.h, codecs/ReferenceBch.h), not by the product's coders.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "codecs/ReferenceBch.h"
#include "codecs/ReferenceHamming.h"
#include "support/RelocTablePage.h"

namespace monahans {

using Bytes = std::vector<uint8_t>;

enum class Code {
    None,            // the spare area is the image's
    SixByte,         // 6-byte Hamming code per sector at spare 40 + 6s, by device word
    Atmel,           // two 3-byte SmartMedia codes per sector at spare 40 + 6s, by device word
    AtmelInOrder,    // the same, code bytes in order ("ECC Byte Swap Enable")
    InternalFields,  // spare 16s + 8 .. 16s + 15 erased
    Bch,             // boot-ROM BCH over main + spare 0-31, parity at spare 32-61
};

// The SmartMedia code of 256 bytes: line parities LP15..LP8, LP7..LP0, CP5..CP0 1 1, all
// inverted.
inline Bytes SmartMedia256(const uint8_t* d) {
    static const codectest::Layout layout = {
        {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
        {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
        {"1", "1", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"}};
    return codectest::PackByLayout(codectest::TermsByDefinition(d, 256, 8), layout);
}

// Each 256-byte half of the sector with its byte pairs exchanged, then its code.
inline Bytes AtmelSector(const uint8_t* sector) {
    Bytes out;
    for (int h = 0; h < 2; ++h) {
        Bytes half(sector + 256 * h, sector + 256 * h + 256);
        for (size_t k = 0; k + 1 < half.size(); k += 2) std::swap(half[k], half[k + 1]);
        const Bytes c = SmartMedia256(half.data());
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// The boot-ROM code of 2080 bytes: bit k of byte j is the coefficient of x^(16879 - 8j -
// k), the parity the remainder by the 16-error-correcting BCH generator over x^15 + x +
// 1, bit 7 - i of parity byte j its coefficient of x^(8j + i).
inline Bytes BootRomParity(const Bytes& data) {
    static const codectest::Poly g = codectest::RefGenerator(15, 0x8003, 16);
    return codectest::PackParity(codectest::Remainder(codectest::MessagePoly(data, false), g),
                                 codectest::RefOrder::LowFirstMsb, 30);
}

inline Bytes TablePage(const uint8_t* imagePage, uint32_t mainBytes, uint32_t pageBytes,
                       const std::vector<uint32_t>& list, const std::vector<uint32_t>& repl, uint32_t R,
                       uint32_t bound, int wordSize, Code code) {
    using reloctable::Ecc;
    Bytes page = reloctable::ExpectedTablePage(imagePage, mainBytes, pageBytes, list, repl, R, bound, wordSize,
                                               code == Code::SixByte ? Ecc::SixByte : Ecc::None);
    uint8_t* spare = page.data() + mainBytes;
    const bool byWord = wordSize == 2;
    switch (code) {
    case Code::Atmel:
    case Code::AtmelInOrder:
        for (uint32_t s = 0; s < mainBytes / 512; ++s) {
            const Bytes c = AtmelSector(page.data() + 512 * s);
            for (int i = 0; i < 6; ++i) spare[40 + 6 * s + i] = c[size_t((byWord && code == Code::Atmel) ? i ^ 1 : i)];
        }
        break;
    case Code::InternalFields:
        for (uint32_t s = 0; s < mainBytes / 512; ++s) std::memset(spare + 16 * s + 8, 0xFF, 8);
        break;
    case Code::Bch: {
        Bytes in(page.begin(), page.begin() + 2080);
        if (byWord)
            for (size_t k = 0; k + 1 < in.size(); k += 2) std::swap(in[k], in[k + 1]);
        const Bytes p = BootRomParity(in);
        // Last parity byte first; on a 16-bit device each device word keeps its pair.
        for (int k = 0; k < 15; ++k) {
            spare[32 + 2 * k] = p[size_t(byWord ? 28 - 2 * k : 29 - 2 * k)];
            spare[33 + 2 * k] = p[size_t(byWord ? 29 - 2 * k : 28 - 2 * k)];
        }
        break;
    }
    default: break;
    }
    return page;
}

}  // namespace monahans
