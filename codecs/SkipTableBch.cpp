#include "codecs/SkipTableBch.h"

#include <array>
#include <cstring>

#include "codecs/BchEncoder.h"

namespace {

BchParams Row(unsigned m, uint32_t poly, unsigned t, size_t bytes, BchBitOrder order,
              BchParityOrder parityOrder, size_t parityBytes, bool inverted) {
    BchParams p;
    p.m = m;
    p.primitivePoly = poly;
    p.t = t;
    p.dataBytes = bytes;
    p.dataOrder = order;
    p.parityOrder = parityOrder;
    p.parityBytes = parityBytes;
    p.invertData = inverted;
    p.invertParity = inverted;
    return p;
}

BchParams ParamsOf(SkipTableBch row) {
    using O = BchBitOrder;
    using P = BchParityOrder;
    switch (row) {
    case SkipTableBch::Mx51T8: return Row(13, 0x201B, 8, 524, O::MsbFirst, P::HighFirstMsb, 13, true);
    case SkipTableBch::Imx51T4: return Row(13, 0x201B, 4, 520, O::MsbFirst, P::HighFirstMsb, 7, true);
    case SkipTableBch::Ecc7Byte: return Row(13, 0x201B, 4, 520, O::MsbFirst, P::HighFirstMsb, 7, false);
    case SkipTableBch::Bch12: return Row(13, 0x201B, 12, 518, O::MsbFirst, P::HighFirstMsb, 20, false);
    case SkipTableBch::Sns: return Row(14, 0x4443, 12, 1033, O::LsbFirst, P::HighFirstLsb, 21, false);
    case SkipTableBch::Sg18: return Row(14, 0x402B, 18, 1024, O::LsbFirst, P::HighFirstLsb, 32, false);
    }
    return {};
}

// The i.MX51 forms: the words' bytes exchanged so that the encoder's MSB-first stream is
// bit 15 down of every little-endian word; the parity (complemented, its unused low bits
// 1) and a 0xFF byte, then every pair of output bytes exchanged.
template <size_t Bytes, size_t Out>
void SwappedPairs(SkipTableBch row, const unsigned char* data, unsigned char* ecc) {
    std::array<unsigned char, Bytes> words;
    for (size_t i = 0; i < Bytes; i += 2) {
        words[i] = data[i + 1];
        words[i + 1] = data[i];
    }
    std::array<unsigned char, Out> out;
    SkipTableBchEncoder(row).Encode(words.data(), out.data());
    out[Out - 1] = 0xFF;
    for (size_t i = 0; i < Out; i += 2) {
        ecc[i] = out[i + 1];
        ecc[i + 1] = out[i];
    }
}

}  // namespace

const BchEncoder& SkipTableBchEncoder(SkipTableBch row) {
    static const BchEncoder mx51(ParamsOf(SkipTableBch::Mx51T8));
    static const BchEncoder imx51(ParamsOf(SkipTableBch::Imx51T4));
    static const BchEncoder ecc7(ParamsOf(SkipTableBch::Ecc7Byte));
    static const BchEncoder bch12(ParamsOf(SkipTableBch::Bch12));
    static const BchEncoder sns(ParamsOf(SkipTableBch::Sns));
    static const BchEncoder sg18(ParamsOf(SkipTableBch::Sg18));
    switch (row) {
    case SkipTableBch::Mx51T8: return mx51;
    case SkipTableBch::Imx51T4: return imx51;
    case SkipTableBch::Ecc7Byte: return ecc7;
    case SkipTableBch::Bch12: return bch12;
    case SkipTableBch::Sns: return sns;
    case SkipTableBch::Sg18: break;
    }
    return sg18;
}

void ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* ecc) {
    SwappedPairs<524, 14>(SkipTableBch::Mx51T8, data, ecc);
}

void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* ecc) {
    SwappedPairs<520, 8>(SkipTableBch::Imx51T4, data, ecc);
}

int ecc_caculator(const unsigned char* data, size_t length, unsigned char* code) {
    if (length > kEccCaculatorMaxBytes || code == nullptr || (data == nullptr && length != 0)) return -1;
    SkipTableBchEncoder(SkipTableBch::Ecc7Byte).Encode(data, length, code);
    return 0;
}

void BCH12_Encode(const unsigned char* sector, unsigned char* parity) {
    SkipTableBchEncoder(SkipTableBch::Bch12).Encode(sector, parity);
}

void iGenBch(const unsigned char* data, unsigned char* spare) {
    const BchEncoder& enc = SkipTableBchEncoder(SkipTableBch::Sns);
    BchEncoder::State state = enc.Begin();
    enc.Update(state, data, 1024);
    enc.Update(state, spare, 9);
    enc.Finish(state, spare + 9);
}

void Ecc_bch_1kIn_Out32Byte(const unsigned char* data, unsigned char* parity) {
    SkipTableBchEncoder(SkipTableBch::Sg18).Encode(data, parity);
}

void GenEccReConstruct(unsigned char* page) {
    unsigned char a[32], b[32];
    Ecc_bch_1kIn_Out32Byte(page, a);
    Ecc_bch_1kIn_Out32Byte(page + 1024, b);
    std::memmove(page + 1056, page + 1024, 1024);
    std::memcpy(page + 1024, a, 32);
    std::memcpy(page + 2080, b, 32);
}
