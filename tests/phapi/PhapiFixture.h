/*
 * Gives each test short access to a simulated programmer and to the global module object under
 * test. A test presets registers or host settings, calls Register() to hand the host over and run
 * the set-up, then drives the module and compares registers, logs or console lines. Register() is
 * not automatic, so tests can also cover the state without a host.
 */
#pragma once
// One simulated programmer per test, a fresh hardware-services state, and checks that
// nothing touched the bus or the host interface out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phapi/LM_Phapi.h"
#include "sim/SimAddressMap.h"
#include "sim/SimProgrammer.h"

class PhapiTest : public ::testing::Test {
protected:
    // Must stay the first member: the references below are taken from it during construction.
    SimProgrammer sim;
    SimHost& host = sim.Host();
    SimBus& bus = sim.BusSim();
    SimRegisterFile& regs = sim.Registers();
    LM_Phapi& ph = theLM_Phapi;

    void TearDown() override {
        for (const std::string& v : bus.Violations()) ADD_FAILURE() << "bus: " << v;
        for (const std::string& v : host.Violations()) ADD_FAILURE() << "host: " << v;
    }

    void Register() { LM_Phapi::LMRegisterAPI(&host); }

    static BusAddr Reg(int id) { return simmap::FpgaRegAddr(id); }
    uint16_t Get16(int id) { return regs.Get16(Reg(id)); }
    void Set16(int id, uint16_t v) { regs.Set16(Reg(id), v); }
    uint32_t Get32(int id) { return regs.Get32(Reg(id)); }
    void Set32(int id, uint32_t v) { regs.Set32(Reg(id), v); }

    // Looks for a whole console line, not a part of one.
    static bool ConsoleHas(const std::string& line) {
        for (const std::string& l : SimProgrammer::ConsoleLines())
            if (l == line) return true;
        return false;
    }
};
