#include "codecs/Crc.h"

namespace {

constexpr CrcTable kCrc32MTable{kCrc32M};
constexpr CrcTable kCrc32RTable{kCrc32R};
constexpr CrcTable kCrc16_8005Table{kCrc16_8005};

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

uint16_t CRC16_8005(const unsigned char* data, size_t n) {
    return static_cast<uint16_t>(kCrc16_8005Table.Compute(data, n));
}
