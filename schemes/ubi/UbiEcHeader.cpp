#include "schemes/ubi/UbiEcHeader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/Crc.h"
#include "codecs/UbiSpareBch.h"
#include "include/ByteOrder.h"

void BuildUbiEcHeader(unsigned char* out, const unsigned char* imgSeq, UbiEcHeaderForm form) {
    const bool reversed = form == UbiEcHeaderForm::Reversed32;
    std::array<unsigned char, kUbiEcHeaderBytes> h{};
    StoreBE32(&h[0], kUbiEcMagic);
    h[4] = 1;
    StoreBE32(&h[16], kUbiEcVidHeaderOffset);
    StoreBE32(&h[20], kUbiEcDataOffset);
    StoreBE32(&h[kUbiImageSeqOffset], reversed ? LoadLE32(imgSeq) : LoadBE32(imgSeq));
    StoreBE32(&h[60], crc32(0xFFFFFFFFu, h.data(), 60));
    for (size_t i = 0; i < kUbiEcHeaderBytes; i += 4) {
        if (reversed)
            StoreLE32(out + i, LoadBE32(&h[i]));
        else
            std::memcpy(out + i, &h[i], 4);
    }
}

bool BuildUbiEcPage(unsigned char* page, size_t pageBytes, size_t mainBytes,
                    const unsigned char* imgSeq, UbiEcPageKind kind) {
    const bool humax = kind == UbiEcPageKind::Humax;
    if (page == nullptr || imgSeq == nullptr || mainBytes < kUbiEcHeaderBytes || pageBytes < mainBytes)
        return false;
    const size_t spareBytes = pageBytes - mainBytes;
    if (!(humax ? HumaxSpareDataFits(mainBytes, spareBytes) : Ip8855eSpareDataFits(mainBytes, spareBytes)))
        return false;
    std::memset(page, 0xFF, pageBytes);
    BuildUbiEcHeader(page, imgSeq, humax ? UbiEcHeaderForm::Reversed32 : UbiEcHeaderForm::Standard);
    unsigned char* spare = page + mainBytes;
    return humax ? HumaxSpareDataCalculate(page, mainBytes, spare, spareBytes)
                 : Ip8855eSpareDataCalculate(page, mainBytes, spare, spareBytes);
}

namespace {

uint32_t BootBlockAddress(uint32_t pStart, const uint32_t* bad, size_t badCount) {
    uint32_t below = 0;
    for (size_t i = 0; i < badCount; ++i) {
        if (bad[i] >= pStart) continue;
        // Each block once, however often the list holds it.
        if (std::find(bad, bad + i, bad[i]) == bad + i) ++below;
    }
    return (pStart + below) * kIp8855eBootPagesPerBlock;
}

}  // namespace

void BuildIp8855eBootRecord(unsigned char* out, uint32_t pStart1, uint32_t pStart2,
                            const uint32_t* bad, size_t badCount) {
    static constexpr unsigned char kHead[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E,
                                                0x0F, 0x0E, 0x00, 0x00, 0x33, 0x00, 0x00, 0x00,
                                                0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
    if (bad == nullptr) badCount = 0;
    std::memset(out, 0xFF, kIp8855eBootRecordBytes);
    std::memcpy(out, kHead, sizeof kHead);
    StoreLE32(out + 24, BootBlockAddress(pStart1, bad, badCount));
    StoreLE32(out + 28, BootBlockAddress(pStart2, bad, badCount));
    StoreLE32(out + 48, 0x400u);
}

void BuildIp8855eBootPage(unsigned char* page, uint32_t pStart1, uint32_t pStart2,
                          const uint32_t* bad, size_t badCount) {
    std::memset(page, 0xFF, kIp8855ePageBytes);
    BuildIp8855eBootRecord(page, pStart1, pStart2, bad, badCount);
    Ip8855eSpareDataCalculate(page, kIp8855eMainBytes, page + kIp8855eMainBytes,
                              kIp8855ePageBytes - kIp8855eMainBytes);
}
