#include "schemes/mtk/MtkSpare.h"

#include "bbm/BadBlockMgr.h"
#include "codecs/Hamming512_2x12.h"
#include "codecs/HammingEcc2.h"
#include "include/ByteOrder.h"

namespace {

constexpr uint32_t kSector = 512;

bool Fits(const MtkSpareLayout& l, uint32_t dataEnd, uint32_t spareEnd) {
    return dataEnd <= l.mainBytes && spareEnd <= l.spareBytes;
}

}  // namespace

MtkSpareLayout MtkSpareLayoutOf(const BadBlockMgr& scheme) {
    MtkSpareLayout l;
    l.largePage = scheme.m_page_size == 2048;
    l.fsSectors = 2;
    l.fsValue = true;
    l.mainBytes = scheme.m_mainarea_sz_bytes;
    l.spareBytes = scheme.m_spare_sz_bytes;
    return l;
}

void MtkSetSpareAreaValues(const MtkSpareLayout& l, const unsigned char* data, unsigned char* spare, bool fs,
                           uint32_t value) {
    // Large page: codes at 44 + 4s (sum in the last word) or, on file-system pages, at
    // 8 + 16s with the value at 4. Small page: the code at 8 (sum) or at 0 (value at 12).
    const uint32_t codes = l.largePage ? (fs ? l.fsSectors : 4) : 1;
    for (uint32_t s = 0; s < codes; ++s) {
        const uint32_t at = l.largePage ? (fs ? 8 + 16 * s : 44 + 4 * s) : (fs ? 0 : 8);
        if (Fits(l, kSector * (s + 1), at + 4)) GetECCVal(data + kSector * s, spare + at);
    }
    if (fs) {
        const uint32_t at = l.largePage ? 4 : 12;
        if (l.fsValue && Fits(l, 0, at + 4)) StoreLE32(spare + at, value);
        return;
    }
    if (l.spareBytes < 2) return;
    // The sum is taken in place over every word but the last, after the codes.
    const uint32_t last = (l.spareBytes / 2 - 1) * 2;
    uint16_t sum = 0;
    for (uint32_t k = 0; k < last; k += 2) sum = static_cast<uint16_t>(sum + LoadLE16(spare + k));
    StoreLE16(spare + last, sum);
}

void MtkSetSpareAreaValuesVer2(const MtkSpareLayout& l, const unsigned char* data, unsigned char* spare, bool fs) {
    const uint32_t sectors = l.largePage ? (fs ? l.fsSectors : 4) : 1;
    for (uint32_t s = 0; s < sectors; ++s) {
        const uint32_t b = l.largePage ? 16 * s + 8 : 8;
        if (!Fits(l, kSector * (s + 1), b + (fs ? 8 : 6))) continue;
        make_ecc_256_ECC2(spare + b, data + kSector * s);
        make_ecc_256_ECC2(spare + b + 3, data + kSector * s + 256);
        if (fs) make_ecc_8_ECC2(spare + b + 6, spare + b - 8);
    }
}

uint16_t SwapEndian(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

uint32_t SwapEndian(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
