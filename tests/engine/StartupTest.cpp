// Start-up through the module's signals: the device factory hands the host a working
// NAND engine, which initialises, powers up, identifies and scans the four devices and
// is destroyed again in the arena's last-in-first-out order.
#include <gtest/gtest.h>

#include "engine/StdNand.h"
#include "include/FlashAlg.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimFpga.h"
#include "sim/SimModule.h"
#include "sim/SimProgrammer.h"

namespace {

long IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<long>(i);
    return -1;
}

TEST(EngineStartup, TheModuleHandsTheHostAWorkingEngine) {
    SimProgrammer prog;
    SimFpga fpga;  // the accelerated build, as on the programmer
    prog.AttachFpga(&fpga);
    SimHost& host = prog.Host();
    host.SetSetting("Bad block handling type", 0);
    fpga.Nand(0).MarkFactoryBad(5);
    fpga.Nand(2).MarkFactoryBad(1000);

    SimModule module;
    ASSERT_TRUE(module.Start());
    KLAlgorithm* alg = module.ConnectHost(&host);
    ASSERT_NE(alg, nullptr);
    auto* engine = dynamic_cast<StdNand*>(alg);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(alg->APITypeGet(), PROG_API_FLASH);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 1);

    // The host's calls, through its view of the object.
    alg->Initialize();
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 3);  // engine, driver, scheme
    EXPECT_TRUE(engine->DriverGet()->SpeedUpInstalled());
    alg->PowerUp();
    auto* flash = dynamic_cast<FlashAlg*>(alg);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->IDCheck(), 1);
    EXPECT_EQ(engine->PrimaryTable()[5], 0x1);
    EXPECT_EQ(engine->PrimaryTable()[1000], 0x4);
    alg->PowerDown();
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_TRUE(host.FailReports().empty());
    const std::string log = host.EventLogText();
    EXPECT_NE(log.find("Skt4 bad blocks= < 1> 5,"), std::string::npos) << log;
    EXPECT_NE(log.find("Skt2 bad blocks= < 1> 1000,"), std::string::npos) << log;

    SimProgrammer::ClearConsole();
    EXPECT_TRUE(module.Destroy());
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty());
    EXPECT_TRUE(prog.BusSim().Violations().empty());
    // The engine goes first, and inside it the scheme before the driver.
    const auto lines = SimProgrammer::ConsoleLines();
    const long dtor = IndexOf(lines, "StdNand dtor");
    const long scheme = IndexOf(lines, "BBMgr_None: dtor");
    ASSERT_GE(dtor, 0);
    ASSERT_GE(scheme, 0);
    EXPECT_LT(dtor, scheme);
    module.Kill();
    prog.AttachFpga(nullptr);
}

}  // namespace
