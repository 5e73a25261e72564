#pragma once
// The NAND engine on the simulated programmer: the FPGA model with four FMND1G08U3B
// devices, and a StdNand built from copies of the device file's records (so that a test
// can change a flag) in the module's arena.
//
//   EngineRig rig;                  // standard FPGA (word operations only)
//   rig.Host().SetSetting("Bad block handling type", 0);
//   StdNand& e = rig.Start();       // created, host handed over, initialised
//   e.PowerUp();
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/StdNand.h"
#include "frame/DeviceFile.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimFpga.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "tests/engine/TestScheme.h"
#include "tests/support/HostRecords.h"

namespace enginetest {

// A standard build: no state machine, so no self-tests at start-up.
constexpr uint16_t kStandardFpga = 0x0008;

inline uint32_t Bit(int socket) { return 1u << socket; }
using testsupport::HostSocket;

class EngineRig {
public:
    explicit EngineRig(uint16_t fpgaId = kStandardFpga, uint8_t revision = 0)
        : fpga(fpgaId, revision), parms(devfile::_parms), params(devfile::alg_params) {
        ResetCfg();
        prog.AttachFpga(&fpga);
        Host().SetSetting("Bad block handling type", 0);
    }
    ~EngineRig() {
        Destroy();
        // Nothing the engine took is left behind, and nothing misused the hardware.
        EXPECT_TRUE(Host().LiveBuffers().empty());
        EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
        EXPECT_TRUE(Host().Violations().empty());
        EXPECT_TRUE(prog.BusSim().Violations().empty());
        if (checkDeviceNotes) {
            EXPECT_TRUE(fpga.Notes().empty());
            for (int s = 0; s < 4; ++s) EXPECT_TRUE(fpga.Nand(s).Notes().empty()) << "socket " << s;
        }
        prog.AttachFpga(nullptr);
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    SimHost& Host() { return prog.Host(); }
    SimNand& Nand(int socket) { return fpga.Nand(socket); }

    // Places the engine (the device factory's constructor) and hands it the host.
    StdNand& Create() {
        engine = StdNand::CreateObj(&parms, devfile::_pins, devfile::_sects, &params, 0, 0, 0, 0, 0, false);
        EXPECT_NE(engine, nullptr);
        engine->ProgApiPtrSet(&prog.Host());
        return *engine;
    }
    StdNand& Start() {
        Create();
        engine->Initialize();
        return *engine;
    }
    void Destroy() {
        if (engine == nullptr) return;
        KLAlgorithm::AlgorithmDestruct(engine);
        engine = nullptr;
    }

    // A factory bad block as the device's maker leaves it on one socket.
    void FactoryBad(int socket, uint32_t block) { Nand(socket).MarkFactoryBad(block); }
    // One mark byte on a page of one socket's block.
    void MarkByte(int socket, uint32_t block, uint32_t page, uint32_t offset, uint8_t v) {
        Nand(socket).SetByte(block, page, offset, v);
    }

    std::vector<std::string> ErrorTexts() { return testsupport::ErrorTexts(prog.Host()); }
    bool HasError(uint32_t code, const std::string& text) {
        for (const auto& e : prog.Host().Errors())
            if (e.code == code && e.text == text) return true;
        return false;
    }
    int CountErrors(uint32_t code) {
        int n = 0;
        for (const auto& e : prog.Host().Errors()) n += e.code == code ? 1 : 0;
        return n;
    }
    bool EventLogHas(const std::string& text) {
        return prog.Host().EventLogText().find(text) != std::string::npos;
    }
    static bool ConsoleHas(const std::string& text) { return testsupport::ConsoleHas(text); }
    std::vector<SimHost::FailReport> Fails() { return prog.Host().FailReports(); }
    bool HasFail(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address) {
        for (const auto& f : prog.Host().FailReports())
            if (f.op == op && f.mask == mask && f.address == address) return true;
        return false;
    }

    SimProgrammer prog;
    SimFpga fpga;
    DEVPARMS parms;
    StdNandParamsPins params;
    StdNand* engine = nullptr;
    bool checkDeviceNotes = true;
};

}  // namespace enginetest
