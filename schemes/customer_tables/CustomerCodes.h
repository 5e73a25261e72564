#pragma once
// Codes and checks shared by the customer table schemes (ZIMG, L5000, GXO).
#include <cstdint>

namespace custtab {

// ---- ZIMG spare chunks ----

// Bit 0: parity of bytes 0..255 of the 512-byte sector, bit 1: of bytes 256..511
// (the two highest line parities of the sector's Hamming terms).
unsigned char ZimgLp1617(const unsigned char* sector);

// Every generated ZIMG page: the spare area is cut into one chunk per 512-byte sector of
// the main area; chunk s gets the plain 3-byte Hamming code of sector s, "AFM" and the
// sector's ZimgLp1617 in its bytes 0..6. The other spare bytes and the main area are left
// alone. Chunks shorter than 7 bytes are not written.
void ZimgSetSpareEcc(unsigned char* page, uint32_t mainBytes, uint32_t spareBytes);

// ---- Table blocks ----

// Whether one of the logical blocks 0 .. devBlocks - 1 that `programmed` names maps onto
// physical block `phys` in `map`: a table written there would overwrite a programmed block.
template <class Programmed>
bool TableBlockTaken(const uint32_t* map, uint32_t devBlocks, uint32_t phys, Programmed programmed) {
    if (map == nullptr) return false;
    for (uint32_t j = 0; j < devBlocks; ++j)
        if (map[j] == phys && programmed(j)) return true;
    return false;
}

}  // namespace custtab
