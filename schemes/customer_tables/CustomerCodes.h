#pragma once
// Codes and checks shared by the customer table schemes (ZIMG, L5000, GXO).
#include <cstdint>

#include "schemes/multipartition/MpfCore.h"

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

// The host socket label of socket index s.
inline int HostLabel(int s) { return static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<uint32_t>(s) + 1)); }

// Logical block j lies in the data (Start .. Start + Length - 1) of a used partition.
template <uint32_t N>
bool InPartitionData(const MpfScheme<N>& scheme, uint32_t j) {
    for (uint32_t i = 0; i < N; ++i)
        if (scheme.IsPartitionUsed(i) && j >= scheme.m_dwPartitionStart[i] &&
            uint64_t{j} < uint64_t{scheme.m_dwPartitionStart[i]} + scheme.m_dwPartitionLength[i])
            return true;
    return false;
}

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
