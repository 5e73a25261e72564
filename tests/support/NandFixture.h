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

#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimFpga.h"
#include "sim/SimProgrammer.h"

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
    // The device's own parameters for the state machine and pins (FMND1G08U3B).
    void SetUpForDevice() {
        NANDHardwareAPI* api = Driver();
        if (api->SpeedUpInstalled()) {
            NAND_API_PARMS p{};
            p.PageSize = 2112;
            p.NumAddrBytes = 4;
            p.DataWidth = 8;
            p.WaitStates = 0;
            p.TwoByteReadCmd = 1;
            p.uSdelayBusyPoll = 0;
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&p);
        }
        api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_A28, PIN_A29);
    }
    // Host socket of module socket index i.
    static uint16_t HostSocket(int socket) { return static_cast<uint16_t>(4 - socket); }
    void SocketOff(int socket) { Host().SocketStateSet(4, HostSocket(socket)); }

    // Error reports the host received, as "code: text".
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        for (const auto& e : Host().Errors()) out.push_back(std::to_string(e.code) + ": " + e.text);
        return out;
    }
    bool ConsoleHas(const std::string& text) const {
        return SimProgrammer::ConsoleText().find(text) != std::string::npos;
    }

    SimProgrammer prog;
    SimFpga& fpga;

private:
    NANDHardwareAPI* m_driver = nullptr;
};
