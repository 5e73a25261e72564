#pragma once
// The simulated programmer: one host, one bus and the devices behind the FPGA window.
// It is the fixture of every test above the unit level and the engine behind nandprog.
// Only one exists at a time: it installs the process-wide bus, clock and console sink.
//
// While it lives:
//  - TheBus() is its SimBus; PlatformClockUs() is the simulated time in microseconds;
//  - console text (dbgprintf) is captured (ConsoleLines/ConsoleText);
//  - the FPGA socket register (id 6) carries the host's active DUT mask in bits 12-15:
//    written whole at start and when an FPGA model is attached; afterwards each change of
//    the host's active set rewrites only the DUT bits that changed, so a subset the
//    module chose itself (single-socket mode) is kept for the other sockets. Bits outside
//    12-15 are never touched;
//  - the host's delays advance the simulated time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimBus.h"
#include "sim/SimFpga.h"
#include "sim/SimHost.h"
#include "sim/SimRegisterFile.h"

class SimProgrammer {
public:
    static constexpr uint16_t kStandardFpgaId = 0xF110;  // FPGA build without streaming

    // The devices InstallFpga builds are of `geometry` unless it is given another.
    explicit SimProgrammer(const sim::SimGeometry& geometry = sim::SimGeometry::Fmnd1g08u3b());
    ~SimProgrammer();
    SimProgrammer(const SimProgrammer&) = delete;
    SimProgrammer& operator=(const SimProgrammer&) = delete;

    SimHost& Host() { return m_host; }
    SimBus& BusSim() { return m_bus; }
    // The plain register file that serves the FPGA window while no FPGA model is attached.
    SimRegisterFile& Registers() { return m_bus.RegisterFile(); }

    // The device behind the FPGA window and the streaming block (nullptr = the plain
    // register file). The host's DUT mask is written into the new device's socket register.
    void AttachFpga(SimBusDevice* fpga);
    // Builds the FPGA NAND engine model with its four devices, owned by the programmer,
    // attaches it and wires the host's supplies (supply 1 powers the devices), pin levels
    // (CE, WP) and access time to it. The streaming builds (0xF112, 0xF117) get a
    // SimFpgaStream that loads from the host's stream. A second call replaces the model.
    // The four devices are of the programmer's geometry, or of `geometry`.
    SimFpga& InstallFpga(uint16_t fpgaId = SimFpga::kDefaultId, uint8_t revision = SimFpga::kDefaultRevision);
    SimFpga& InstallFpga(uint16_t fpgaId, uint8_t revision, const sim::SimGeometry& geometry);
    // The geometry given at construction.
    const sim::SimGeometry& Geometry() const { return m_geometry; }
    // The installed model, or null.
    SimFpga* Fpga() { return m_fpga.get(); }

    // The simulated time.
    uint64_t TimeNs() const { return m_bus.TimeNs(); }
    void AdvanceNs(uint64_t ns) { m_bus.AdvanceNs(ns); }

    // Captured console text of the current programmer.
    static std::vector<std::string> ConsoleLines();  // split at '\n'; an open last line too
    static std::string ConsoleText();
    static void ClearConsole();
    // Also copy console text to stderr (for debugging a test).
    static void SetConsoleEcho(bool on);

private:
    void WriteDutMask(uint8_t activeDutMask);     // all four DUT bits
    void ApplyDutChange(uint8_t activeDutMask);   // the bits that changed since the last

    sim::SimGeometry m_geometry;
    SimHost m_host;
    SimBus m_bus;
    uint8_t m_lastDutMask = 0;
    // The FPGA model and its four NAND devices: after m_bus, so that it is destroyed
    // before the bus.
    std::unique_ptr<SimFpga> m_fpga;
};
