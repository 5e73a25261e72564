/*
 * Models the loader by catching bus accesses to its registers and the ring window, and passing the
 * rest to SimFpga. Ring bytes live in the base class's RAM, so the window address is translated
 * and there is no second copy. A control write settles the load address and mode bits first and
 * then, on a strobe, Load pulls bytes from SimHost into the ring. Control reads afterwards count
 * down the busy time and then show the load's errors.
 */
#include "sim/SimFpgaStream.h"

#include "sim/SimAddressMap.h"
#include "sim/SimHost.h"

namespace {
constexpr BusAddr kRingOnBus = simmap::kFpgaBase + SimFpga::kZwRam;
constexpr BusAddr kBramAddrReg = simmap::kFpgaBase + SimFpga::kSmBramAddr;
constexpr uint32_t kMsPagesMask = 0x3Fu << SimFpgaStream::kMsPagesShift;
}  // namespace

SimFpgaStream::SimFpgaStream(SimHost& host, uint16_t fpgaId, uint8_t revision, const sim::SimGeometry& geometry)
    : SimFpga(fpgaId, revision, geometry), m_host(host) {}

void SimFpgaStream::StreamNote(const std::string& what) {
    if (m_streamNotes.size() < 1000) m_streamNotes.push_back(what);
}

uint32_t SimFpgaStream::BusRead(BusAddr a, unsigned width) {
    if (a >= kRingWindow && a - kRingWindow < kRingBytes) return SimFpga::BusRead(kRingOnBus + (a - kRingWindow), width);
    if ((a & ~3u) == kMsCtrl && width == 32) return ControlRead();
    if ((a & ~3u) == kBramAddrReg && width == 32) return (m_loadAddr * 2) ^ m_addrReadXor;
    return SimFpga::BusRead(a, width);
}

void SimFpgaStream::BusWrite(BusAddr a, uint32_t v, unsigned width) {
    if (a >= kRingWindow && a - kRingWindow < kRingBytes) {
        SimFpga::BusWrite(kRingOnBus + (a - kRingWindow), v, width);
        return;
    }
    if ((a & ~3u) == kMsCtrl) {
        if (width != 32) {
            StreamNote("loader control written in part");
            return;
        }
        ControlWrite(v);
        return;
    }
    SimFpga::BusWrite(a, v, width);
    // This follows the base write because the address comes from the stored register, not from v.
    // A register value of 0x4800 gives load address 0x2400, the start of the second half.
    if ((a & ~3u) == kBramAddrReg) m_loadAddr = (SmReg(kSmBramAddr) / 2) % kRingBytes;
}

uint32_t SimFpgaStream::ControlRead() {
    uint32_t v = m_ctrl | (HalfOf(m_loadAddr) != 0 ? kMsCurrentHalf : 0u);
    if (m_stuckLoad) return v | kMsLoadBusy;
    // Each control read uses up one busy answer: with m_busyReads at 3, three reads show busy and
    // the fourth shows the error bits.
    if (m_busyLeft > 0) {
        --m_busyLeft;
        return v | kMsLoadBusy;
    }
    return v | m_shownErrors;
}

void SimFpgaStream::ControlWrite(uint32_t v) {
    const uint32_t half = (v & kMsCurrentHalf) != 0 ? 1u : 0u;
    // Naming the half the address already lies in leaves it alone, so consecutive loads can
    // continue inside a half. The move precedes Load, so one write can pick the half and strobe.
    if (half != HalfOf(m_loadAddr)) m_loadAddr = half * kHalfBytes;
    m_ctrl = v & ~(kMsLoadBusy | kMsLoadErrors | kMsCurrentHalf | kMsLoadStrobe);
    if ((v & kMsLoadStrobe) != 0) Load();
}

void SimFpgaStream::RingPut(uint32_t address, uint8_t v) { SimFpga::BusWrite(kRingOnBus + address, v, 8); }

void SimFpgaStream::Load() {
    if (m_stuckLoad || m_busyLeft > 0) {
        StreamNote("load started while a load is busy");
        return;
    }
    if (m_stuck) {
        m_stuckLoad = true;
        return;
    }
    // The field holds pages minus one: 3 means 4 pages, and with 2112 bytes each the load is 8448
    // bytes.
    const uint32_t pages = ((m_ctrl & kMsPagesMask) >> kMsPagesShift) + 1;
    const uint32_t pageBytes = SimFpga::BusRead(kMsLength, 32);
    if (pageBytes == 0 || pageBytes > kRingBytes) {
        StreamNote("load without a page length");
        return;
    }
    if (pageBytes != SimFpga::BusRead(kMsLength2, 32)) StreamNote("the two length registers differ");
    std::vector<uint8_t> data(size_t{pages} * pageBytes);
    m_host.StreamTake(data.data(), data.size());
    const bool wrap = (m_ctrl & kMsWrapMode) != 0;
    uint32_t address = m_loadAddr;
    for (size_t i = 0; i < data.size(); ++i, ++address) {
        if (address >= kRingBytes) {
            if (!wrap) {
                StreamNote("load runs past the ring without wrap mode");
                break;
            }
            address -= kRingBytes;
        }
        RingPut(address, data[i]);
    }
    // An address that stopped exactly at the ring's end, 0x4800, becomes 0, which keeps m_loadAddr
    // below kRingBytes.
    m_loadAddr = address % kRingBytes;
    m_busyLeft = m_busyReads;
    m_shownErrors = m_errorBits;
    ++m_loads;
    m_loadedBytes += data.size();
}

std::vector<uint8_t> SimFpgaStream::RingBytes(uint32_t address, uint32_t n) const {
    std::vector<uint8_t> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = (address + i) % kRingBytes;
        const uint32_t word = RamWord(kZwRam + (at & ~3u));
        // Byte 0 of a RAM word is its top byte, so offset 0 shifts by 24 and offset 3 by 0.
        out[i] = static_cast<uint8_t>(word >> (24 - 8 * (at % 4)));
    }
    return out;
}
