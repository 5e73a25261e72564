#pragma once
// The simulated programmer with the FPGA NAND engine model and its four devices attached,
// and (on request) an initialised FPGA NAND driver in the module's arena.
//
//   NandRig rig;                    // 0xF116 revision 5: the batch engine is there
//   NANDHardwareAPI* api = rig.Driver();
//   rig.Nand(0).Page(block, page)   // what socket 0 holds
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimFpga.h"
#include "sim/SimProgrammer.h"
#include "tests/support/HostRecords.h"

class NandRig {
public:
    explicit NandRig(uint16_t fpgaId = SimFpga::kDefaultId, uint8_t revision = SimFpga::kDefaultRevision)
        : fpga(prog.InstallFpga(fpgaId, revision)) {
        LM_Phapi::LMRegisterAPI(&prog.Host());
    }
    ~NandRig() {
        if (m_driver != nullptr) m_driver->DeleteObj();
    }
    NandRig(const NandRig&) = delete;
    NandRig& operator=(const NandRig&) = delete;

    SimHost& Host() { return prog.Host(); }
    SimBus& Bus() { return prog.BusSim(); }
    SimNand& Nand(int socket) { return fpga.Nand(socket); }

    // The driver, created in the arena and initialised on first use (legacy wiring off).
    NANDHardwareAPI* Driver(bool legacy = false) {
        if (m_driver == nullptr) {
            m_driver = NANDHardwareAPI::CreateObj();
            if (m_driver != nullptr) m_driver->Initialize(&prog.Host(), legacy);
        }
        return m_driver;
    }
    // The device's state-machine parameters (FMND1G08U3B: 2112-byte pages, 4 address
    // cycles, 8-bit bus, two-byte read command).
    static NAND_API_PARMS DeviceParams(uint32_t waitStates = 0, uint32_t busyPollUs = 0) {
        NAND_API_PARMS p{};
        p.PageSize = 2112;
        p.NumAddrBytes = 4;
        p.DataWidth = 8;
        p.WaitStates = waitStates;
        p.TwoByteReadCmd = 1;
        p.uSdelayBusyPoll = busyPollUs;
        return p;
    }
    // The device's own parameters for the state machine and pins.
    void SetUpForDevice() {
        NANDHardwareAPI* api = Driver();
        if (api->SpeedUpInstalled()) {
            NAND_API_PARMS p = DeviceParams();
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&p);
        }
        api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_A28, PIN_A29);
    }
    // Host socket of module socket index i.
    static uint16_t HostSocket(int socket) { return testsupport::HostSocket(socket); }
    void SocketOff(int socket) { Host().SocketStateSet(4, HostSocket(socket)); }

    // Error reports the host received, as "code: text".
    std::vector<std::string> ErrorTexts() { return testsupport::ErrorTexts(Host()); }
    // Whatever the simulation objected to, each a failure of the running test: error
    // reports, bus violations, FPGA notes, host violations and each socket's notes.
    void ExpectClean() {
        for (const auto& e : ErrorTexts()) ADD_FAILURE() << "error report " << e;
        for (const auto& v : Bus().Violations()) ADD_FAILURE() << "bus " << v;
        for (const auto& n : fpga.Notes()) ADD_FAILURE() << "fpga " << n;
        for (const auto& v : Host().Violations()) ADD_FAILURE() << "host " << v;
        for (int i = 0; i < 4; ++i)
            for (const auto& n : Nand(i).Notes()) ADD_FAILURE() << "socket " << i << ": " << n;
    }
    bool ConsoleHas(const std::string& text) const { return testsupport::ConsoleHas(text); }

    SimProgrammer prog;
    SimFpga& fpga;

private:
    NANDHardwareAPI* m_driver = nullptr;
};
