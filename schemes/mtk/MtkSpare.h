#pragma once
// The spare bytes the MTK target's NAND driver writes beside a page, for the pages an MTK
// scheme builds or changes itself. Two layouts:
//   version 1: one Hamming512_2x12 code per 512-byte sector, and on pages outside the
//     file system a 16-bit sum of the spare words in the last spare word; file-system
//     pages carry a 32-bit value instead;
//   version 2: two Hamming256_ECC2 codes per sector, and on file-system pages a
//     Hamming8_ECC2 code over the sector's first eight spare bytes; no sum.
// The large-page form (four sectors in 64 spare bytes) or the small-page form (one sector
// in 16 spare bytes) is chosen by the caller, whose key differs between the schemes.
#include <cstdint>

class BadBlockMgr;

struct MtkSpareLayout {
    bool largePage = true;       // large-page form
    uint32_t fsSectors = 2;      // sectors coded on a large file-system page
    bool fsValue = true;         // version 1: a file-system page carries the value
    uint32_t mainBytes = 2048;   // bytes of the page's main area
    uint32_t spareBytes = 64;    // bytes of its spare area
};

// The layout of the File Trans, FDM 4.5 and MECC schemes on the scheme's device: the
// large-page form for 2048 main words, two sectors on file-system pages, the value written.
MtkSpareLayout MtkSpareLayoutOf(const BadBlockMgr& scheme);

// Version 1 over data (main area) into spare. Only codes whose sector and spare bytes lie
// inside the page are written; a page too small for the sum keeps its last word.
void MtkSetSpareAreaValues(const MtkSpareLayout& layout, const unsigned char* data, unsigned char* spare,
                           bool fs, uint32_t value);
// Version 2 (the value is not used); the same bounds.
void MtkSetSpareAreaValuesVer2(const MtkSpareLayout& layout, const unsigned char* data, unsigned char* spare,
                               bool fs);

// The value with its bytes reversed.
uint16_t SwapEndian(uint16_t v);
uint32_t SwapEndian(uint32_t v);
