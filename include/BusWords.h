#pragma once
// Page buffers and bus words. On an 8-bit bus a word is one byte; on a 16-bit bus the
// words of image and page buffers stand big-endian (the target's order), so byte 2i is
// the high byte of word i. The engine and every scheme convert through these, never
// through a cast.
#include <cstdint>

#include "include/ByteOrder.h"

// Word `index` of a buffer on a bus of busWidth bits (8 or 16).
inline uint16_t BusWordGet(const unsigned char* buf, uint32_t index, unsigned busWidth) {
    return busWidth == 16 ? LoadBE16(buf + 2u * index) : buf[index];
}

// Stores word `index`; on an 8-bit bus the low byte.
inline void BusWordPut(unsigned char* buf, uint32_t index, uint16_t word, unsigned busWidth) {
    if (busWidth == 16)
        StoreBE16(buf + 2u * index, word);
    else
        buf[index] = static_cast<unsigned char>(word);
}

// `count` words of a buffer into bus words, and back.
inline void BusWordsFromBuffer(const unsigned char* buf, uint16_t* words, uint32_t count, unsigned busWidth) {
    for (uint32_t i = 0; i < count; ++i) words[i] = BusWordGet(buf, i, busWidth);
}
inline void BusWordsToBuffer(const uint16_t* words, unsigned char* buf, uint32_t count, unsigned busWidth) {
    for (uint32_t i = 0; i < count; ++i) BusWordPut(buf, i, words[i], busWidth);
}

// Exchanges the two bytes of every 16-bit word of the first `bytes` bytes of a buffer
// (an odd last byte stays).
inline void BusWordBytesExchange(unsigned char* buf, uint32_t bytes) {
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        const unsigned char b = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = b;
    }
}
