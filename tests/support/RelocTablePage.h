#pragma once
// The relocation table page "NR" of a socket as the target expects it, derived from the
// table's definition: where each bad block goes (the k-th-unlisted oracle), the fields in
// the device's byte order, the image's bytes behind the table region and the code placed
// in the spare area.
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "codecs/Hamming6B.h"
#include "codecs/Monahans_BCH.h"
#include "support/ReplacementOracle.h"

namespace reloctable {

using Bytes = std::vector<uint8_t>;
enum class Ecc { None, BootRom, SixByte };

// A 16-bit field: low byte first on an 8-bit device, the two bytes exchanged on a 16-bit
// device.
inline void PutField(Bytes& page, size_t at, uint32_t v, int wordSize) {
    const uint8_t lo = uint8_t(v & 0xFF);
    const uint8_t hi = uint8_t((v >> 8) & 0xFF);
    page[at] = wordSize == 2 ? hi : lo;
    page[at + 1] = wordSize == 2 ? lo : hi;
}

// Where bad block B of a socket's list goes: the rank-th unlisted block counted down from
// end - 1 (or up from start), rank = the listed blocks up to B.
inline uint32_t OracleReplacement(const std::vector<uint32_t>& list, uint32_t B, bool downward, uint32_t start,
                                  uint32_t end) {
    const std::set<uint32_t> listed(list.begin(), list.end());
    uint32_t rank = 0;
    for (uint32_t b : list) rank += b <= B ? 1 : 0;
    return downward ? testsupport::KthUnlisted(0, end, listed, rank - 1, true)
                    : testsupport::KthUnlisted(start, 0xFFFFFFFFu - start, listed, rank - 1, false);
}

// 0xFF, header, entries (0xFFFF for a bad block at or above bound), 0xFF to byte 3 + 4R,
// the image's bytes from 4 + 4R, then the code: the boot-ROM parity last byte first in
// spare bytes 32-61 (by device word on a 16-bit device), or the 6-byte code of each
// 512-byte sector at spare byte 40 + 6q (pairs exchanged on a 16-bit device).
inline Bytes ExpectedTablePage(const uint8_t* imagePage, uint32_t mainBytes, uint32_t pageBytes,
                               const std::vector<uint32_t>& list, const std::vector<uint32_t>& repl, uint32_t R,
                               uint32_t bound, int wordSize, Ecc ecc) {
    Bytes page(pageBytes, 0xFF);
    PutField(page, 0, 0x524E, wordSize);
    PutField(page, 2, uint32_t(list.size()), wordSize);
    for (size_t j = 0; j < list.size(); ++j) {
        PutField(page, 4 + 4 * j, list[j], wordSize);
        PutField(page, 6 + 4 * j, list[j] >= bound ? 0xFFFF : repl[j], wordSize);
    }
    std::memcpy(page.data() + 4 + 4 * R, imagePage + 4 + 4 * R, pageBytes - 4 - 4 * R);
    uint8_t* spare = page.data() + mainBytes;
    if (ecc == Ecc::BootRom) {
        uint8_t p[30];
        CalBootRomEcc(page.data(), p);
        for (int i = 0; i < 30; ++i) spare[32 + i] = wordSize == 2 ? p[(i % 2 == 0) ? 28 - i : 30 - i] : p[29 - i];
    } else if (ecc == Ecc::SixByte) {
        for (uint32_t q = 0; q < mainBytes / 512; ++q) {
            uint8_t e[6];
            ECC_Monahans_6BYTE(page.data() + 512 * q, e, wordSize);
            const int order16[6] = {1, 0, 3, 2, 5, 4};
            for (int i = 0; i < 6; ++i) spare[40 + 6 * q + i] = e[wordSize == 2 ? order16[i] : i];
        }
    }
    return page;
}

}  // namespace reloctable
