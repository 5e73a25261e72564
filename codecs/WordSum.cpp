/*
 * Adds little-endian 32-bit words from a byte buffer, wrapping on overflow.
 */
#include "codecs/WordSum.h"

#include "include/ByteOrder.h"

uint32_t WordSum(const unsigned char* bytes, size_t words) {
    uint32_t sum = 0;
    for (size_t k = 0; k < words; ++k) sum += LoadLE32(bytes + 4 * k);
    return sum;
}
