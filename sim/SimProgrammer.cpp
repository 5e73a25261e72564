/*
 * Ties a simulated host, bus and optional FPGA model together and points the process-wide console,
 * clock, bus and delay hooks at them. Host delays and operating system delays both end in the
 * bus's AdvanceNs, and the clock reads that same time back. A change of the host's active DUT mask
 * arrives through a hook and is merged into the socket register over the bus. The constructor
 * installs the hooks, and the destructor removes them while the members they reach still exist.
 */
#include "sim/SimProgrammer.h"
#include "sim/SimSignals.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "sim/SimAddressMap.h"
#include "sim/SimFpgaStream.h"

namespace {
std::mutex g_consoleMutex;
std::string g_console;
std::atomic<bool> g_echo{false};
std::atomic<SimProgrammer*> g_current{nullptr};

// The lock covers the append alone, so a slow stderr does not hold up threads that read the
// captured text.
void ConsoleCapture(const char* text) {
    if (text == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_consoleMutex);
        g_console += text;
    }
    if (g_echo.load()) std::fputs(text, stderr);
}

// The cast to 32 bits makes the value wrap after 2^32 microseconds, about 71.6 simulated minutes.
// Without a current programmer the clock reads 0.
uint32_t SimClockUs() {
    SimProgrammer* p = g_current.load();
    return p == nullptr ? 0 : static_cast<uint32_t>(p->TimeNs() / 1000);
}

constexpr uint32_t kDutMaskBits = 0xF000;
}  // namespace

SimProgrammer::SimProgrammer(const sim::SimGeometry& geometry) : m_geometry(geometry) {
    g_current.store(this);
    ClearConsole();
    ConsoleSinkSet(&ConsoleCapture);
    ClockSourceSet(&SimClockUs);
    BusInstall(&m_bus);
    LM_Phapi::ResetForNewModule();

    m_host.SetDelaySink([this](uint64_t ns) { m_bus.AdvanceNs(ns); });
    // The operating system's delay() runs on the simulated clock too.
    SimSignals::DelayHookSet([this](OSTIME ms) { m_bus.AdvanceNs(uint64_t{ms} * 1000000u); });
    m_host.SetActiveMaskHook([this](uint8_t mask) { ApplyDutChange(mask); });
    Registers().Set16(simmap::FpgaRegAddr(FPGA_REG_VERSION_ID), kStandardFpgaId);
    WriteDutMask(m_host.ActiveDutMask());
    // The FPGA model is attached here (AttachFpga also writes it the DUT mask).
}

SimProgrammer::~SimProgrammer() {
    // These callbacks hold a raw pointer to the model, so they go before the model does.
    m_host.SetDeviceLines({});
    if (m_fpga) m_bus.AttachFpga(nullptr);
    m_fpga.reset();
    m_host.SetActiveMaskHook(nullptr);
    m_host.SetDelaySink(nullptr);
    SimSignals::DelayHookSet(nullptr);
    BusInstall(nullptr);
    ClockSourceSet(nullptr);
    ConsoleSinkSet(nullptr);
    SimProgrammer* self = this;
    // Clears the pointer only if it still names this object, so another programmer's registration
    // survives.
    g_current.compare_exchange_strong(self, nullptr);
}

void SimProgrammer::AttachFpga(SimBusDevice* fpga) {
    m_bus.AttachFpga(fpga);
    WriteDutMask(m_host.ActiveDutMask());
}

SimFpga& SimProgrammer::InstallFpga(uint16_t fpgaId, uint8_t revision) {
    return InstallFpga(fpgaId, revision, m_geometry);
}

SimFpga& SimProgrammer::InstallFpga(uint16_t fpgaId, uint8_t revision, const sim::SimGeometry& geometry) {
    m_host.SetDeviceLines({});
    // The bus must let go of the old model before the assignment below destroys it.
    if (m_fpga) m_bus.AttachFpga(nullptr);
    // The streaming builds also load image pages from the host's mass-storage stream.
    if (fpgaId == 0xF112 || fpgaId == SimFpgaStream::kStreamingId)
        m_fpga = std::make_unique<SimFpgaStream>(m_host, fpgaId, revision, geometry);
    else
        m_fpga = std::make_unique<SimFpga>(fpgaId, revision, geometry);
    SimFpga* fpga = m_fpga.get();
    SimHost::DeviceLines lines;
    // Any non-zero level on supply 1 counts as power on; other supplies are ignored.
    lines.supply = [fpga](int supply, uint16_t level) {
        if (supply == 1) fpga->SetDevicePower(level != 0);
    };
    lines.pin = [fpga](PIN_NAME_E pin, PIN_LEVEL_E level) { fpga->HostPinLevel(pin, level); };
    lines.accessTime = [fpga](uint32_t ns) { fpga->SetAccessTimeNs(ns); };
    m_host.SetDeviceLines(std::move(lines));
    AttachFpga(fpga);
    return *fpga;
}

// The host switches sockets in the FPGA: bit i of the mask is module socket index i.
void SimProgrammer::WriteDutMask(uint8_t activeDutMask) {
    const BusAddr reg = simmap::FpgaRegAddr(FPGA_REG_SOCKET_ID);
    const uint32_t old = m_bus.DeviceRead(reg, 16) & 0xFFFF;
    // With old 0x3005 and mask 0x6, the result is 0x0005 | 0x6000 = 0x6005.
    m_bus.DeviceWrite(reg, (old & ~kDutMaskBits) | ((activeDutMask & 0xFu) << 12), 16);
    m_lastDutMask = activeDutMask & 0xF;
}

void SimProgrammer::ApplyDutChange(uint8_t activeDutMask) {
    // Example: the last mask is 0xF, the new one 0xD, and the module has set the register to
    // 0x1000. Only bit 1 changed, so bit 13 is cleared and 0x1000 stays, where a whole write would
    // give 0xD000.
    const uint32_t changed = (m_lastDutMask ^ activeDutMask) & 0xFu;
    m_lastDutMask = activeDutMask & 0xF;
    if (changed == 0) return;
    const BusAddr reg = simmap::FpgaRegAddr(FPGA_REG_SOCKET_ID);
    const uint32_t old = m_bus.DeviceRead(reg, 16) & 0xFFFF;
    m_bus.DeviceWrite(reg, (old & ~(changed << 12)) | ((activeDutMask & changed) << 12), 16);
}

std::vector<std::string> SimProgrammer::ConsoleLines() {
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\n\nb" gives "a", "" and "b". Text that ends in '\n' adds no empty last line, because
    // start then equals the size.
    while (start < g_console.size()) {
        const size_t nl = g_console.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(g_console.substr(start));
            break;
        }
        lines.push_back(g_console.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string SimProgrammer::ConsoleText() {
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    return g_console;
}

void SimProgrammer::ClearConsole() {
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    g_console.clear();
}

void SimProgrammer::SetConsoleEcho(bool on) { g_echo.store(on); }
