#pragma once
// The Monahans (PXA3xx) relocation-table core: the image one to one, every bad block
// replaced from the reserved area at the device end (handed out downward from "MON: Next
// Block of Reserved Area" - 1), and each socket's "NR" table over the start of block 0's
// last page. The schemes over it differ in two places only: the code written into the
// table page's spare area ("Spare area" non-zero) and the on-chip ECC state per block.
#include <cstdint>

#include "schemes/reserved/RelocTableScheme.h"

class MonahansScheme : public RelocTableScheme {
public:
    static constexpr uint32_t kDefaultReserved = 16;
    static constexpr uint32_t kForceFFPages = 24;  // ppb - 24 .. ppb - 2 left erased on request

    int Initialize() override;

protected:
    // name: the class name the debug lines carry.
    MonahansScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const char* name);
    ~MonahansScheme() override;

    // The table page's spare code; the default is the 6-byte Hamming code of each sector.
    virtual void TableSpareCode(unsigned char* page);
    // A scheme's own settings: right after the base initialisation, and after "Spare area".
    virtual void SettingsFirst() {}
    virtual void SettingsAfterSpare() {}

    // Main-area sectors of 512 bytes.
    uint32_t Sectors() const { return m_mainarea_sz_bytes / 512; }
    // The 6-byte Hamming code of each sector, in device-word order.
    void SixByteCodes(unsigned char* page) const;
    // Spare bytes 16s + 8 .. 16s + 15 of each sector s set to 0xFF (the chip's own ECC
    // fields stay erased).
    void InternalEccFieldsErase(unsigned char* page) const;

    bool m_update_ecc = false;

private:
    void TableEccAdd(unsigned char* page) final;
    bool LeftErased(uint32_t page) const final;
    void WordSizeUnsupported() final;
    uint32_t FailedSocketBlock(uint32_t blk) const final { return blk; }
    bool ReplacementsUsable(int s, const uint32_t* repl, uint32_t n) const final;

    const char* m_name;
    bool m_force_ff = false;
};
