#pragma once
// Controller sector layout of a page. An image page holds its main area first and its
// spare area after it; a controller that protects each sector with its own spare bytes
// stores the page as n sectors of (data bytes, then that sector's spare bytes), followed
// by the spare bytes no sector took. (512, 16) is the MTK controller's 528-byte sector,
// (512, 8) the 520-byte sector of the MBBS table page.
#include <cstddef>
#include <cstdint>

namespace bbm {

struct SectorLayout {
    uint32_t dataBytes;   // data bytes per sector
    uint32_t spareBytes;  // spare bytes each sector carries after its data

    // Sectors of a page with mainBytes of main area and pageBytes in all: as many as the
    // main area holds whole and the spare area can give spare bytes to.
    uint32_t Sectors(uint32_t mainBytes, uint32_t pageBytes) const;

    // Image layout (src) to device layout (dst); both pageBytes long, not overlapping.
    void ToDevice(const unsigned char* src, unsigned char* dst, uint32_t mainBytes,
                  uint32_t pageBytes) const;
    // Device layout (src) back to image layout (dst).
    void ToImage(const unsigned char* src, unsigned char* dst, uint32_t mainBytes,
                 uint32_t pageBytes) const;
};

inline constexpr SectorLayout kMtkSectors{512, 16};
inline constexpr SectorLayout kMbbsSectors{512, 8};

}  // namespace bbm
