#pragma once
// Systematic encoder of binary BCH codes: the parity of a message m(x) is the remainder of
// m(x) * x^r divided by the code's generator g(x) of degree r. One encoder serves every
// field, correction capability, message length and bit arrangement; an instance is
// described by BchParams.
//
// The division runs eight message bytes per step through eight 256-entry tables of
// remainders (slice-by-8); the tables are built once by the constructor. A built encoder is
// read-only, so one instance may serve any number of threads at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Which bit of a message byte is the higher-degree coefficient.
enum class BchBitOrder : uint8_t {
    MsbFirst,  // bit 7 of byte 0 is the highest coefficient of m(x)
    LsbFirst,  // bit 0 of byte 0 is the highest coefficient of m(x)
};

// How the r remainder coefficients fill the parity bytes.
enum class BchParityOrder : uint8_t {
    // x^(r-1) first, each byte filled from bit 7: a big-endian number left-aligned in the
    // bytes; unused low bits of the last byte are 0.
    HighFirstMsb,
    // The same big-endian number right-aligned: unused high bits of byte 0 are 0.
    HighFirstMsbRightAligned,
    // x^(r-1) first, each byte filled from bit 0, so the parity continues an LSB-first
    // message stream; unused high bits of the last byte are 0.
    HighFirstLsb,
    // x^0 first, each byte filled from bit 7 (byte 0 bit 7 is the constant term).
    LowFirstMsb,
    // x^0 first, each byte filled from bit 0: x^(8j + k) is bit k of byte j.
    LowFirstLsb,
};

struct BchParams {
    unsigned m = 0;              // field GF(2^m), 2 .. 16
    uint32_t primitivePoly = 0;  // field polynomial with its x^m term (x^15 + x + 1: 0x8003)
    unsigned t = 0;              // bits corrected: g(x) = lcm of the minimal polynomials
                                 // of alpha^1 .. alpha^2t
    size_t dataBytes = 0;        // message length of the shortened code, in bytes
    unsigned trailingZeroBits = 0;  // zero bits that follow the data in the message (for a
                                    // message that is not a whole number of bytes)
    BchBitOrder dataOrder = BchBitOrder::MsbFirst;
    BchParityOrder parityOrder = BchParityOrder::HighFirstMsb;
    size_t parityBytes = 0;      // bytes written (at most 128); 0 = just enough for r bits
    bool invertData = false;     // the message is the bitwise complement of the data
    bool invertParity = false;   // every parity byte (padding bits included) is complemented
};

class BchEncoder {
public:
    static constexpr unsigned kMaxParityBits = 512;
    static constexpr unsigned kMaxWords = kMaxParityBits / 64;

    // Running remainder of a message fed in several calls.
    struct State {
        std::array<uint64_t, kMaxWords> reg{};
    };

    // The generator is derived from m, primitivePoly and t.
    explicit BchEncoder(const BchParams& params);
    // The generator is given: degree + 1 coefficients (0 or 1), x^0 first. m bounds the
    // code length; primitivePoly and t are not used.
    BchEncoder(const BchParams& params, const uint8_t* generator, unsigned degree);

    // False when the parameters describe no usable code (field not primitive, no
    // generator, degree above kMaxParityBits, message too long for the code length 2^m - 1,
    // parityBytes too small or above 128). An encoder that is not valid writes nothing.
    bool Valid() const { return valid_; }
    unsigned ParityBits() const { return degree_; }
    size_t ParityBytes() const { return parityBytes_; }
    size_t DataBytes() const { return params_.dataBytes; }
    const BchParams& Params() const { return params_; }
    // Generator coefficients (0 or 1), x^0 first; empty when not valid.
    const std::vector<uint8_t>& Generator() const { return generator_; }

    // Parity of the DataBytes() bytes at data into parity[0 .. ParityBytes() - 1].
    void Encode(const uint8_t* data, uint8_t* parity) const;
    // Parity of a message of length bytes (a shorter message shortens the code further;
    // a longer one still gets its remainder by g(x)).
    void Encode(const uint8_t* data, size_t length, uint8_t* parity) const;

    // The same in several calls: Update may be called any number of times; the message is
    // the concatenation of the data of all calls.
    State Begin() const { return State{}; }
    void Update(State& state, const uint8_t* data, size_t length) const;
    void Finish(const State& state, uint8_t* parity) const;

private:
    using Kernel = void (*)(const uint64_t* tables, uint64_t* reg, const uint8_t* data,
                            size_t length, uint64_t invert);

    void Build(const uint8_t* generator, unsigned degree);

    BchParams params_;
    bool valid_ = false;
    unsigned degree_ = 0;
    unsigned words_ = 0;        // 64-bit words of the division register
    size_t parityBytes_ = 0;
    std::vector<uint8_t> generator_;
    std::array<uint64_t, kMaxWords> poly_{};  // g without x^r, aligned as the register
    std::vector<uint64_t> tables_;  // [slice 0..7][byte 0..255][word 0..words_-1]
    Kernel kernel_ = nullptr;
};
