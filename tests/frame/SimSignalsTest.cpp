// The simulated signal layer: selective receive, process identity, kill, the ledger
// and misuse handling.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/Signals.h"
#include "sim/SimSignals.h"
#include "tests/frame/FrameTestUtil.h"

namespace {

SIGNAL* Tagged(SIGSELECT no, uint32_t tag) {
    SIGNAL* s = alloc(sizeof(SIGNAL) + sizeof tag, no);
    std::memcpy(reinterpret_cast<unsigned char*>(s) + sizeof(SIGNAL), &tag, sizeof tag);
    return s;
}

uint32_t TagOf(SIGNAL* s) {
    uint32_t tag = 0;
    std::memcpy(&tag, reinterpret_cast<unsigned char*>(s) + sizeof(SIGNAL), sizeof tag);
    return tag;
}

class SimSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimSignals::MailboxFlush(current_process());
        SimSignals::ViolationsClear();
        m_mark = SimSignals::LastSerial();
    }
    uint64_t m_mark = 0;
};

TEST_F(SimSignalsTest, SelectorLeavesOtherSignalsQueuedInOrder) {
    const PROCESS me = current_process();
    const SIGSELECT nos[] = {1, 2, 3, 2};
    for (uint32_t i = 0; i < 4; ++i) {
        SIGNAL* s = Tagged(nos[i], i);
        send(&s, me);
        EXPECT_EQ(s, nullptr);
    }
    const SIGSELECT only2[] = {1, 2};
    const SIGSELECT any[] = {0};
    const SIGSELECT threeOrOne[] = {2, 3, 1};
    struct Step {
        const SIGSELECT* sel;
        SIGSELECT no;
        uint32_t tag;
    };
    const Step steps[] = {{only2, 2, 1}, {threeOrOne, 1, 0}, {any, 3, 2}, {only2, 2, 3}};
    for (const Step& st : steps) {
        SIGNAL* s = receive(st.sel);
        EXPECT_EQ(s->sig_no, st.no);
        EXPECT_EQ(TagOf(s), st.tag);
        EXPECT_EQ(sender(&s), me);
        free_buf(&s);
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_TRUE(frametest::LiveSince(m_mark).empty());
    EXPECT_TRUE(SimSignals::Violations().empty());
}

TEST_F(SimSignalsTest, SignalMemoryIsAlignedAndSized) {
    SIGNAL* tiny = alloc(0, 9);  // never smaller than the number
    EXPECT_EQ(sigsize(&tiny), sizeof(SIGNAL));
    EXPECT_EQ(tiny->sig_no, 9u);
    SIGNAL* big = alloc(1000, 10);
    EXPECT_EQ(sigsize(&big), 1000u);
    for (SIGNAL* s : {tiny, big}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(frametest::LiveSince(m_mark).size(), 2u);
    free_buf(&tiny);
    free_buf(&big);
    EXPECT_TRUE(frametest::LiveSince(m_mark).empty());
}

TEST_F(SimSignalsTest, EveryThreadIsItsOwnProcess) {
    const PROCESS mine = current_process();
    EXPECT_EQ(current_process(), mine);
    PROCESS other = 0, otherAgain = 0;
    std::thread t([&] {
        other = current_process();
        otherAgain = current_process();
    });
    t.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
    EXPECT_EQ(other, otherAgain);
}

TEST_F(SimSignalsTest, KillEndsABlockedReceive) {
    const uint32_t block = SimSignals::BlockCreate();
    const PROCESS pid = SimSignals::ProcessCreate("worker", block);
    bool killed = false;
    std::thread t([&] {
        SimSignals::ThreadBind(pid);
        const SIGSELECT sel[] = {1, 42};
        try {
            receive(sel);
        } catch (const SimSignals::ProcessKilled&) {
            killed = true;
        }
        SimSignals::ProcessEnd(pid);
    });
    // Signals the worker does not accept stay queued; killing frees them.
    SIGNAL* s = alloc(8, 41);
    send(&s, pid);
    SimSignals::WaitIdle(pid);
    EXPECT_EQ(SimSignals::MailboxSize(pid), 1u);
    SimSignals::BlockKill(block);
    t.join();
    EXPECT_TRUE(killed);
    EXPECT_FALSE(SimSignals::ProcessAlive(pid));
    // A signal to a process that is gone is discarded, not leaked.
    SIGNAL* late = alloc(8, 42);
    send(&late, pid);
    EXPECT_TRUE(frametest::LiveSince(m_mark).empty());
}

TEST_F(SimSignalsTest, MisuseIsRecordedNotFatal) {
    SIGNAL* s = alloc(16, 5);
    SIGNAL* copy = s;
    free_buf(&s);
    EXPECT_EQ(s, nullptr);  // free_buf clears the caller's pointer
    free_buf(&copy);        // second free of the same signal
    SIGNAL* none = nullptr;
    free_buf(&none);
    SIGNAL* gone = alloc(4, 6);
    SIGNAL* goneCopy = gone;
    free_buf(&gone);
    send(&goneCopy, current_process());  // send of a freed signal
    EXPECT_EQ(SimSignals::Violations().size(), 3u);
    EXPECT_EQ(SimSignals::MailboxSize(current_process()), 0u);
    EXPECT_TRUE(frametest::LiveSince(m_mark).empty());
}

TEST_F(SimSignalsTest, ReceiveOrIdleAnswersNullForAnIdleProcess) {
    const uint32_t block = SimSignals::BlockCreate();
    const PROCESS pid = SimSignals::ProcessCreate("echo", block);
    std::thread t([&] {
        SimSignals::ThreadBind(pid);
        const SIGSELECT any[] = {0};
        try {
            for (;;) {
                SIGNAL* s = receive(any);
                const PROCESS from = sender(&s);
                if (s->sig_no == 1) {
                    send(&s, from);  // echo signal 1, swallow the rest
                } else {
                    free_buf(&s);
                }
            }
        } catch (const SimSignals::ProcessKilled&) {
        }
        SimSignals::ProcessEnd(pid);
    });
    const SIGSELECT want1[] = {1, 1};
    for (SIGSELECT no : {1u, 2u}) {
        SIGNAL* s = alloc(4, no);
        send(&s, pid);
        SIGNAL* r = SimSignals::ReceiveOrIdle(want1, pid);
        if (no == 1) {
            ASSERT_NE(r, nullptr);
            free_buf(&r);
        } else {
            EXPECT_EQ(r, nullptr);
        }
    }
    SimSignals::BlockKill(block);
    t.join();
    EXPECT_TRUE(frametest::LiveSince(m_mark).empty());
}

TEST_F(SimSignalsTest, DelayGoesToTheHook) {
    OSTIME total = 0;
    SimSignals::DelayHookSet([&total](OSTIME ms) { total += ms; });
    delay(100000);  // simulated: returns at once
    delay(5);
    SimSignals::DelayHookSet(nullptr);
    delay(100000);  // without a hook it only yields
    EXPECT_EQ(total, 100005u);
}

}  // namespace
