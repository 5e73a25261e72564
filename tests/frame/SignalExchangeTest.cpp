// The module's start-up and its signal exchange with the host, run on the simulated
// programmer: the module's processes on their own threads, the test as the host.
#include <gtest/gtest.h>

#include <cstddef>

#include "frame/AlgSignals.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimModule.h"
#include "sim/SimProgrammer.h"
#include "tests/frame/FrameTestUtil.h"

using frametest::CountOf;
using frametest::IndexOf;

namespace {

const std::string kReceived = "LmAlgInit():  Received ptr to ProgAPI";
const std::string kSent = "LmAlgInit():  Sent ptr to KLAlgorithm.";
const std::string kUnknown = "LmAlgInit(): Received unknown signal";
const std::string kUnable = "LmAlgInit():  Unable to create algorithm.";
const std::string kArenaDestruct = "KLAlg Destruct: manual delete from LM_Phapi buffer";

KLAlgorithm* NoAlgorithm() { return nullptr; }

class SignalExchange : public ::testing::Test {
protected:
    void SetUp() override {
        SimSignals::ViolationsClear();
        m_mark = SimSignals::LastSerial();
    }
    void TearDown() override {
        m_module.Kill();
        AlgoFactorySet(nullptr);
        // Every signal of the exchange was freed, by the module or by the host side.
        EXPECT_TRUE(frametest::LiveSince(m_mark).empty());
        EXPECT_TRUE(SimSignals::Violations().empty());
    }
    std::vector<std::string> Console() { return SimProgrammer::ConsoleLines(); }

    SimProgrammer m_prog;
    SimModule m_module;
    uint64_t m_mark = 0;
};

TEST_F(SignalExchange, ConnectHandsOverTheAlgorithmAndRegistersTheHost) {
    ASSERT_TRUE(m_module.Start());
    KLAlgorithm* alg = m_module.ConnectHost(&m_prog.Host());
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(alg->APITypeGet(), PROG_API_FLASH);
    EXPECT_EQ(alg->ProgApiPtrGet(), &m_prog.Host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &m_prog.Host());
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 1);

    const auto lines = Console();
    EXPECT_EQ(CountOf(lines, kReceived), 1);
    EXPECT_EQ(CountOf(lines, kSent), 1);
    EXPECT_LT(IndexOf(lines, kReceived), IndexOf(lines, kSent));
    EXPECT_EQ(CountOf(lines, kUnknown), 0);

    EXPECT_TRUE(m_module.Destroy());
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
    EXPECT_EQ(CountOf(Console(), kArenaDestruct), 1);
}

TEST_F(SignalExchange, RepliesGoToTheSenderWithTheirPayloads) {
    ASSERT_TRUE(m_module.Start());
    m_module.SendPointer(PROGAPI_PTR_SIG, &m_prog.Host(), m_module.AlgPid());
    SIGNAL* reply = m_module.AwaitReply(PROGAPI_PTR_SIG);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->sig_no, PROGAPI_PTR_SIG);
    EXPECT_EQ(sender(&reply), m_module.AlgPid());
    // Room for the number and one pointer of this platform.
    EXPECT_GE(sigsize(&reply), offsetof(PointerSignal, ptr) + sizeof(void*));
    KLAlgorithm* alg = SignalPointerGet<KLAlgorithm>(reply);
    free_buf(&reply);
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->ProgApiPtrGet(), &m_prog.Host());

    m_module.SendRaw(ALG_DESTROY_SIG, 4, m_module.AlgPid());
    SIGNAL* destroyed = m_module.AwaitReply(ALG_DESTROY_SIG);
    ASSERT_NE(destroyed, nullptr);
    EXPECT_EQ(destroyed->sig_no, ALG_DESTROY_SIG);
    EXPECT_EQ(sigsize(&destroyed), 4u);
    EXPECT_EQ(sender(&destroyed), m_module.AlgPid());
    free_buf(&destroyed);
}

TEST_F(SignalExchange, DestroyBeforeConnectWaitsForTheHostPointer) {
    ASSERT_TRUE(m_module.Start());
    m_module.SendRaw(ALG_DESTROY_SIG, 4, m_module.AlgPid());
    m_module.WaitIdle();
    // The first wait takes signal 3 only: the object is still there.
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 1);
    EXPECT_EQ(SimSignals::MailboxSize(m_module.AlgPid()), 1u);

    ASSERT_NE(m_module.ConnectHost(&m_prog.Host()), nullptr);
    SIGNAL* reply = m_module.AwaitReply(ALG_DESTROY_SIG);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(sigsize(&reply), 4u);
    free_buf(&reply);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);

    const auto lines = Console();
    EXPECT_LT(IndexOf(lines, kSent), IndexOf(lines, kArenaDestruct));
    EXPECT_EQ(CountOf(lines, kUnknown), 0);
}

TEST_F(SignalExchange, UnknownSignalIsFreedWithoutReply) {
    ASSERT_TRUE(m_module.Start());
    ASSERT_NE(m_module.ConnectHost(&m_prog.Host()), nullptr);
    m_module.SendRaw(77, 16, m_module.AlgPid());
    EXPECT_EQ(m_module.AwaitReply(77), nullptr);
    EXPECT_EQ(SimSignals::MailboxSize(current_process()), 0u);
    EXPECT_EQ(CountOf(Console(), kUnknown), 1);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 1);  // the object is untouched
    EXPECT_TRUE(m_module.Destroy());
}

TEST_F(SignalExchange, SecondConnectIsAnUnknownSignal) {
    ASSERT_TRUE(m_module.Start());
    KLAlgorithm* alg = m_module.ConnectHost(&m_prog.Host());
    ASSERT_NE(alg, nullptr);
    SimHost other;
    m_module.SendPointer(PROGAPI_PTR_SIG, &other, m_module.AlgPid());
    EXPECT_EQ(m_module.AwaitReply(PROGAPI_PTR_SIG), nullptr);
    EXPECT_EQ(CountOf(Console(), kUnknown), 1);
    EXPECT_EQ(CountOf(Console(), kReceived), 1);
    // The first host stays the algorithm's host.
    EXPECT_EQ(alg->ProgApiPtrGet(), &m_prog.Host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &m_prog.Host());
    EXPECT_TRUE(m_module.Destroy());
}

TEST_F(SignalExchange, DestroyIsAnsweredEveryTimeButDestroysOnce) {
    ASSERT_TRUE(m_module.Start());
    ASSERT_NE(m_module.ConnectHost(&m_prog.Host()), nullptr);
    EXPECT_TRUE(m_module.Destroy());
    EXPECT_TRUE(m_module.Destroy());
    EXPECT_TRUE(m_module.Destroy());
    EXPECT_EQ(CountOf(Console(), kArenaDestruct), 1);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
}

TEST_F(SignalExchange, CreationFailureLeavesSignal3UnansweredButServes4) {
    AlgoFactorySet(&NoAlgorithm);
    ASSERT_TRUE(m_module.Start());
    EXPECT_EQ(m_module.ConnectHost(&m_prog.Host()), nullptr);
    EXPECT_EQ(SimSignals::MailboxSize(current_process()), 0u);
    EXPECT_TRUE(m_module.Destroy());

    const auto lines = Console();
    EXPECT_EQ(CountOf(lines, kUnable), 1);
    EXPECT_EQ(CountOf(lines, kReceived), 0);
    EXPECT_EQ(CountOf(lines, kUnknown), 1);  // the signal 3, in the serving loop
    EXPECT_EQ(CountOf(lines, kArenaDestruct), 0);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST_F(SignalExchange, ArenaFullIsACreationFailure) {
    // An arena without room for the algorithm: the default factory answers null.
    void* filler = theLM_Phapi.AlignedBufGet(LM_Phapi::kArenaBytes);
    ASSERT_NE(filler, nullptr);
    ASSERT_TRUE(m_module.Start());
    EXPECT_EQ(m_module.ConnectHost(&m_prog.Host()), nullptr);
    EXPECT_EQ(CountOf(Console(), kUnable), 1);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 1);
    theLM_Phapi.AlignedBufFree(filler);
}

TEST_F(SignalExchange, ShortConnectSignalCarriesNoHost) {
    ASSERT_TRUE(m_module.Start());
    // Only the number: there is no pointer to read.
    m_module.SendRaw(PROGAPI_PTR_SIG, 4, m_module.AlgPid());
    SIGNAL* reply = m_module.AwaitReply(PROGAPI_PTR_SIG);
    ASSERT_NE(reply, nullptr);
    KLAlgorithm* alg = SignalPointerGet<KLAlgorithm>(reply);
    free_buf(&reply);
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->ProgApiPtrGet(), nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_TRUE(m_module.Destroy());
}

TEST_F(SignalExchange, EndSignalEndsEveryModuleProcess) {
    ASSERT_TRUE(m_module.Start());
    ASSERT_NE(m_module.ConnectHost(&m_prog.Host()), nullptr);
    // Other signals to the main process are freed and change nothing.
    m_module.SendRaw(4, 4, m_module.MainPid());
    m_module.SendRaw(99, 32, m_module.MainPid());
    m_module.SendRaw(LM_KILL_SIG, 4, m_module.MainPid());
    m_module.Kill();  // joins the threads
    EXPECT_FALSE(m_module.Running());
    EXPECT_FALSE(SimSignals::ProcessAlive(m_module.MainPid()));
    EXPECT_FALSE(SimSignals::ProcessAlive(m_module.AlgPid()));
    EXPECT_EQ(SimSignals::MailboxSize(current_process()), 0u);  // no reply to the 4
    // Killing does not destroy the algorithm.
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 1);
}

TEST_F(SignalExchange, KillEndsAModuleBlockedInItsFirstWait) {
    ASSERT_TRUE(m_module.Start());
    m_module.WaitIdle();
    m_module.Kill();
    EXPECT_FALSE(SimSignals::ProcessAlive(m_module.AlgPid()));
    EXPECT_EQ(CountOf(Console(), kReceived), 0);
    // A new module starts afresh in new processes.
    LM_Phapi::ResetForNewModule();
    SimModule again;
    ASSERT_TRUE(again.Start());
    EXPECT_NE(again.AlgPid(), m_module.AlgPid());
    EXPECT_NE(again.ConnectHost(&m_prog.Host()), nullptr);
    EXPECT_TRUE(again.Destroy());
    again.Kill();
}

}  // namespace
