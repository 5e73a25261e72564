/*
 * Computes BCH parity for 512-byte sectors in two arrangements and places it into a page's spare
 * area. Each arrangement has a parameter record, a shared encoder built on first use, a one-sector
 * function and a whole-page function that first asks Fits whether the sizes work. The page
 * functions then walk the sectors, and the offsets they write to agree with the ends that the
 * ParityEnd functions compute.
 */
#include "codecs/UbiSpareBch.h"

#include <array>

#include "codecs/BchEncoder.h"

namespace {

BchParams HumaxParams() {
    BchParams p;
    p.m = 14;
    p.primitivePoly = 0x5803;
    p.t = 4;
    // The encoder is sized for the fill as well, so HumaxSectorParity must feed 512 + 9 = 521
    // bytes before Finish.
    p.dataBytes = kUbiSpareSectorBytes + kHumaxSpareFillBytes;
    p.dataOrder = BchBitOrder::MsbFirst;
    p.parityOrder = BchParityOrder::HighFirstMsb;
    p.parityBytes = kHumaxSpareParityBytes;
    return p;
}

BchParams Ip8855eParams() {
    BchParams p;
    p.m = 13;
    p.primitivePoly = 0x201B;
    p.t = 8;
    p.dataBytes = kUbiSpareSectorBytes;
    p.dataOrder = BchBitOrder::LsbFirst;
    p.parityOrder = BchParityOrder::HighFirstLsb;
    p.parityBytes = kIp8855eSpareParityBytes;
    return p;
}

// Whole sectors only, and the last sector's parity inside the spare.
bool Fits(size_t mainBytes, size_t spareBytes, size_t parityEnd(size_t sector)) {
    if (mainBytes % kUbiSpareSectorBytes != 0) return false;
    const size_t sectors = mainBytes / kUbiSpareSectorBytes;
    // The zero test comes first so sectors - 1 can't wrap; an empty main area fits a spare of any
    // size.
    return sectors == 0 || parityEnd(sectors - 1) <= spareBytes;
}

size_t HumaxParityEnd(size_t sector) { return kHumaxSpareStride * sector + kHumaxSpareStride; }
// Four sectors end at 12 + 13 * 4 = 64, so a 64-byte spare just holds them.
size_t Ip8855eParityEnd(size_t sector) {
    return kIp8855eSpareFirst + kIp8855eSpareParityBytes * (sector + 1);
}

}  // namespace

bool HumaxSpareDataFits(size_t mainBytes, size_t spareBytes) {
    return Fits(mainBytes, spareBytes, HumaxParityEnd);
}

bool Ip8855eSpareDataFits(size_t mainBytes, size_t spareBytes) {
    return Fits(mainBytes, spareBytes, Ip8855eParityEnd);
}

const BchEncoder& HumaxSpareBch() {
    static const BchEncoder encoder(HumaxParams());
    return encoder;
}

const BchEncoder& Ip8855eSpareBch() {
    static const BchEncoder encoder(Ip8855eParams());
    return encoder;
}

void HumaxSectorParity(const unsigned char* sector, unsigned char* parity) {
    static constexpr std::array<unsigned char, kHumaxSpareFillBytes> kFill = [] {
        std::array<unsigned char, kHumaxSpareFillBytes> a{};
        for (auto& b : a) b = 0xFF;
        return a;
    }();
    const BchEncoder& enc = HumaxSpareBch();
    // The running state is local, which lets concurrent calls share the one read-only encoder.
    BchEncoder::State state = enc.Begin();
    enc.Update(state, sector, kUbiSpareSectorBytes);
    enc.Update(state, kFill.data(), kFill.size());
    enc.Finish(state, parity);
}

void Ip8855eSectorParity(const unsigned char* sector, unsigned char* parity) {
    Ip8855eSpareBch().Encode(sector, kUbiSpareSectorBytes, parity);
}

bool HumaxSpareDataCalculate(const unsigned char* main, size_t mainBytes, unsigned char* spare,
                             size_t spareBytes) {
    if (main == nullptr || spare == nullptr || !HumaxSpareDataFits(mainBytes, spareBytes)) return false;
    // The nine fill bytes come from kFill and are not read from spare, so the code matches the
    // page just when those spare bytes are 0xFF.
    for (size_t i = 0; i < mainBytes / kUbiSpareSectorBytes; ++i)
        HumaxSectorParity(main + kUbiSpareSectorBytes * i,
                          spare + kHumaxSpareStride * i + kHumaxSpareFillBytes);
    return true;
}

bool Ip8855eSpareDataCalculate(const unsigned char* main, size_t mainBytes, unsigned char* spare,
                               size_t spareBytes) {
    if (main == nullptr || spare == nullptr || !Ip8855eSpareDataFits(mainBytes, spareBytes)) return false;
    for (size_t i = 0; i < mainBytes / kUbiSpareSectorBytes; ++i)
        Ip8855eSectorParity(main + kUbiSpareSectorBytes * i,
                            spare + kIp8855eSpareFirst + kIp8855eSpareParityBytes * i);
    return true;
}
