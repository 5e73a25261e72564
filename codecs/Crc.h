#pragma once
// One table-driven CRC for every checksum the schemes write: a model (width, polynomial,
// initial register, bit order, final XOR) builds its 256-entry table, and each named
// checksum is a row of models below or a thin wrapper over a row's table where its
// register runs in an unusual way.
#include <array>
#include <cstddef>
#include <cstdint>

struct CrcModel {
    uint8_t width;    // register width in bits, 8 .. 32
    uint32_t poly;    // generator in its normal form (most significant bit first), top bit implied
    uint32_t init;    // the register before the first byte, as the register holds it
    bool reflected;   // bytes enter least significant bit first (right-shifting register)
    uint32_t xorOut;  // XORed into the register for the result
};

class CrcTable {
public:
    // The table of the model's polynomial in its bit order: entry i is the register i (at
    // the top of the register, or at its bottom when reflected) after eight shifts.
    constexpr explicit CrcTable(const CrcModel& model) : m_model(model), m_mask(MaskOf(model.width)) {
        const uint32_t top = uint32_t{1} << (model.width - 1);
        const uint32_t rpoly = Reflect(model.poly, model.width);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t reg = model.reflected ? i : i << (model.width - 8);
            for (int k = 0; k < 8; ++k) {
                if (model.reflected)
                    reg = (reg & 1u) != 0 ? (reg >> 1) ^ rpoly : reg >> 1;
                else
                    reg = (reg & top) != 0 ? (reg << 1) ^ model.poly : reg << 1;
            }
            m_table[i] = reg & m_mask;
        }
        // Entry i after sixteen shifts: eight more through the table.
        const unsigned shift = model.width - 8u;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t e = m_table[i];
            m_table16[i] = model.reflected ? (e >> 8) ^ m_table[e & 0xFFu]
                                           : ((e << 8) & m_mask) ^ m_table[(e >> shift) & 0xFFu];
        }
    }

    constexpr uint32_t operator[](uint32_t i) const { return m_table[i & 0xFFu]; }
    constexpr const CrcModel& Model() const { return m_model; }

    // The register after the bytes, from reg (no initial value, no final XOR). Registers of
    // 16 bits and more take two bytes per step (the two look-ups do not wait on each other).
    constexpr uint32_t Update(uint32_t reg, const unsigned char* data, size_t n) const {
        const unsigned shift = m_model.width - 8u;
        size_t i = 0;
        if (m_model.width >= 16) {
            if (m_model.reflected) {
                for (; i + 2 <= n; i += 2) {
                    const uint32_t x = reg ^ (uint32_t{data[i]} | (uint32_t{data[i + 1]} << 8));
                    reg = (reg >> 16) ^ m_table16[x & 0xFFu] ^ m_table[(x >> 8) & 0xFFu];
                }
            } else {
                const unsigned shift16 = m_model.width - 16u;
                for (; i + 2 <= n; i += 2) {
                    const uint32_t x = ((reg >> shift16) ^ ((uint32_t{data[i]} << 8) | data[i + 1])) & 0xFFFFu;
                    reg = ((reg << 16) & m_mask) ^ m_table16[x >> 8] ^ m_table[x & 0xFFu];
                }
            }
        }
        for (; i < n; ++i) {
            if (m_model.reflected)
                reg = (reg >> 8) ^ m_table[(reg ^ data[i]) & 0xFFu];
            else
                reg = ((reg << 8) & m_mask) ^ m_table[((reg >> shift) ^ data[i]) & 0xFFu];
        }
        return reg & m_mask;
    }

    // The checksum of the bytes: initial register, every byte, final XOR.
    constexpr uint32_t Compute(const unsigned char* data, size_t n) const {
        return (Update(m_model.init & m_mask, data, n) ^ m_model.xorOut) & m_mask;
    }

    static constexpr uint32_t Reflect(uint32_t v, unsigned width) {
        uint32_t r = 0;
        for (unsigned k = 0; k < width; ++k) r |= ((v >> k) & 1u) << (width - 1 - k);
        return r;
    }

private:
    static constexpr uint32_t MaskOf(unsigned width) {
        return width >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << width) - 1u;
    }

    CrcModel m_model;
    uint32_t m_mask;
    std::array<uint32_t, 256> m_table{};
    std::array<uint32_t, 256> m_table16{};
};

// ---- The rows ----

// CRC32_M: the most-significant-bit-first table of 0x04C11DB7 (crctab), run in augmented
// form by calc_crc; its init and final XOR are the complements applied there.
inline constexpr CrcModel kCrc32M{32, 0x04C11DB7u, 0xFFFFFFFFu, false, 0xFFFFFFFFu};

// The table crctab of CRC32_M (built once, at compile time).
const CrcTable& crc32_init();

// CRC32_M of n bytes: the register starts as the complement of the first four bytes read
// big-endian; each further byte is shifted in at the bottom while the byte that falls out
// at the top selects the table entry XORed in; the result is the complement. Equal to
// ~(CRC-32/MPEG-2 of all but the last four bytes XOR those four read big-endian).
// Fewer than four bytes are taken as they are, read big-endian.
uint32_t calc_crc(const unsigned char* data, size_t n);

// CRC32_R: the reflected table of 0x04C11DB7 (the right-shifting register's 0xEDB88320),
// the caller's initial register and no final XOR. The UBI headers start it from
// 0xFFFFFFFF, which gives the complement of the common CRC-32.
inline constexpr CrcModel kCrc32R{32, 0x04C11DB7u, 0xFFFFFFFFu, true, 0u};

// The table crc32_table of CRC32_R (built once, at compile time).
const CrcTable& crc32_table();

// CRC32_R of length bytes from the register crc: crc = T[(crc ^ b) & 0xFF] ^ (crc >> 8)
// for each byte b. A length of 0 or less returns crc unchanged.
uint32_t crc32(uint32_t crc, const unsigned char* data, int length);

// CRC32_ZIMG: the table of CRC32_M (most significant bit first) run on a register that
// shifts right, over 32-bit values taken as numbers: r = ~w0; for each further value four
// times r = T[r & 0xFF] ^ (r >> 8), then r ^= wi; the result is ~r. No count gives
// 0xFFFFFFFF and reads nothing.
uint32_t Crc32Zimg(const uint32_t* words, size_t count);
// The same over count values word(0), word(1), ... produced on request.
template <class Word>
uint32_t Crc32ZimgOf(size_t count, Word word) {
    if (count == 0) return 0xFFFFFFFFu;
    const CrcTable& table = crc32_init();
    uint32_t r = ~static_cast<uint32_t>(word(size_t{0}));
    for (size_t i = 1; i < count; ++i) {
        for (int k = 0; k < 4; ++k) r = table[r & 0xFFu] ^ (r >> 8);
        r ^= static_cast<uint32_t>(word(i));
    }
    return ~r;
}
// The same over the little-endian 32-bit values of n bytes; n not a multiple of 4 (or 0)
// gives 0xFFFFFFFF.
uint32_t Crc32ZimgLE(const unsigned char* bytes, size_t n);

// CRC16_8005: 0x8005 from 0x4F4E, most significant bit first, no final XOR ("abc" gives
// 0x6B11).
inline constexpr CrcModel kCrc16_8005{16, 0x8005u, 0x4F4Eu, false, 0u};

// CRC16_8005 of n bytes. Reentrant.
uint16_t CRC16_8005(const unsigned char* data, size_t n);

// The HCC EFFS table-page CRC: a right-shifting register with 0x84088000 (the reflected
// form of 0x00011021) from 1, bytes least significant bit first, no final XOR ("abc"
// gives 0x03794644).
inline constexpr CrcModel kCrcHccEffs{32, 0x00011021u, 1u, true, 0u};

// The HCC EFFS CRC of n bytes. Reentrant.
uint32_t HccEffsCrc(const unsigned char* data, size_t n);

// The HCC EFFS check word of n bytes: with the bits numbered j = 8 x byte index + bit
// index (bit 0 the least significant; the same as bit j of the little-endian 32-bit words
// in order), the XOR over every set bit of (j + 1) x 0xFFFF modulo 2^32. All-zero data
// gives 0. Reentrant.
uint32_t HccEffsCheckWord(const unsigned char* data, size_t n);

// CRC-16/MCRF4XX: 0x1021 reflected (the right-shifting register's 0x8408) from 0xFFFF, no
// final XOR ("123456789" gives 0x6F91).
inline constexpr CrcModel kCrc16Mcrf4xx{16, 0x1021u, 0xFFFFu, true, 0u};

// CRC-16/MCRF4XX of n bytes. Reentrant.
uint16_t Crc16Mcrf4xx(const unsigned char* data, size_t n);
