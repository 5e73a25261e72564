#include "codecs/Crc.h"

#include <bit>

#include "include/ByteOrder.h"

namespace {

constexpr CrcTable kCrc32MTable{kCrc32M};
constexpr CrcTable kCrc32RTable{kCrc32R};
constexpr CrcTable kCrc16_8005Table{kCrc16_8005};
constexpr CrcTable kCrcHccEffsTable{kCrcHccEffs};
constexpr CrcTable kCrc16Mcrf4xxTable{kCrc16Mcrf4xx};

}  // namespace

const CrcTable& crc32_init() { return kCrc32MTable; }

uint32_t calc_crc(const unsigned char* data, size_t n) {
    const CrcTable& table = kCrc32MTable;
    uint32_t reg = 0;
    size_t i = 0;
    for (; i < n && i < 4; ++i) reg = (reg << 8) | data[i];
    reg ^= table.Model().init;
    for (; i < n; ++i) reg = ((reg << 8) | data[i]) ^ table[reg >> 24];
    return reg ^ table.Model().xorOut;
}

const CrcTable& crc32_table() { return kCrc32RTable; }

uint32_t crc32(uint32_t crc, const unsigned char* data, int length) {
    if (length <= 0 || data == nullptr) return crc;
    return kCrc32RTable.Update(crc, data, static_cast<size_t>(length));
}

uint32_t Crc32Zimg(const uint32_t* words, size_t count) {
    if (words == nullptr) count = 0;
    return Crc32ZimgOf(count, [words](size_t i) { return words[i]; });
}

uint32_t Crc32ZimgLE(const unsigned char* bytes, size_t n) {
    if (bytes == nullptr || n % 4 != 0) return 0xFFFFFFFFu;
    return Crc32ZimgOf(n / 4, [bytes](size_t i) { return LoadLE32(bytes + 4 * i); });
}

uint16_t CRC16_8005(const unsigned char* data, size_t n) {
    return static_cast<uint16_t>(kCrc16_8005Table.Compute(data, n));
}

uint32_t HccEffsCrc(const unsigned char* data, size_t n) {
    if (data == nullptr) n = 0;
    return kCrcHccEffsTable.Compute(data, n);
}

uint32_t HccEffsCheckWord(const unsigned char* data, size_t n) {
    uint32_t word = 0;
    if (data == nullptr) return word;
    for (size_t i = 0; i < n; ++i) {
        // (j + 1) x 0xFFFF for the byte's bits j = 8i .. 8i + 7, modulo 2^32.
        const uint32_t first = static_cast<uint32_t>(8 * i + 1) * 0xFFFFu;
        for (unsigned b = data[i]; b != 0; b &= b - 1) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(b));
            word ^= first + k * 0xFFFFu;
        }
    }
    return word;
}

uint16_t Crc16Mcrf4xx(const unsigned char* data, size_t n) {
    if (data == nullptr) n = 0;
    return static_cast<uint16_t>(kCrc16Mcrf4xxTable.Compute(data, n));
}
