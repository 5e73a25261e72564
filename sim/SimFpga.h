#pragma once
// The programmer's FPGA NAND engine with its four sockets (one SimNand each, all of the
// geometry given at construction), as the module sees it behind the FPGA window and the
// streaming block.
//
// Address map (D = simmap::kFpgaBase):
//   host registers  simmap::FpgaRegAddr(id), id 0..63, each a 32-bit slot: a 32-bit access
//                   reaches the whole register, a 16-bit access at the slot address bits
//                   0-15 (at slot + 2 bits 16-31), an 8-bit access at slot + k byte k.
//                   0-3 per-socket data, 4 ADX (control lines), 5 control, 6 socket,
//                   7 data mask, 8 pin control, 9 pin control 2, 12 version (read only:
//                   id in bits 0-15, revision in bits 24-31), 13-16 per-socket read-back
//                   (read only), 21 pin function, 26 mode; the rest read back writes.
//   ports           kSingleSktPort, kGangSktPort (16-bit data ports), kGangComparePort
//                   (expected value), kGangCompareMask (bits left out of the compare).
//   state machine   D + 0x80 control/status, 0x84 configuration, 0x88 page count,
//                   0x8C compare result, 0x90/0x94/0x98 switch masks, 0xA0 pin flags,
//                   0xA4 bit-error counters, 0xA8 external pins, 0xAC busy-poll delay,
//                   0xB0 streaming offset, 0x250 streaming RAM address.
//   RAMs            D + 0x10000 page buffer 1, 0x12000 address RAM, 0x14000 page buffer 2,
//                   0x16000 bit-error records (ids 0xF116, 0xF117), 0x18000 streaming page
//                   RAM (0x4800 bytes). 32-bit words; the page bytes stand in each word most
//                   significant first, so byte n of a page is at D + 0x10000 + n.
//   streaming block simmap::kStreamBase..: registers that read back (the load strobe and
//                   the load busy/error bits read 0); they do not change the data path.
//
// Gang cycles: a write to the gang port reaches every active socket (socket register bits
// 12-15) whose CE is low: a command cycle while the CLE line is set in ADX, an address
// cycle while ALE is set, else a data cycle. Each socket takes (value & ~mask) |
// (its per-socket data & mask), mask = the data mask register, so 0xFFFF sends each socket
// its own register. A write to the compare port latches the expected value; each read of
// the gang port runs one read cycle on every active socket, keeps each socket's value in its
// read-back register and answers bit i for each socket whose value differs from the
// expected value (per-socket data under the data mask, as for writes) outside the compare
// mask. An 8-bit device drives bits 0-7; bits 8-15 read 0. A 16-bit device drives all 16
// bits of a data cycle; commands and addresses use bits 0-7.
//
// The single-socket port reaches one socket: the read-DUT field (socket register bits 8-9)
// in single-socket mode (control 0x200), else the lowest active socket.
//
// CLE/ALE lines: ADX bits 4/5 while the legacy pin set-up is on (mode register 0x100, CE of
// socket i = ADX bit i, set = high), else the adapter wiring (default CLE on A29 = bit 29,
// ALE on A28 = bit 28) and the host's CE pin.
//
// Batch engine (builds 0xF110, 0xF111, 0xF116 and the streaming builds 0xF112, 0xF117): a
// write setting 0x100 in the control register programs one page on every active socket
// (0x80, the address bytes, the data, 0x10, the wait for ready and a status read); 0x200
// reads one page (0x00, the address, 0x30 when configured) and compares it with the page
// RAM; 0x400 compares the next bytes of the page already read out. Data: page buffer 1, or
// with bit 29 of the page count the buffer (bits 16-28) x 4 bytes after it; the streaming
// builds take it from the streaming RAM at the offset register. Address: the address RAM
// block at word 0, or word 8 with bit 29; word w, byte lane k is socket k's cycle w; the
// configuration's bits 0-2 give the number of cycles. After the transfer the control
// register shows busy for a few reads, then bits 4-7 name the sockets that timed out, failed
// the program status (fail bit set or write protected) or, with interleaved verify (0x20),
// read back wrong. Compares set the compare result (one bit per socket that differs), the
// bit-error counters (4 bits per socket at bits 4i on 0xF110/0xF111, 8 bits at bits 8i on
// the others, saturating) and, on 0xF116/0xF117, one record per differing byte (offset in
// bits 16-31, socket j's corrected-bit count in nibble j), at most 255. 0x10000 resets the
// state machine and its results.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "include/AlgorithmTypes.h"
#include "sim/SimBus.h"
#include "sim/SimNand.h"

class SimFpga : public SimBusDevice {
public:
    static constexpr int kSockets = 4;
    static constexpr uint16_t kDefaultId = 0xF116;
    static constexpr uint8_t kDefaultRevision = 5;

    // D-relative registers.
    static constexpr BusAddr kSmCtrl = 0x80;
    static constexpr BusAddr kSmConfig = 0x84;
    static constexpr BusAddr kSmPageCount = 0x88;
    static constexpr BusAddr kSmCompQ = 0x8C;
    static constexpr BusAddr kSmSwitchMask = 0x90;  // three: 0x90, 0x94, 0x98
    static constexpr BusAddr kSmPinFlags = 0xA0;
    static constexpr BusAddr kSmBitErr = 0xA4;
    static constexpr BusAddr kSmExtPin = 0xA8;
    static constexpr BusAddr kSmBusyWait = 0xAC;
    static constexpr BusAddr kSmZwOffset = 0xB0;
    static constexpr BusAddr kSmBramAddr = 0x250;
    // D-relative RAMs.
    static constexpr BusAddr kBram1 = 0x10000;
    static constexpr BusAddr kAddrRam = 0x12000;
    static constexpr BusAddr kBram2 = 0x14000;
    static constexpr BusAddr kErrBitRam = 0x16000;
    static constexpr BusAddr kZwRam = 0x18000;
    static constexpr BusAddr kZwRamBytes = 0x4800;
    static constexpr BusAddr kRamEnd = kZwRam + kZwRamBytes;
    static constexpr uint32_t kBufferBytes = 0x2000;
    static constexpr uint32_t kErrBitRecords = 255;
    // Streaming block.
    static constexpr BusAddr kMsCtrl = 0xFA800218;

    // Control register bits.
    static constexpr uint32_t kCtrlBusy = 0x1;
    static constexpr uint32_t kCtrlDutFailShift = 4;
    static constexpr uint32_t kCtrlStartProgram = 0x100;
    static constexpr uint32_t kCtrlStartCompare = 0x200;
    static constexpr uint32_t kCtrlStartCompareNext = 0x400;
    static constexpr uint32_t kCtrlReset = 0x10000;
    static constexpr uint32_t kCtrlStreamInput = 0x20000;
    static constexpr uint32_t kPageCountSecond = 0x20000000;

    explicit SimFpga(uint16_t fpgaId = kDefaultId, uint8_t revision = kDefaultRevision,
                     const sim::SimGeometry& geometry = sim::SimGeometry::Fmnd1g08u3b());

    uint32_t BusRead(BusAddr a, unsigned width) override;
    void BusWrite(BusAddr a, uint32_t v, unsigned width) override;

    SimNand& Nand(int socket) { return m_nand.at(static_cast<size_t>(socket)); }
    const SimNand& Nand(int socket) const { return m_nand.at(static_cast<size_t>(socket)); }
    // The four devices' geometry.
    const sim::SimGeometry& Geometry() const { return m_nand.front().Geometry(); }

    uint16_t Id() const { return m_id; }
    uint8_t Revision() const { return m_rev; }
    bool HasStateMachine() const;
    bool HasErrBitRam() const { return m_id == 0xF116 || m_id == 0xF117; }
    bool IsStreamingBuild() const { return m_id == 0xF112 || m_id == 0xF117; }

    // ---- What the host drives (the programmer forwards it) ----
    void HostPinLevel(PIN_NAME_E pin, PIN_LEVEL_E level);  // CE and WP reach every socket
    void SetDevicePower(bool on);
    void SetAccessTimeNs(uint32_t ns);  // 0 = the devices' default
    // Adapter wiring of CLE and ALE outside the legacy pin set-up (ADX bit masks).
    void SetControlLines(uint32_t cleMask, uint32_t aleMask);

    // ---- Fixture access (no bus traffic) ----
    uint32_t Reg(int id) const;
    void SetReg(int id, uint32_t v);
    uint8_t ActiveDutMask() const { return static_cast<uint8_t>((m_regs[6] >> 12) & 0xF); }
    void SetActiveDutMask(uint8_t mask);
    uint16_t CompareValue() const { return m_compare; }
    uint16_t CompareMask() const { return m_compareMask; }
    uint32_t RamWord(BusAddr dOffset) const;  // D-relative RAM word
    uint32_t SmReg(BusAddr dOffset) const;

    // ---- Faults ----
    // Reads of the 32-bit register slot or RAM word at a answer (value & andMask) | orMask.
    void SetReadFault(BusAddr a, uint32_t andMask, uint32_t orMask);
    void ClearReadFaults() { m_faults.clear(); }
    void SetStateMachineStuck(bool on) { m_smStuck = on; }  // busy for ever
    void SetStateMachineBusyReads(uint32_t n) { m_smBusyReads = n; }

    // ---- Observation ----
    const std::vector<std::string>& Notes() const { return m_notes; }  // misuse seen
    void ClearNotes() { m_notes.clear(); }
    uint64_t GangWrites() const { return m_gangWrites; }
    uint64_t GangReads() const { return m_gangReads; }
    uint64_t SmTransfers() const { return m_smTransfers; }
    // The device time account of each socket and the slowest of the four.
    uint64_t DeviceTimeNs(int socket) const { return Nand(socket).Time().TotalNs(); }
    uint64_t MaxDeviceTimeNs() const;

private:
    struct Fault {
        uint32_t andMask;
        uint32_t orMask;
    };
    enum class Line { Command, Address, Data };

    void Note(const std::string& what);
    uint32_t ApplyFault(BusAddr slot, uint32_t v) const;
    static uint32_t SlotRead(uint32_t slot, BusAddr a, unsigned width);
    static uint32_t SlotMerge(uint32_t slot, BusAddr a, uint32_t v, unsigned width);

    uint32_t HostRegRead(int id, BusAddr a, unsigned width);
    void HostRegWrite(int id, BusAddr a, uint32_t v, unsigned width);
    uint32_t SmRead(BusAddr off);
    void SmWrite(BusAddr off, uint32_t v);
    bool IsRam(BusAddr off) const { return off >= kBram1 && off < kRamEnd; }
    uint32_t RamRead(BusAddr off, unsigned width);
    void RamWrite(BusAddr off, uint32_t v, unsigned width);

    bool Legacy() const { return (m_regs[26] & 0x100) != 0; }
    uint32_t CleMask() const { return Legacy() ? 0x10u : m_cleMask; }
    uint32_t AleMask() const { return Legacy() ? 0x20u : m_aleMask; }
    bool Selected(int socket) const;
    Line CurrentLine();
    uint16_t SocketValue(int socket, uint16_t gangValue) const;
    void Cycle(int socket, uint16_t value, Line line);
    uint16_t ReadCycle(int socket);
    void GangWrite(uint16_t v);
    uint16_t GangRead();
    int SingleSocket() const;

    // State machine.
    void SmReset();
    void SmStart(uint32_t kind);
    uint8_t PageByte(uint32_t n) const;
    // Data unit n of the transfer: a byte, or on a 16-bit bus the word of bytes 2n, 2n + 1.
    uint16_t PageUnit(uint32_t n) const;
    bool Wide() const { return (m_smConfig & 0x400) != 0; }
    template <class Unit>
    void SmCompare(uint32_t count, const std::array<bool, kSockets>& open);
    uint8_t AddrByte(unsigned cycle, int socket) const;
    bool WaitReady(int socket);
    void SendAddress(int socket);
    bool StartPageRead(int socket);
    void CountBitErrors(uint32_t wordOffset, const std::array<uint8_t, kSockets>& bits);

    uint16_t m_id;
    uint8_t m_rev;
    std::vector<SimNand> m_nand;  // kSockets devices
    std::array<uint32_t, 64> m_regs{};
    uint16_t m_compare = 0;
    uint16_t m_compareMask = 0;
    uint32_t m_cleMask = 1u << 29;
    uint32_t m_aleMask = 1u << 28;
    bool m_ceLow = true;

    // State machine registers and RAM.
    uint32_t m_smCtrl = 0;      // bits other than busy and the socket status
    uint32_t m_smStatus = 0;    // bits 4-7 of the last transfer
    uint32_t m_smBusyLeft = 0;  // reads that still show busy
    uint32_t m_smBusyReads = 2;
    bool m_smStuck = false;
    uint32_t m_smConfig = 0;
    uint32_t m_smPageCount = 0;
    uint32_t m_smCompQ = 0;
    uint32_t m_smBitErr = 0;
    std::array<uint32_t, 3> m_smSwitch{};
    std::map<BusAddr, uint32_t> m_smPlain;  // pin flags, external pins, delays, offsets
    std::vector<uint32_t> m_ram;            // D + 0x10000 .. kRamEnd
    uint32_t m_errRecords = 0;
    uint32_t m_cmpOffset = 0;  // byte offset reached by the last compare
    uint32_t m_srcBase = 0;    // transfer data: byte offset from D + 0x10000
    bool m_srcRing = false;    // the streaming RAM, wrapping at its end
    unsigned m_addrWord = 0;   // address block of the transfer: word 0 or 8
    std::array<bool, kSockets> m_cmpOpen{};  // sockets whose page is being read out

    std::unordered_map<BusAddr, uint32_t> m_plain;  // any other slot of the window
    std::unordered_map<BusAddr, Fault> m_faults;
    std::vector<std::string> m_notes;
    uint64_t m_gangWrites = 0;
    uint64_t m_gangReads = 0;
    uint64_t m_smTransfers = 0;
};
