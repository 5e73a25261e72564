#include "codecs/Rs9Nfc.h"

#include <cstdint>

#include "codecs/ReedSolomon.h"

const ReedSolomonEncoder& Rs9NfcEncoder() {
    static const ReedSolomonEncoder encoder([] {
        RsParams p;
        p.m = 9;
        p.primitivePoly = 0x211;
        p.firstRoot = 1;
        p.rootCount = 8;
        p.dataBytes = kRs9NfcMessageBytes;
        p.cut = RsSymbolCut::LsbStream;
        p.pack = RsParityPack::LsbStream;
        p.invertData = true;
        p.invertParity = true;
        return p;
    }());
    return encoder;
}

void RS9_NFC(const unsigned char* sector, unsigned char* check) {
    Rs9NfcEncoder().Encode(sector, check);
}

void ComputeNFC_ECC_IMX35(const unsigned char* page, unsigned char* ecc, int offset) {
    RS9_NFC(page + offset, ecc);
}

void ComputeNFC_ECC_IMX25(const unsigned char* page, unsigned char* ecc, int offset) {
    ComputeNFC_ECC_IMX35(page, ecc, offset);
}

bool calc_spare(int n, const unsigned long* parity, unsigned char* sector) {
    if (n < 1 || n > 4 || parity == nullptr || sector == nullptr) return false;
    const unsigned symbols = 2 * static_cast<unsigned>(n);
    const unsigned bytes = (9 * symbols + 7) / 8;
    uint32_t highFirst[8];
    for (unsigned k = 0; k < symbols; ++k)
        highFirst[k] = static_cast<uint32_t>(parity[symbols - 1 - k] & 0x1FF);
    uint8_t out[kRs9NfcCheckBytes];
    RsPackSymbols(RsParityPack::LsbStream, 9, highFirst, symbols, out);
    for (unsigned i = 0; i < bytes; ++i)
        sector[kRs9NfcMessageBytes + i] = static_cast<unsigned char>(~out[i]);
    return true;
}
