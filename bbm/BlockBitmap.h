#pragma once
// The two-bit block bitmap of the bad-block table pages: block b in byte b / 4, bits
// 2 x (b mod 4) and the next; 11 good, 00 bad, the remaining bytes 0xFF. The writer clears
// a block's pair; the reader takes 00 as bad and every other value as good.
#include <cstdint>

namespace bbm {

// The table byte of block b.
constexpr uint32_t BitmapByte(uint32_t b) { return b / 4; }

// Clears block b's pair in its table byte.
constexpr uint8_t BitmapMarkBad(uint8_t byte, uint32_t b) {
    return static_cast<uint8_t>(byte & ~(0x3u << (2 * (b % 4))));
}

// Block b's pair in its table byte reads bad (00).
constexpr bool BitmapIsBad(uint8_t byte, uint32_t b) { return ((byte >> (2 * (b % 4))) & 0x3u) == 0; }

}  // namespace bbm
