#pragma once
// A scheme's special bad-block mark table (the codes of SPECIAL_BBMARK_E, one per spare
// word) in a host buffer: allocated once, preset to SKIP with END as its last entry, set
// only inside its bounds so that END always stays last, and returned to the host by its
// owner's destruction.
#include <cstdint>

#include "platform/FlashProgAPI.h"

class SpecialMarkTable {
public:
    SpecialMarkTable() = default;
    ~SpecialMarkTable() { Free(); }
    SpecialMarkTable(const SpecialMarkTable&) = delete;
    SpecialMarkTable& operator=(const SpecialMarkTable&) = delete;

    // n codes from the host's BufferAlloc, all SKIP but the last, END. False (and no
    // table) without a host, for n = 0 or when the host has no buffer.
    bool Allocate(FlashProgAPI* host, uint32_t n);
    bool Exists() const { return m_codes != nullptr; }
    uint32_t Size() const { return m_size; }

    // Sets entry i; false, and nothing written, without a table or for i at or past the
    // last entry (the END that closes the table).
    bool Set(uint32_t i, uint16_t code);
    // Entry i; END without a table or past its end.
    uint16_t At(uint32_t i) const;
    // The table as the engine reads it; null when there is none.
    const uint16_t* Codes() const { return m_codes; }

    void Free();

private:
    FlashProgAPI* m_host = nullptr;
    uint16_t* m_codes = nullptr;
    uint32_t m_size = 0;
};
