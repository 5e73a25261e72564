#pragma once
// The streaming build of the FPGA NAND engine (ids 0xF112, 0xF117): the batch engine of
// SimFpga plus the mass-storage loader that fills the streaming page RAM from the host's
// image stream (SimHost::StreamTake).
//
// Page RAM: the ring of SimFpga::kZwRamBytes (0x4800) bytes at D + 0x18000, also seen at
// simmap::kStreamRingBase; ring addresses are taken modulo its size. It is used as two
// halves of 0x2400 bytes; a half holds whole pages (four of 2112 bytes).
//
// Loader registers:
//   0xFA800218  control: 0x400 load busy, 0x800/0x1000/0x2000 load errors, 0x4000 the half
//               the load address lies in (writing the other value moves the load address
//               to the start of that half), 0x20000 load strobe, 0x800000 address wrap,
//               bits 24-29 pages per load - 1, bits 30-31 page-RAM multiplexer.
//   0xFA800228  bytes per page of a load (0xFA800240 is its twin; both read back).
//   D + 0x250   load address x 2 (reads answer the current load address x 2).
// A strobe loads (pages) x (bytes per page) bytes from the stream at the load address,
// which moves on past them (wrapping at the ring's end in wrap mode; without it the bytes
// past the end are dropped and noted). The busy bit then shows for a few reads.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimFpga.h"

class SimHost;

class SimFpgaStream : public SimFpga {
public:
    static constexpr uint16_t kStreamingId = 0xF117;
    static constexpr uint32_t kRingBytes = kZwRamBytes;
    static constexpr uint32_t kHalfBytes = kRingBytes / 2;
    static constexpr BusAddr kRingWindow = 0xFA824000;
    static constexpr BusAddr kMsLength = 0xFA800228;
    static constexpr BusAddr kMsLength2 = 0xFA800240;
    static constexpr uint32_t kMsLoadBusy = 0x400;
    static constexpr uint32_t kMsLoadErrors = 0x800 | 0x1000 | 0x2000;
    static constexpr uint32_t kMsCurrentHalf = 0x4000;
    static constexpr uint32_t kMsLoadStrobe = 0x20000;
    static constexpr uint32_t kMsWrapMode = 0x800000;
    static constexpr unsigned kMsPagesShift = 24;

    explicit SimFpgaStream(SimHost& host, uint16_t fpgaId = kStreamingId, uint8_t revision = 0,
                           const sim::SimGeometry& geometry = sim::SimGeometry::Fmnd1g08u3b());

    uint32_t BusRead(BusAddr a, unsigned width) override;
    void BusWrite(BusAddr a, uint32_t v, unsigned width) override;

    // ---- Fixture access ----
    uint32_t LoadAddress() const { return m_loadAddr; }
    uint32_t ControlBits() const { return m_ctrl; }  // without busy, errors and strobe
    uint64_t Loads() const { return m_loads; }
    uint64_t LoadedBytes() const { return m_loadedBytes; }
    // n ring bytes from a ring address (wrapping).
    std::vector<uint8_t> RingBytes(uint32_t address, uint32_t n) const;

    // ---- Faults ----
    void SetLoadStuck(bool on) { m_stuck = on; }  // a load never ends (and brings nothing)
    void SetLoadErrors(uint32_t bits) { m_errorBits = bits & kMsLoadErrors; }  // shown after each load
    void SetLoadBusyReads(uint32_t n) { m_busyReads = n; }
    // Reads of the load address register answer the value XORed with this.
    void SetAddressReadFault(uint32_t xorMask) { m_addrReadXor = xorMask; }

    // Misuse of the loader seen (a strobe while busy, a load without a length, ...).
    const std::vector<std::string>& StreamNotes() const { return m_streamNotes; }

private:
    uint32_t HalfOf(uint32_t address) const { return address >= kHalfBytes ? 1u : 0u; }
    uint32_t ControlRead();
    void ControlWrite(uint32_t v);
    void Load();
    void RingPut(uint32_t address, uint8_t v);
    void StreamNote(const std::string& what);

    SimHost& m_host;
    uint32_t m_ctrl = 0;        // pages, wrap, multiplexer
    uint32_t m_loadAddr = 0;    // ring byte address of the next load
    uint32_t m_busyLeft = 0;    // reads that still show busy
    uint32_t m_busyReads = 3;
    uint32_t m_errorBits = 0;   // fault: errors every load ends with
    uint32_t m_shownErrors = 0; // errors of the last load
    bool m_stuck = false;
    uint32_t m_addrReadXor = 0;
    bool m_stuckLoad = false;   // a load started while stuck: busy for ever
    uint64_t m_loads = 0;
    uint64_t m_loadedBytes = 0;
    std::vector<std::string> m_streamNotes;
};
