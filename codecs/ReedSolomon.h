#pragma once
// Systematic Reed-Solomon encoder over GF(2^m): the check symbols of a message M(x) are the
// remainder of M(x) * x^R divided by g(x) = (x + alpha^b)(x + alpha^(b+1)) .. (x +
// alpha^(b+R-1)), b the first root and R the root count (2t for a code correcting t
// symbols). One encoder serves every field, root set, message length and arrangement of
// symbols in bytes; an instance is described by RsParams.
//
// The division register holds the R remainder symbols in 16-bit lanes of 64-bit words, so
// one message symbol is a shift by one lane and an XOR of one row of feedback products.
// The constructor builds the generator and that table (2^m rows) once; a built encoder is read-only, so one instance may serve any number of
// threads at once.
#include <cstddef>
#include <cstdint>
#include <vector>

// How the message bytes become symbols, the first symbol being the highest coefficient.
enum class RsSymbolCut : uint8_t {
    // The bytes as one bit stream, least significant bit first (bit 0 of byte 0 is stream
    // bit 0); symbol i holds stream bits m*i .. m*i + m - 1, bit k of the symbol being
    // stream bit m*i + k. A last, partial symbol has its missing high bits 0.
    LsbStream,
    // Every byte is one symbol (its high m - 8 bits 0); needs m >= 8.
    BytePerSymbol,
    // Every byte is one symbol, its bits reversed into the top 8 symbol bits (byte bit 0
    // is symbol bit m - 1, bit 7 symbol bit m - 8; the low m - 8 bits 0); needs m >= 8.
    ByteReversedHigh,
};

// How the R check symbols, highest coefficient first, fill the check bytes.
enum class RsParityPack : uint8_t {
    // Each symbol least significant bit first into a bit stream read out least significant
    // bit first: the stream continues an LsbStream message.
    LsbStream,
    // Each symbol most significant bit first into a bit string read out most significant
    // bit first (byte 0 bit 7 is the top bit of the first symbol).
    MsbStream,
};

struct RsParams {
    unsigned m = 0;              // field GF(2^m), 2 .. 16
    uint32_t primitivePoly = 0;  // field polynomial with its x^m term (x^9 + x^4 + 1: 0x211)
    unsigned firstRoot = 1;      // b: the roots are alpha^b .. alpha^(b + R - 1)
    unsigned rootCount = 0;      // R, the check symbols, 1 .. kMaxRoots
    size_t dataBytes = 0;        // message length in bytes
    RsSymbolCut cut = RsSymbolCut::LsbStream;
    // Data byte i is read from offset i ^ dataByteXor (1: byte pairs swapped, as 16-bit
    // little-endian words read high byte first); dataBytes must be a multiple of
    // dataByteXor + 1.
    unsigned dataByteXor = 0;
    RsParityPack pack = RsParityPack::LsbStream;
    // Check byte i is stored at i ^ parityByteXor; the check byte count (whole bytes for
    // m * R bits) must be a multiple of parityByteXor + 1.
    unsigned parityByteXor = 0;
    bool invertData = false;    // the message is the bitwise complement of the data
    bool invertParity = false;  // every check byte (padding bits included) is complemented
};

// The count check symbols s[0] (highest coefficient) .. s[count - 1], m bits each, packed
// as pack says into out[0 .. (m * count + 7) / 8 - 1]; unused bits of the last byte 0.
void RsPackSymbols(RsParityPack pack, unsigned m, const uint32_t* s, unsigned count,
                   uint8_t* out);

class ReedSolomonEncoder {
public:
    static constexpr unsigned kMaxRoots = 64;

    explicit ReedSolomonEncoder(const RsParams& params);

    // False when the parameters describe no usable code (field not primitive, root count
    // 0 or above kMaxRoots, a root set that reaches the field's order, message plus check
    // symbols longer than the code length 2^m - 1, byte swaps that do not fit the lengths).
    // An encoder that is not valid writes nothing.
    bool Valid() const { return valid_; }
    const RsParams& Params() const { return params_; }
    size_t DataBytes() const { return params_.dataBytes; }
    size_t MessageSymbols() const { return symbols_; }
    size_t ParityBytes() const { return parityBytes_; }
    // g(x), coefficients as m-bit field values, x^0 first, R + 1 of them (the last is 1);
    // empty when not valid.
    const std::vector<uint32_t>& Generator() const { return generator_; }

    // The check bytes of the DataBytes() bytes at data into parity[0 .. ParityBytes() - 1].
    void Encode(const uint8_t* data, uint8_t* parity) const;

private:
    RsParams params_;
    bool valid_ = false;
    size_t symbols_ = 0;
    size_t parityBytes_ = 0;
    std::vector<uint32_t> generator_;
    unsigned words_ = 0;  // 64-bit words of the register
    // Row f: the products f * g_j in the register's lanes, x^(R-1) in the top lane of
    // word 0 and x^j R - 1 - j lanes below it.
    std::vector<uint64_t> feedback_;
};
