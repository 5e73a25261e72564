#pragma once
// Test side of the PocketMory pages: the 7-byte parity as the file system's byte-serial
// shift register computes it (seven bytes R0..R6 and the remainder table of the eight
// single-bit bytes), and the spare area of a 2048- or 4096-byte page built from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pmtest {

inline std::array<uint8_t, 7> RegisterParity(const uint8_t* data, size_t length) {
    static const uint8_t kT[8][7] = {
        {0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}, {0x28, 0xD7, 0x8A, 0x68, 0x2C, 0xE0, 0x38},
        {0x51, 0xAF, 0x14, 0xD0, 0x59, 0xC0, 0x70}, {0xA3, 0x5E, 0x29, 0xA0, 0xB3, 0x80, 0xE0},
        {0xA1, 0x0E, 0xD5, 0x66, 0x83, 0x5E, 0x28}, {0xA5, 0xAF, 0x2C, 0xEA, 0xE2, 0xE3, 0xB8},
        {0xAC, 0xEC, 0xDF, 0xF2, 0x21, 0x98, 0x98}, {0xBE, 0x6B, 0x39, 0xC3, 0xA7, 0x6E, 0xD8},
    };
    std::array<uint8_t, 7> r{};
    for (size_t i = 0; i < length; ++i) {
        const uint8_t f = static_cast<uint8_t>(r[0] ^ data[i]);
        uint8_t c[7] = {};
        for (int k = 0; k < 8; ++k)
            if ((f >> k) & 1)
                for (int j = 0; j < 7; ++j) c[j] ^= kT[k][j];
        r[0] = c[0] ^ r[1];
        r[1] = c[1] ^ r[2];
        r[2] = c[2] ^ r[3];
        r[3] = c[3] ^ r[4];
        r[4] = c[4] ^ r[5];
        r[5] = static_cast<uint8_t>(c[5] ^ (r[6] & 0xF8));
        r[6] = c[6];
    }
    return r;
}

// The spare area of a page of `mainBytes` main bytes (2048 or 4096) and `spareBytes`
// spare bytes: FF 00 FF FF, byte 8 0x00 on the context page (kind 1), each sector's
// parity and a 0x00, the parity of spare bytes 4 .. 15 + 8n padded with 0xFF to 512
// bytes, a 0x00 and its copy.
inline std::vector<uint8_t> Spare(const std::vector<uint8_t>& main, size_t spareBytes, int kind) {
    const size_t n = main.size() / 512;
    std::vector<uint8_t> sp(spareBytes, 0xFF);
    sp[1] = 0x00;
    if (kind == 1) sp[8] = 0x00;
    for (size_t s = 0; s < n; ++s) {
        const std::array<uint8_t, 7> p = RegisterParity(main.data() + 512 * s, 512);
        std::memcpy(sp.data() + 16 + 8 * s, p.data(), 7);
        sp[23 + 8 * s] = 0x00;
    }
    std::vector<uint8_t> block(512, 0xFF);
    std::memcpy(block.data(), sp.data() + 4, 12 + 8 * n);
    const std::array<uint8_t, 7> p = RegisterParity(block.data(), 512);
    std::memcpy(sp.data() + 16 + 8 * n, p.data(), 7);
    sp[23 + 8 * n] = 0x00;
    std::memcpy(sp.data() + 24 + 8 * n, sp.data() + 16 + 8 * n, 8);
    return sp;
}

}  // namespace pmtest
