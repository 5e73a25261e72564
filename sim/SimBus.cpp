/*
 * Routes a module access by bus address to the FPGA device or to the IMMR bytes held here, and
 * keeps the simulated clock. Rd and Wr calls meet in Read and Write, where an aligned access to
 * the FPGA window goes straight to the device and the others pass through Route, which picks the
 * area or logs a violation. The TCN1 count is not stored while it runs: Tcn1 derives it from
 * m_timeNs and an offset, so whatever moves the time moves the timer. The fixture calls skip Route
 * and cost no access time.
 */
#include "sim/SimBus.h"

#include <cstdio>
#include <utility>

#include "sim/SimRegisterFile.h"

namespace {
unsigned BytesOf(unsigned width) { return width == 8 ? 1u : width == 16 ? 2u : 4u; }

// Compares the room left in the area instead of a + bytes, which could overflow: 4 bytes at offset
// 0xFFFFE of a 0x100000 area have 2 bytes left and fail.
bool Inside(BusAddr a, unsigned bytes, BusAddr base, BusAddr size) {
    return a >= base && a - base < size && size - (a - base) >= bytes;
}

// Half-open ranges in 64 bits, so neither end can wrap: 2 bytes at 0x99E do not touch the 2 timer
// bytes at 0x99C.
bool Touches(BusAddr a, unsigned bytes, BusAddr base, BusAddr size) {
    const uint64_t lo = a, hi = uint64_t{a} + bytes;
    return lo < uint64_t{base} + size && hi > base;
}
}  // namespace

SimBus::SimBus() : m_regs(std::make_unique<SimRegisterFile>()) { SetBoardType(1); }

SimBus::~SimBus() = default;

// The device stays the caller's and must outlive its use here; the pointer is looked up on each
// access, so a change takes effect at once.
void SimBus::AttachFpga(SimBusDevice* dev) { m_device = dev; }

SimBusDevice& SimBus::FpgaDevice() {
    return m_device != nullptr ? *m_device : static_cast<SimBusDevice&>(*m_regs);
}

SimRegisterFile& SimBus::RegisterFile() { return *m_regs; }

uint32_t SimBus::DeviceRead(BusAddr a, unsigned width) { return FpgaDevice().BusRead(a, width); }

void SimBus::DeviceWrite(BusAddr a, uint32_t v, unsigned width) {
    FpgaDevice().BusWrite(a, v, width);
}

void SimBus::Violation(const char* what, BusAddr a, unsigned width, const char* why) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%u 0x%08X: %s", what, width, static_cast<unsigned>(a),
                  why);
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_violations.emplace_back(text);
}

const std::vector<std::string>& SimBus::Violations() const { return m_violations; }

void SimBus::ClearViolations() {
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_violations.clear();
}

SimBus::Area SimBus::Route(BusAddr a, unsigned width, bool write) {
    const unsigned bytes = BytesOf(width);
    const char* what = write ? "Wr" : "Rd";
    if ((a & (bytes - 1u)) != 0) {
        Violation(what, a, width, "misaligned access");
        return Area::None;
    }
    // The FPGA window first: nearly every access of a job goes there.
    if (Inside(a, bytes, simmap::kFpgaBase, simmap::kFpgaSize)) return Area::Device;
    if (Inside(a, bytes, simmap::kImmrBase, simmap::kImmrSize)) return Area::Immr;
    if (Inside(a, bytes, simmap::kStreamBase, simmap::kStreamSize) ||
        Inside(a, bytes, simmap::kStreamRingBase, simmap::kStreamRingSize))
        return Area::Device;
    Violation(what, a, width, "outside the routed areas");
    return Area::None;
}

void SimBus::Count() {
    m_timeNs += m_accessNs;
    if (++m_accesses == m_accessBudget && m_budgetExceeded) m_budgetExceeded();
}

void SimBus::SetAccessBudget(uint64_t accesses, std::function<void()> exceeded) {
    m_accessBudget = accesses == 0 ? 0 : m_accesses + accesses;
    m_budgetExceeded = std::move(exceeded);
}

uint32_t SimBus::Read(BusAddr a, unsigned width) {
    // An aligned access inside the FPGA window, nearly every access of a job, goes
    // straight to the device.
    if (a - simmap::kFpgaBase < simmap::kFpgaSize && (a & (BytesOf(width) - 1u)) == 0) {
        // No end check is needed: an address below the base wraps to a huge offset and fails the
        // test, and an aligned access of at most 4 bytes cannot cross the window's end.
        ++m_accesses;
        m_timeNs += m_accessNs;
        return FpgaDevice().BusRead(a, width);
    }
    switch (Route(a, width, false)) {
        case Area::Immr:
            // Charged before the read, so a TCN1 value already includes the cost of the access
            // that fetches it.
            Count();
            return ImmrRead(a - simmap::kImmrBase, width, true);
        case Area::Device:
            Count();
            return FpgaDevice().BusRead(a, width);
        case Area::None:
            break;
    }
    return 0;
}

void SimBus::Write(BusAddr a, uint32_t v, unsigned width) {
    if (a - simmap::kFpgaBase < simmap::kFpgaSize && (a & (BytesOf(width) - 1u)) == 0) {
        ++m_accesses;
        m_timeNs += m_accessNs;
        FpgaDevice().BusWrite(a, v, width);
        return;
    }
    switch (Route(a, width, true)) {
        case Area::Immr:
            Count();
            ImmrWrite(a - simmap::kImmrBase, v, width);
            break;
        case Area::Device:
            Count();
            FpgaDevice().BusWrite(a, v, width);
            break;
        case Area::None:
            break;
    }
}

uint8_t SimBus::Rd8(BusAddr a) { return static_cast<uint8_t>(Read(a, 8)); }
uint16_t SimBus::Rd16(BusAddr a) { return static_cast<uint16_t>(Read(a, 16)); }
uint32_t SimBus::Rd32(BusAddr a) { return Read(a, 32); }
void SimBus::Wr8(BusAddr a, uint8_t v) { Write(a, v, 8); }
void SimBus::Wr16(BusAddr a, uint16_t v) { Write(a, v, 16); }
void SimBus::Wr32(BusAddr a, uint32_t v) { Write(a, v, 32); }
uint32_t SimBus::ReadImmr() { return simmap::kImmrBase; }

// The cast wraps the count at 65536: with offset 0, a time of 70,000,000 ns is 70000 ticks and
// reads as 4464.
uint16_t SimBus::Tcn1() const {
    if (m_tcnStopped) return m_tcnHeld;
    return static_cast<uint16_t>(m_timeNs / kTcn1TickNs + m_tcnOffset);
}

void SimBus::SetTimerStopped(bool stopped) {
    // Held only on the change to stopped, and before the flag is set, because Tcn1 answers
    // m_tcnHeld from then on. After a restart the count includes the ticks that passed meanwhile.
    if (stopped && !m_tcnStopped) m_tcnHeld = Tcn1();
    m_tcnStopped = stopped;
}

// The IMMR page is big-endian byte storage; the two TCN1 bytes come from the counter.
uint32_t SimBus::ImmrRead(BusAddr off, unsigned width, bool advance) {
    const unsigned bytes = BytesOf(width);
    if (!Inside(off, bytes, 0, simmap::kImmrSize)) return 0;
    // Sampled once so that both timer bytes belong to the same count.
    const uint16_t tcn = Tcn1();
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const BusAddr o = off + i;
        uint8_t b = m_immr[o];
        if (o == simmap::kImmrTCN1) b = static_cast<uint8_t>(tcn >> 8);
        if (o == simmap::kImmrTCN1 + 1) b = static_cast<uint8_t>(tcn);
        v = (v << 8) | b;
    }
    // Time moves after the value is put together: this read returns the old count and the next one
    // sees the tick.
    if (advance && !m_tcnStopped && Touches(off, bytes, simmap::kImmrTCN1, 2)) m_timeNs += kTcn1TickNs;
    return v;
}

void SimBus::ImmrWrite(BusAddr off, uint32_t v, unsigned width) {
    const unsigned bytes = BytesOf(width);
    if (!Inside(off, bytes, 0, simmap::kImmrSize)) return;
    // Starts from the present count so that a byte write keeps the other half: 0xAB written to
    // 0x99C turns 0x1234 into 0xAB34.
    uint16_t tcn = Tcn1();
    const bool timer = Touches(off, bytes, simmap::kImmrTCN1, 2);
    for (unsigned i = 0; i < bytes; ++i) {
        const BusAddr o = off + i;
        const auto b = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
        if (o == simmap::kImmrTCN1)
            tcn = static_cast<uint16_t>((tcn & 0x00FF) | (b << 8));
        else if (o == simmap::kImmrTCN1 + 1)
            tcn = static_cast<uint16_t>((tcn & 0xFF00) | b);
        else
            m_immr[o] = b;
    }
    // Writing the counter sets it: keep the offset from the free-running tick count.
    if (timer) m_tcnOffset = static_cast<uint16_t>(tcn - static_cast<uint16_t>(m_timeNs / kTcn1TickNs));
    // A stopped timer answers from m_tcnHeld, so the write must land there as well as in the
    // offset.
    if (timer && m_tcnStopped) m_tcnHeld = tcn;
}

uint32_t SimBus::ImmrGet(BusAddr off, unsigned width) { return ImmrRead(off, width, false); }

void SimBus::ImmrSet(BusAddr off, uint32_t v, unsigned width) { ImmrWrite(off, v, width); }

void SimBus::SetBoardType(int t) {
    // All four registers are rewritten on each call, so no window of the former type stays valid.
    // A type other than 1 or 2 leaves the boot flash on CS0 and CS3 off.
    m_boardType = t;
    const bool cs3 = t == 1, cs0 = t == 2;
    ImmrWrite(simmap::kImmrBR0, cs0 ? kBrFpga : kBrBootFlash, 32);
    ImmrWrite(simmap::kImmrOR0, cs0 ? kOrFpga : 0xFE000000u | (3u << 4), 32);
    ImmrWrite(simmap::kImmrBR3, cs3 ? kBrFpga : 0u, 32);
    ImmrWrite(simmap::kImmrOR3, cs3 ? kOrFpga : 0u, 32);
}
