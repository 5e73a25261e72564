/*
 * Turns the host's accesses to the FPGA window into bus cycles on four simulated NAND devices.
 * BusRead and BusWrite sort an access by address; port accesses take the line from ADX, the
 * sockets from the socket register and chip enable, and end in Cycle or ReadCycle. Setting a start
 * bit in the control register runs SmStart, which does the whole transfer inside that one write,
 * so configuration, page count, addresses and page data must be in place before it. The socket
 * status then shows in the control register once SmRead has counted off the busy reads.
 */
#include "sim/SimFpga.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/SimAddressMap.h"

namespace {
constexpr int kIdAdx = 4;
constexpr int kIdControl = 5;
constexpr int kIdSocket = 6;
constexpr int kIdDataMask = 7;
constexpr int kIdVersion = 12;
constexpr int kIdReadBack0 = 13;
constexpr uint32_t kCtrlSingleSocket = 0x200;

// Offsets from the window base, so that BusRead and BusWrite can test them against the same
// base-relative value as the state machine and RAM constants.
constexpr BusAddr kHostRegsOff = simmap::kFpgaHostRegs - simmap::kFpgaBase;
constexpr BusAddr kSinglePortOff = simmap::kSingleSktPort - simmap::kFpgaBase;
constexpr BusAddr kGangPortOff = simmap::kGangSktPort - simmap::kFpgaBase;
constexpr BusAddr kComparePortOff = simmap::kGangComparePort - simmap::kFpgaBase;
constexpr BusAddr kCompareMaskOff = simmap::kGangCompareMask - simmap::kFpgaBase;

// Ready observations the state machine makes before it gives a socket up.
constexpr uint32_t kSmReadyPolls = 4096;
// Bits of the streaming control register that the model never shows set: load busy,
// load errors and the load strobe.
constexpr uint32_t kMsVolatileBits = 0x400 | 0x800 | 0x1000 | 0x2000 | 0x20000;

unsigned Bytes(unsigned width) { return width == 8 ? 1u : width == 16 ? 2u : 4u; }
}  // namespace

// The RAM vector holds one run of words from kBram1 to kRamEnd, 0xC800 bytes or 0x3200 words, so a
// RAM offset becomes an index by (offset - kBram1) / 4. Gaps between the named RAMs are ordinary
// words of it.
SimFpga::SimFpga(uint16_t fpgaId, uint8_t revision, const sim::SimGeometry& geometry)
    : m_id(fpgaId), m_rev(revision), m_ram((kRamEnd - kBram1) / 4, 0) {
    // For the default id 0xF116 and revision 5 the register reads 0x0500F116.
    m_regs[kIdVersion] = (uint32_t{revision} << 24) | fpgaId;
    m_nand.reserve(kSockets);
    for (int i = 0; i < kSockets; ++i) m_nand.emplace_back(geometry);
}

bool SimFpga::HasStateMachine() const {
    switch (m_id) {
        case 0xF110:
        case 0xF111:
        case 0xF116:
        case 0xF112:
        case 0xF117:
            return true;
        default:
            return false;
    }
}

// Stops at 1000 entries, so misuse repeated in a loop cannot grow the list without end; later
// notes are dropped.
void SimFpga::Note(const std::string& what) {
    if (m_notes.size() < 1000) m_notes.push_back(what);
}

// ---- width handling ----

uint32_t SimFpga::SlotRead(uint32_t slot, BusAddr a, unsigned width) {
    // Register slots are little-endian: with 0x11223344 in the slot, a 16-bit read at +2 gives
    // 0x1122 and an 8-bit read at +1 gives 0x33. RamRead orders its bytes the other way round.
    const unsigned shift = 8 * (a & 3u);
    if (width == 32) return slot;
    if (width == 16) return (slot >> (shift & 16u)) & 0xFFFFu;
    return (slot >> shift) & 0xFFu;
}

// The write-side partner of SlotRead: bytes outside the access keep their old value. Writing 0xAA
// with 8 bits at +2 of 0x11223344 gives 0x11AA3344.
uint32_t SimFpga::SlotMerge(uint32_t slot, BusAddr a, uint32_t v, unsigned width) {
    if (width == 32) return v;
    const unsigned shift = width == 16 ? 8 * (a & 2u) : 8 * (a & 3u);
    const uint32_t mask = (width == 16 ? 0xFFFFu : 0xFFu) << shift;
    return (slot & ~mask) | ((v << shift) & mask);
}

// Works on the whole 32-bit slot before the access width is cut out, and leaves the stored value
// alone. The OR comes last, so a bit set in both masks reads 1: 0x1234 with masks 0xFFFFFF00 and
// 0x05 reads 0x1205.
uint32_t SimFpga::ApplyFault(BusAddr slot, uint32_t v) const {
    if (m_faults.empty()) return v;
    const auto it = m_faults.find(slot);
    return it == m_faults.end() ? v : (v & it->second.andMask) | it->second.orMask;
}

// Keyed by the absolute, word-aligned bus address, so the whole slot is affected whatever byte is
// named. A second call for the same slot replaces the first.
void SimFpga::SetReadFault(BusAddr a, uint32_t andMask, uint32_t orMask) {
    m_faults[a & ~3u] = {andMask, orMask};
}

// ---- bus entry ----

uint32_t SimFpga::BusRead(BusAddr a, unsigned width) {
    const BusAddr slot = a & ~3u;
    const BusAddr off = a - simmap::kFpgaBase;
    // The data ports first: a read or a blank check takes one access a data unit.
    const BusAddr offSlot = off & ~3u;
    if (offSlot == kSinglePortOff) {
        // One bus read is one device read cycle at any access width. The read-back register takes
        // the value before the fault is applied, so an injected fault changes the answer on the
        // bus but not the latched copy.
        const int s = SingleSocket();
        const uint32_t v = ReadCycle(s);
        m_regs[static_cast<size_t>(kIdReadBack0 + s)] = v;
        return SlotRead(ApplyFault(slot, v), a, width);
    }
    if (offSlot == kGangPortOff) return SlotRead(ApplyFault(slot, GangRead()), a, width);
    if (a >= simmap::kStreamBase && a - simmap::kStreamBase < simmap::kStreamSize) {
        // The strobe and status bits are stripped on the read; the slot itself keeps what was
        // written.
        uint32_t v = m_plain[slot];
        if (slot == kMsCtrl) v &= ~kMsVolatileBits;
        return SlotRead(ApplyFault(slot, v), a, width);
    }
    // RamRead applies the faults itself, which is why the offset goes down without a fault step
    // here.
    if (IsRam(off)) return RamRead(off, width);
    if (off >= kHostRegsOff && off < kHostRegsOff + 64 * 4)
        return HostRegRead(static_cast<int>((off - kHostRegsOff) / 4), a, width);

    uint32_t v;
    if (offSlot == kComparePortOff) {
        v = m_compare;
    } else if (offSlot == kCompareMaskOff) {
        v = m_compareMask;
    } else if ((offSlot >= kSmCtrl && offSlot <= kSmZwOffset) || offSlot == kSmBramAddr) {
        v = SmRead(offSlot);
    } else {
        v = m_plain[slot];
    }
    return SlotRead(ApplyFault(slot, v), a, width);
}

void SimFpga::BusWrite(BusAddr a, uint32_t v, unsigned width) {
    const BusAddr slot = a & ~3u;
    const BusAddr off = a - simmap::kFpgaBase;
    const BusAddr offSlot = off & ~3u;
    // The ports are 16 bits wide: a wider write sends its low half.
    const auto v16 = static_cast<uint16_t>(width == 8 ? (v & 0xFF) : (v & 0xFFFF));
    // Returns before any register is touched: port writes are cycles and are not stored.
    if (offSlot == kGangPortOff) {
        GangWrite(v16);
        return;
    }
    if (a >= simmap::kStreamBase && a - simmap::kStreamBase < simmap::kStreamSize) {
        m_plain[slot] = SlotMerge(m_plain[slot], a, v, width);
        return;
    }
    if (IsRam(off)) {
        RamWrite(off, v, width);
        return;
    }
    if (off >= kHostRegsOff && off < kHostRegsOff + 64 * 4) {
        HostRegWrite(static_cast<int>((off - kHostRegsOff) / 4), a, v, width);
        return;
    }
    if (offSlot == kSinglePortOff) {
        const int s = SingleSocket();
        // The line is decoded before the chip-enable test, so the note about CLE and ALE both set
        // is made even when the socket is not selected.
        const Line line = CurrentLine();
        if (Selected(s)) Cycle(s, v16, line);
    } else if (offSlot == kComparePortOff) {
        m_compare = v16;
    } else if (offSlot == kCompareMaskOff) {
        m_compareMask = v16;
    } else if ((offSlot >= kSmCtrl && offSlot <= kSmZwOffset) || offSlot == kSmBramAddr) {
        // The old value comes from SmReg and not SmRead, so a narrow write to the control register
        // does not use up one of the busy reads.
        SmWrite(offSlot, SlotMerge(SmReg(offSlot), a, v, width));
    } else {
        m_plain[slot] = SlotMerge(m_plain[slot], a, v, width);
    }
}

// ---- host registers ----

uint32_t SimFpga::HostRegRead(int id, BusAddr a, unsigned width) {
    const uint32_t v = m_regs[static_cast<size_t>(id)];
    return SlotRead(ApplyFault(a & ~3u, v), a, width);
}

void SimFpga::HostRegWrite(int id, BusAddr a, uint32_t v, unsigned width) {
    // The version and the four read-back registers belong to the model. A host write to them
    // leaves a note and changes nothing; SetReg skips this test.
    if (id == kIdVersion || (id >= kIdReadBack0 && id < kIdReadBack0 + kSockets)) {
        Note("write to a read-only register");
        return;
    }
    auto& r = m_regs[static_cast<size_t>(id)];
    r = SlotMerge(r, a, v, width);
}

// An id outside 0 to 63 throws std::out_of_range, here and in SetReg.
uint32_t SimFpga::Reg(int id) const { return m_regs.at(static_cast<size_t>(id)); }

void SimFpga::SetReg(int id, uint32_t v) { m_regs.at(static_cast<size_t>(id)) = v; }

// Replaces bits 12-15 and keeps the rest, including the read-DUT field in bits 8-9. A mask of 0x5
// makes sockets 0 and 2 active.
void SimFpga::SetActiveDutMask(uint8_t mask) {
    m_regs[kIdSocket] = (m_regs[kIdSocket] & ~0xF000u) | ((mask & 0xFu) << 12);
}

// ---- pins, power, timing ----

void SimFpga::HostPinLevel(PIN_NAME_E pin, PIN_LEVEL_E level) {
    // The level is kept even while the legacy pin set-up is on, though Selected then goes by ADX;
    // it counts again once that mode ends.
    if (pin == PIN_CE) m_ceLow = level == PIN_LEVEL_LOW;
    if (pin == PIN_WP)
        for (auto& n : m_nand) n.SetWriteProtect(level == PIN_LEVEL_LOW);
}

void SimFpga::SetDevicePower(bool on) {
    for (auto& n : m_nand) n.SetPower(on);
}

void SimFpga::SetAccessTimeNs(uint32_t ns) {
    for (auto& n : m_nand) n.SetAccessTimeNs(ns);
}

void SimFpga::SetControlLines(uint32_t cleMask, uint32_t aleMask) {
    m_cleMask = cleMask;
    m_aleMask = aleMask;
}

// The sockets work side by side, so the elapsed time is that of the slowest one and not the sum.
uint64_t SimFpga::MaxDeviceTimeNs() const {
    uint64_t t = 0;
    for (int i = 0; i < kSockets; ++i) t = std::max(t, DeviceTimeNs(i));
    return t;
}

// ---- word-level cycles ----

bool SimFpga::Selected(int socket) const {
    // Chip enable is active low: in the legacy set-up ADX 0x0E selects socket 0 alone. Outside it
    // one CE pin serves the four sockets, and the active mask tells them apart.
    if (Legacy()) return (m_regs[kIdAdx] & (1u << socket)) == 0;
    return m_ceLow;
}

// With both lines set the cycle counts as a command, after a note. One matching bit is enough when
// a mask has several.
SimFpga::Line SimFpga::CurrentLine() {
    const uint32_t adx = m_regs[kIdAdx];
    const bool cle = (adx & CleMask()) != 0, ale = (adx & AleMask()) != 0;
    if (cle && ale) Note("CLE and ALE both set");
    if (cle) return Line::Command;
    if (ale) return Line::Address;
    return Line::Data;
}

// Mask bits that are 1 take the socket's own register, the others the shared value: gang 0x1234,
// own 0xABCD and mask 0x00FF give 0x12CD.
uint16_t SimFpga::SocketValue(int socket, uint16_t gangValue) const {
    const auto mask = static_cast<uint16_t>(m_regs[kIdDataMask]);
    const auto own = static_cast<uint16_t>(m_regs[static_cast<size_t>(socket)]);
    return static_cast<uint16_t>((gangValue & ~mask) | (own & mask));
}

void SimFpga::Cycle(int socket, uint16_t value, Line line) {
    SimNand& n = m_nand[static_cast<size_t>(socket)];
    const auto b = static_cast<uint8_t>(value);
    switch (line) {
        case Line::Command:
            n.CommandCycle(b);
            break;
        case Line::Address:
            n.AddressCycle(b);
            break;
        case Line::Data:
            n.DataIn(n.BusWidth() == 16 ? value : b);
            break;
    }
}

// An unselected socket answers without a call to DataOut, so its device sees no read cycle.
uint16_t SimFpga::ReadCycle(int socket) {
    // Nobody drives the bus: the pull-ups of the device's data lines.
    if (!Selected(socket)) return m_nand[static_cast<size_t>(socket)].BusWidth() == 16 ? 0xFFFF : 0x00FF;
    return m_nand[static_cast<size_t>(socket)].DataOut();
}

void SimFpga::GangWrite(uint16_t v) {
    ++m_gangWrites;
    // Legacy data-pin strobe: the value goes to the adapter's data pins, not to a device.
    if (Legacy() && (m_regs[kIdAdx] & 0x40) != 0) return;
    // Decoded once for the whole write, so the sockets see the same kind of cycle and a CLE/ALE
    // clash is noted once, not per socket.
    const Line line = CurrentLine();
    const uint8_t active = ActiveDutMask();
    for (int i = 0; i < kSockets; ++i)
        if ((active & (1u << i)) != 0 && Selected(i)) Cycle(i, SocketValue(i, v), line);
}

// Inactive sockets are skipped and keep their old read-back value. An active but unselected one
// still takes part, with the pull-up value from ReadCycle, and so normally shows as a mismatch.
uint16_t SimFpga::GangRead() {
    ++m_gangReads;
    const uint8_t active = ActiveDutMask();
    uint16_t mismatch = 0;
    for (int i = 0; i < kSockets; ++i) {
        if ((active & (1u << i)) == 0) continue;
        const uint16_t got = ReadCycle(i);
        m_regs[static_cast<size_t>(kIdReadBack0 + i)] = got;
        const uint16_t expected = SocketValue(i, m_compare);
        // A 1 in the compare mask takes that bit out: 0xE1 read against 0xE0 sets the socket's bit
        // with mask 0, but not with mask 0x0001.
        if (((got ^ expected) & ~m_compareMask & 0xFFFFu) != 0) mismatch |= static_cast<uint16_t>(1u << i);
    }
    return mismatch;
}

// The result is within 0 to 3 in each case, so callers index with it unchecked. Active mask 0xC
// gives socket 2; with no active socket the read-DUT field decides even outside single-socket
// mode.
int SimFpga::SingleSocket() const {
    if ((m_regs[kIdControl] & kCtrlSingleSocket) != 0) return static_cast<int>((m_regs[kIdSocket] >> 8) & 3u);
    const uint8_t active = ActiveDutMask();
    for (int i = 0; i < kSockets; ++i)
        if ((active & (1u << i)) != 0) return i;
    return static_cast<int>((m_regs[kIdSocket] >> 8) & 3u);
}

// ---- RAM ----

uint32_t SimFpga::RamRead(BusAddr off, unsigned width) {
    // On builds without this RAM the answer is a plain 0, and a read fault set there has no
    // effect.
    if (off >= kErrBitRam && off < kZwRam && !HasErrBitRam()) return 0;
    const BusAddr slot = off & ~3u;
    // Faults are stored under bus addresses, so the window base is added back for the lookup.
    const uint32_t w = ApplyFault(simmap::kFpgaBase + slot, m_ram[(slot - kBram1) / 4]);
    if (width == 32) return w;
    // Sub-word accesses see the word's bytes most significant first.
    const unsigned bytes = Bytes(width);
    // Byte 0 of a word sits in bits 24-31: an 8-bit read at +0 shifts by 24, at +3 by 0, and a
    // 16-bit read at +2 by 0. The formula needs 16-bit accesses at even addresses.
    const unsigned shift = 8 * (4 - bytes - (off & 3u));
    return (w >> shift) & (bytes == 2 ? 0xFFFFu : 0xFFu);
}

void SimFpga::RamWrite(BusAddr off, uint32_t v, unsigned width) {
    if (off >= kErrBitRam && off < kZwRam) {
        if (!HasErrBitRam()) Note("write to the missing bit-error RAM");
        return;  // written by the state machine only
    }
    const BusAddr slot = off & ~3u;
    uint32_t& w = m_ram[(slot - kBram1) / 4];
    if (width == 32) {
        w = v;
        return;
    }
    const unsigned bytes = Bytes(width);
    // Must stay the same formula as in RamRead, or narrow writes would land in other bytes than
    // narrow reads fetch.
    const unsigned shift = 8 * (4 - bytes - (off & 3u));
    const uint32_t mask = (bytes == 2 ? 0xFFFFu : 0xFFu) << shift;
    w = (w & ~mask) | ((v << shift) & mask);
}

uint32_t SimFpga::RamWord(BusAddr dOffset) const {
    if (!IsRam(dOffset)) return 0;
    return m_ram[((dOffset & ~3u) - kBram1) / 4];
}

// ---- state machine ----

uint32_t SimFpga::SmReg(BusAddr off) const {
    // Reads without side effects: neither the busy bit nor the busy countdown is involved, which
    // suits fixtures and narrow writes. Registers kept in m_smPlain read 0 until first written.
    switch (off) {
        case kSmCtrl:
            return m_smCtrl | m_smStatus;
        case kSmConfig:
            return m_smConfig;
        case kSmPageCount:
            return m_smPageCount;
        case kSmCompQ:
            return m_smCompQ;
        case kSmSwitchMask:
        case kSmSwitchMask + 4:
        case kSmSwitchMask + 8:
            return m_smSwitch[(off - kSmSwitchMask) / 4];
        case kSmBitErr:
            return m_smBitErr;
        default: {
            const auto it = m_smPlain.find(off);
            return it == m_smPlain.end() ? 0 : it->second;
        }
    }
}

uint32_t SimFpga::SmRead(BusAddr off) {
    uint32_t v = SmReg(off);
    if (off == kSmCtrl) {
        // A stuck machine does not run the count down, so the remaining busy reads are still due
        // after the fault is lifted.
        if (m_smStuck) {
            v |= kCtrlBusy;
        } else if (m_smBusyLeft > 0) {
            // With the default of 2, the first two reads after a start show busy and no socket
            // status, and the third shows the result.
            --m_smBusyLeft;
            v |= kCtrlBusy;
            v &= ~0xF0u;  // the result shows once the transfer has ended
        }
    }
    return v;
}

void SimFpga::SmWrite(BusAddr off, uint32_t v) {
    switch (off) {
        case kSmCtrl: {
            // Reset comes first and wins: a write with both reset and a start bit resets and
            // starts nothing.
            if ((v & kCtrlReset) != 0) SmReset();
            // Busy and the socket status (bits 0-7) are read only; the start bits act at once.
            const uint32_t start = v & (kCtrlStartProgram | kCtrlStartCompare | kCtrlStartCompareNext);
            // Start bits are not stored, so they read back as 0 and a later narrow write that
            // merges the old value cannot start a second transfer.
            m_smCtrl = v & ~0xFFu & ~start;
            if (start != 0 && (v & kCtrlReset) == 0) {
                if (!HasStateMachine())
                    Note("state machine started on a build without one");
                else if (m_smStuck || m_smBusyLeft > 0)
                    Note("state machine started while busy");
                else
                    SmStart(start);
            }
            return;
        }
        case kSmConfig:
            m_smConfig = v;
            return;
        case kSmPageCount:
            m_smPageCount = v;
            return;
        case kSmCompQ:
        case kSmBitErr:
            Note("write to a state-machine result register");
            return;
        case kSmSwitchMask:
        case kSmSwitchMask + 4:
        case kSmSwitchMask + 8:
            m_smSwitch[(off - kSmSwitchMask) / 4] = v;
            return;
        default:
            m_smPlain[off] = v;
            return;
    }
}

// Clears results and compare progress, but keeps configuration, page count, switch masks and page
// data. With m_cmpOpen cleared, a compare-next after a reset reads no device until a new compare
// has opened the page.
void SimFpga::SmReset() {
    m_smStatus = 0;
    m_smBusyLeft = 0;
    m_smCompQ = 0;
    m_smBitErr = 0;
    m_errRecords = 0;
    m_cmpOffset = 0;
    m_cmpOpen.fill(false);
    std::fill(m_ram.begin() + (kErrBitRam - kBram1) / 4, m_ram.begin() + (kZwRam - kBram1) / 4, 0u);
}

uint8_t SimFpga::PageByte(uint32_t n) const {
    uint32_t off = m_srcBase + n;
    // In the ring, an offset past the end goes on at the start: base 0x8000 + 0x47FF with n = 1
    // reaches 0x8000 + 0x4800 and wraps to 0x8000, the ring's first byte.
    if (m_srcRing) {
        uint32_t inRing = off - (kZwRam - kBram1);
        if (inRing >= kZwRamBytes) inRing %= kZwRamBytes;
        off = (kZwRam - kBram1) + inRing;
    }
    // Past the end of the RAM the data reads as 0xFF, the value of erased flash, instead of
    // indexing outside the vector.
    if (off >= m_ram.size() * 4) return 0xFF;
    return static_cast<uint8_t>(m_ram[off / 4] >> (24 - 8 * (off % 4)));
}

// The lower-numbered byte is the high half: bytes 0x12, 0x34 make the unit 0x1234. SmStart lays
// out the program data in the same order, so program and compare agree.
uint16_t SimFpga::PageUnit(uint32_t n) const {
    if (!Wide()) return PageByte(n);
    return static_cast<uint16_t>((PageByte(2 * n) << 8) | PageByte(2 * n + 1));
}

// The lanes count from the least significant byte, unlike page data: from the word 0x44332211
// socket 0 takes 0x11 and socket 1 takes 0x22.
uint8_t SimFpga::AddrByte(unsigned cycle, int socket) const {
    const uint32_t w = m_ram[(kAddrRam - kBram1) / 4 + m_addrWord + cycle];
    return static_cast<uint8_t>(w >> (8 * socket));
}

// The limit counts observations, not time. False means that the device did not become ready, and
// the callers mark the socket as failed.
bool SimFpga::WaitReady(int socket) {
    SimNand& n = m_nand[static_cast<size_t>(socket)];
    for (uint32_t i = 0; i < kSmReadyPolls; ++i)
        if (n.ReadyObserved()) return true;
    return false;
}

void SimFpga::SendAddress(int socket) {
    const unsigned cycles = m_smConfig & 7u;
    SimNand& n = m_nand[static_cast<size_t>(socket)];
    // The field can hold up to 7, but no more than five address bytes go out.
    for (unsigned c = 0; c < cycles && c < 5; ++c) n.AddressCycle(AddrByte(c, socket));
}

// Read command, address and (two-byte read command) confirm; true once the page is in
// the device's register.
bool SimFpga::StartPageRead(int socket) {
    SimNand& n = m_nand[static_cast<size_t>(socket)];
    n.CommandCycle(SimNand::kCmdRead);
    SendAddress(socket);
    // Small-page devices start the read after the last address byte; configuration bit 0x10 adds
    // the confirm that large-page devices need.
    if ((m_smConfig & 0x10) != 0) n.CommandCycle(SimNand::kCmdReadConfirm);
    return WaitReady(socket);
}

// Called once per differing unit with the bit counts of the four sockets, so that they share one
// record.
void SimFpga::CountBitErrors(uint32_t offset, const std::array<uint8_t, kSockets>& bits) {
    uint32_t nibbles = 0;
    for (int i = 0; i < kSockets; ++i) {
        if (bits[static_cast<size_t>(i)] == 0) continue;
        m_smCompQ |= 1u << i;
        const bool narrow = m_id == 0xF110 || m_id == 0xF111;
        const unsigned width = narrow ? 4 : 8;
        const uint32_t max = narrow ? 0xFu : 0xFFu;
        const unsigned shift = width * static_cast<unsigned>(i);
        // Saturates instead of carrying into the next socket's field: in a 4-bit field, 14 plus 3
        // stays at 15.
        const uint32_t count = std::min<uint32_t>(((m_smBitErr >> shift) & max) + bits[static_cast<size_t>(i)], max);
        m_smBitErr = (m_smBitErr & ~(max << shift)) | (count << shift);
        // A 16-bit unit can differ in 16 bits, one more than a nibble holds, hence the clamp.
        nibbles |= std::min<uint32_t>(bits[static_cast<size_t>(i)], 0xF) << (4 * i);
    }
    if (nibbles != 0 && HasErrBitRam() && m_errRecords < kErrBitRecords) {
        // Two wrong bits on socket 0 and one on socket 2 at offset 5 give 0x00050102. Once the
        // table is full further records are dropped, while the counters go on.
        m_ram[(kErrBitRam - kBram1) / 4 + m_errRecords] = (offset << 16) | nibbles;
        ++m_errRecords;
    }
}

void SimFpga::SmStart(uint32_t kind) {
    ++m_smTransfers;
    const uint32_t count = m_smPageCount & 0xFFFFu;
    const bool second = (m_smPageCount & kPageCountSecond) != 0;
    // Notes here and below report misuse but do not stop the transfer.
    if (Wide() != (Geometry().busWidth == 16))
        Note(Wide() ? "16-bit transfer on 8-bit devices" : "8-bit transfer on 16-bit devices");
    // A compare-next goes on with a page already open and sends no address, so zero cycles are
    // fine for it.
    if ((m_smConfig & 7u) == 0 && kind != kCtrlStartCompareNext) Note("transfer without address cycles");
    m_addrWord = second ? 8 : 0;
    if (IsStreamingBuild()) {
        m_srcRing = true;
        const auto it = m_smPlain.find(kSmZwOffset);
        // The ring offset counts bus words.
        const uint32_t offset = (it == m_smPlain.end() ? 0 : it->second) * (Wide() ? 2u : 1u);
        // Offset 0x2400 on a 16-bit bus is 0x4800 bytes, the whole ring, and so lands at its start
        // again.
        m_srcBase = (kZwRam - kBram1) + offset % kZwRamBytes;
    } else {
        m_srcRing = false;
        // A page count of 0x30000840 has bit 29 set and 0x1000 in bits 16-28: 0x1000 * 4 = 0x4000
        // bytes after kBram1, which is page buffer 2, with 0x840 units to move.
        m_srcBase = second ? ((m_smPageCount >> 16) & 0x1FFFu) * 4 : 0;
        if (m_srcBase + count * (Wide() ? 2u : 1u) > kErrBitRam - kBram1) Note("transfer runs past the page RAM");
    }

    const uint8_t active = ActiveDutMask();
    // A socket must be both active and chip-enabled; the others get no cycles and report no
    // failure.
    auto on = [&](int i) { return (active & (1u << i)) != 0 && Selected(i); };
    uint32_t failed = 0;
    auto& nand = m_nand;

    if (kind == kCtrlStartProgram) {
        // The page once, as the units go out on the bus (16-bit units high byte first).
        std::vector<uint8_t> pageBytes(size_t{count} * (Wide() ? 2 : 1));
        for (size_t k = 0; k < pageBytes.size(); ++k) pageBytes[k] = PageByte(static_cast<uint32_t>(k));
        // This loop sends page and confirm to the selected sockets before the next one waits for
        // the first of them, so the devices program side by side.
        for (int i = 0; i < kSockets; ++i) {
            if (!on(i)) continue;
            SimNand& n = nand[static_cast<size_t>(i)];
            n.CommandCycle(SimNand::kCmdProgram);
            SendAddress(i);
            n.DataInUnits(pageBytes.data(), count);
            n.CommandCycle(SimNand::kCmdProgramConfirm);
        }
        for (int i = 0; i < kSockets; ++i) {
            if (!on(i)) continue;
            SimNand& n = nand[static_cast<size_t>(i)];
            // A socket that times out is skipped from here on: no status read and no verify.
            if (!WaitReady(i)) {
                failed |= 1u << i;
                continue;
            }
            n.CommandCycle(SimNand::kCmdStatus);
            const uint8_t status = n.DataOut();
            // The second test catches write protection: that status bit is 1 when writing is
            // allowed, so a 0 counts as a failure.
            if ((status & SimNand::kStatusFail) != 0 || (status & SimNand::kStatusNotProtected) == 0)
                failed |= 1u << i;
        }
        if ((m_smConfig & 0x20) != 0) {
            // Interleaved verify: read the page back and compare it at once.
            m_smCompQ = 0;
            for (int i = 0; i < kSockets; ++i) {
                if (!on(i) || (failed & (1u << i)) != 0) continue;
                SimNand& n = nand[static_cast<size_t>(i)];
                if (!StartPageRead(i)) {
                    failed |= 1u << i;
                    continue;
                }
                // Reads on after a mismatch, so the device gives out the full count either way. A
                // difference sets both the compare result and the failure bit; the bit-error
                // counters are left alone.
                for (uint32_t k = 0; k < count; ++k)
                    if (n.DataOut() != PageUnit(k)) {
                        m_smCompQ |= 1u << i;
                        failed |= 1u << i;
                    }
            }
        }
    } else {
        // A compare-next keeps the results of the earlier parts and adds to them, with m_cmpOffset
        // running on: after a compare of 2048 units, the first unit of the next part is recorded
        // at offset 2048.
        const bool next = kind == kCtrlStartCompareNext;
        if (!next) {
            m_smCompQ = 0;
            m_smBitErr = 0;
            m_errRecords = 0;
            m_cmpOffset = 0;
            std::fill(m_ram.begin() + (kErrBitRam - kBram1) / 4, m_ram.begin() + (kZwRam - kBram1) / 4, 0u);
            for (int i = 0; i < kSockets; ++i) {
                m_cmpOpen[static_cast<size_t>(i)] = false;
                if (!on(i)) continue;
                // A socket that times out stays closed, so later compare-next transfers leave it
                // out as well.
                if (!StartPageRead(i)) {
                    failed |= 1u << i;
                    continue;
                }
                m_cmpOpen[static_cast<size_t>(i)] = true;
            }
        }
        std::array<bool, kSockets> open{};
        // Tested again for each part, since the active mask or chip enable may have changed since
        // the page was opened.
        for (int i = 0; i < kSockets; ++i) open[static_cast<size_t>(i)] = on(i) && m_cmpOpen[static_cast<size_t>(i)];
        if (Wide())
            SmCompare<uint16_t>(count, open);
        else
            SmCompare<uint8_t>(count, open);
    }
    // Failed sockets 0 and 2, mask 0x5, show as 0x50. After a compare, differing data does not
    // appear here but in m_smCompQ.
    m_smStatus = (failed & 0xFu) << kCtrlDutFailShift;
    // The work is already done; the count just makes the host poll as it would on a real transfer.
    m_smBusyLeft = m_smBusyReads;
}

// Reads `count` data units of the page under way from each open socket and compares them
// with the transfer data: compare result, bit-error counters and records.
template <class Unit>
void SimFpga::SmCompare(uint32_t count, const std::array<bool, kSockets>& open) {
    std::vector<Unit> expected(count);
    for (uint32_t k = 0; k < count; ++k) expected[k] = static_cast<Unit>(PageUnit(k));
    std::array<std::vector<Unit>, kSockets> got;
    for (size_t i = 0; i < kSockets; ++i) {
        // An empty vector stands for a socket with nothing to compare, which the tests below rely
        // on.
        if (!open[i]) continue;
        got[i].resize(count);
        if constexpr (sizeof(Unit) == 1) {
            m_nand[i].DataOutBurst(got[i].data(), count);
        } else {
            for (uint32_t k = 0; k < count; ++k) got[i][k] = m_nand[i].DataOut();
        }
    }
    // Sockets whose units all match add nothing; only the others are walked.
    bool anyDiffers = false;
    for (size_t i = 0; i < kSockets; ++i) {
        // A matching socket is emptied and so treated like a closed one. The empty test comes
        // first, so memcmp is not reached for closed sockets or a count of 0.
        if (!got[i].empty() && std::memcmp(got[i].data(), expected.data(), count * sizeof(Unit)) == 0) got[i].clear();
        anyDiffers = anyDiffers || !got[i].empty();
    }
    for (uint32_t k = 0; anyDiffers && k < count; ++k) {
        std::array<uint8_t, kSockets> bits{};
        bool any = false;
        for (size_t i = 0; i < kSockets; ++i) {
            if (got[i].empty() || got[i][k] == expected[k]) continue;
            // Counts the differing bits of the unit: 0xFC against 0xFF adds 2.
            bits[i] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(got[i][k] ^ expected[k])));
            any = true;
        }
        if (any) CountBitErrors(m_cmpOffset + k, bits);
    }
    // Advances in data units, not bytes, so on a 16-bit bus the recorded offsets are word offsets.
    m_cmpOffset += count;
}
