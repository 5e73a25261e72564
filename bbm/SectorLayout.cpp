#include "bbm/SectorLayout.h"

#include <algorithm>
#include <cstring>

namespace bbm {

uint32_t SectorLayout::Sectors(uint32_t mainBytes, uint32_t pageBytes) const {
    if (dataBytes == 0 || mainBytes > pageBytes) return 0;
    const uint32_t byMain = mainBytes / dataBytes;
    if (spareBytes == 0) return byMain;
    return std::min(byMain, (pageBytes - mainBytes) / spareBytes);
}

namespace {

// Moves every piece between the two layouts; toDevice picks the direction.
void Convert(const SectorLayout& l, const unsigned char* src, unsigned char* dst,
             uint32_t mainBytes, uint32_t pageBytes, bool toDevice) {
    const uint32_t n = l.Sectors(mainBytes, pageBytes);
    const uint32_t sector = l.dataBytes + l.spareBytes;
    auto move = [&](uint32_t image, uint32_t device, uint32_t len) {
        if (len == 0) return;
        if (toDevice) std::memcpy(dst + device, src + image, len);
        else std::memcpy(dst + image, src + device, len);
    };
    for (uint32_t s = 0; s < n; ++s) {
        move(s * l.dataBytes, s * sector, l.dataBytes);
        move(mainBytes + s * l.spareBytes, s * sector + l.dataBytes, l.spareBytes);
    }
    // Main bytes past the last whole sector stay where they are on both sides; then the
    // spare bytes no sector took.
    const uint32_t mainDone = n * l.dataBytes;
    move(mainDone, n * sector, mainBytes - mainDone);
    const uint32_t spareDone = n * l.spareBytes;
    move(mainBytes + spareDone, n * sector + (mainBytes - mainDone), pageBytes - mainBytes - spareDone);
}

}  // namespace

void SectorLayout::ToDevice(const unsigned char* src, unsigned char* dst, uint32_t mainBytes,
                            uint32_t pageBytes) const {
    Convert(*this, src, dst, mainBytes, pageBytes, true);
}

void SectorLayout::ToImage(const unsigned char* src, unsigned char* dst, uint32_t mainBytes,
                           uint32_t pageBytes) const {
    Convert(*this, src, dst, mainBytes, pageBytes, false);
}

}  // namespace bbm
