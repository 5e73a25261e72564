#pragma once
// The relocation table "NR" that a target's boot code reads from the last page of
// block 0: magic 0x524E, the entry count, then one (bad block, replacement) pair per
// listed bad block, every field 16 bits. On an 8-bit device the fields are stored low
// byte first; on a 16-bit device the two bytes are exchanged so that each field is one
// device word. Block numbers and the count are stored as their low 16 bits.
#include <cstdint>

class RelocTableNR {
public:
    static constexpr uint16_t kMagic = 0x524E;
    static constexpr uint16_t kNoReplacement = 0xFFFF;

    // Bytes the table region takes for `reserved` entries: the header and 4 per entry.
    static constexpr uint64_t RegionBytes(uint64_t reserved) { return 4 + 4 * reserved; }

    // A writer over a page buffer of `bytes`; wordSize is the device's bytes per word.
    RelocTableNR(unsigned char* page, uint32_t bytes, uint32_t wordSize)
        : m_page(page), m_bytes(bytes), m_wordSize(wordSize) {}

    // Only 8-bit (1) and 16-bit (2) devices have a defined byte order.
    bool WordSizeSupported() const { return m_wordSize == 1 || m_wordSize == 2; }

    // Fills the whole page with 0xFF and writes the header with `count` entries. False,
    // and nothing written, without a page, with an unsupported word size or when the
    // header does not fit.
    bool Begin(uint32_t count);
    // Entry j: the bad block and its replacement, or 0xFFFF when the bad block lies at or
    // above `bound` (inside the reserved area). False, and nothing written, when the
    // entry would not fit in the page or the writer is not usable.
    bool Entry(uint32_t j, uint32_t badBlock, uint32_t replacement, uint64_t bound);

private:
    void Field(uint32_t at, uint16_t value);

    unsigned char* m_page;
    uint32_t m_bytes;
    uint32_t m_wordSize;
};
