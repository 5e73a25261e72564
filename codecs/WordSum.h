#pragma once
// The sum modulo 2^32 of `words` little-endian 32-bit words from bytes[0] on (the check
// word of the MTK table pages). Reentrant.
#include <cstddef>
#include <cstdint>

uint32_t WordSum(const unsigned char* bytes, size_t words);
