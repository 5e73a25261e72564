// Error reports, event log, diagnostic output, fail status, clock, init callbacks and
// the allocation tracker.
#include <cstdint>
#include <cstdio>

#include "PhapiFixture.h"
#include "platform/Console.h"

namespace {

using Strings = std::vector<std::string>;

// ---- Error reports ----

TEST_F(PhapiTest, ErrorReachesTheHostWithCodeLineFileAndText) {
    Register();
    ExcErrorMsg(553, 321, "BBMgr_Test", "Missing parameter: X");
    // A null text has to arrive as "no text", which hasText keeps apart from an empty string.
    ExcErrorMsg(40, 7, "BBMgr_Test", nullptr);
    // 65535 is the largest line number that fits the host's uint16_t parameter.
    ph.ExceptionThrow(545, 65535, "Other", "Work Space not large enough, check Database !!!");
    const auto errors = host.Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].code, 553u);
    EXPECT_EQ(errors[0].line, 321);
    EXPECT_EQ(errors[0].file, "BBMgr_Test");
    EXPECT_EQ(errors[0].text, "Missing parameter: X");
    EXPECT_TRUE(errors[0].hasText);
    EXPECT_EQ(errors[1].code, 40u);
    EXPECT_EQ(errors[1].line, 7);
    EXPECT_FALSE(errors[1].hasText);
    EXPECT_EQ(errors[2].code, 545u);
    EXPECT_EQ(errors[2].line, 65535);
    EXPECT_EQ(errors[2].file, "Other");
    // Nothing of it went to the console.
    EXPECT_EQ(SimProgrammer::ConsoleText().find("Error at"), std::string::npos);
}

// Without a host the same calls print instead, and a report must not start the set-up. With a null
// text the colon is left out as well. Comparing the whole console text also proves that nothing
// else was printed.
TEST_F(PhapiTest, ErrorWithoutHostGoesToTheConsole) {
    ExcErrorMsg(553, 321, "BBMgr_Test", "Missing parameter: X");
    ExcErrorMsg(40, 7, "BBMgr_Test", nullptr);
    ph.ExceptionThrow(32, 9, "F", "assert failed: x");
    EXPECT_EQ(SimProgrammer::ConsoleText(),
              "Error at BBMgr_Test line 321: Missing parameter: X\n"
              "Error at BBMgr_Test line 7\n"
              "Error at F line 9: assert failed: x\n");
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_FALSE(LM_Phapi::m_initialized);
}

TEST_F(PhapiTest, AssertMacroReportsTheCondition) {
    Register();
    // The name matters: the macro reports the condition as it is written, so it appears in the
    // expected text.
    const int nDUT = -1;
    // The macro yields the result of the condition, so callers can branch on it; a condition that
    // holds reports nothing.
    EXPECT_TRUE(LM_ASSERT(nDUT < 0, "BBMgr_Test"));
    EXPECT_FALSE(LM_ASSERT(nDUT >= 0, "BBMgr_Test"));
    const auto errors = host.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 32u);
    EXPECT_EQ(errors[0].text, "assert failed: nDUT >= 0");
    EXPECT_EQ(errors[0].file, "BBMgr_Test");
}

TEST_F(PhapiTest, BoardErrorAtSetupIsReportedOnceWithoutRecursion) {
    bus.SetBoardType(0);
    // A host known before the set-up ran: the first error report starts the set-up,
    // whose own error 37 must not start it again.
    LM_Phapi::m_flashapi_p = &host;
    ExcErrorMsg(553, 10, "BBMgr_Test", "boom");
    EXPECT_TRUE(LM_Phapi::m_initialized);
    ExcErrorMsg(553, 11, "BBMgr_Test", "again");
    const auto errors = host.Errors();
    // The set-up runs inside the first report, before its text is passed on, so error 37 arrives
    // ahead of "boom". The second report finds the set-up done and adds one entry.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].code, 37u);
    EXPECT_EQ(errors[0].text, "unable to determine Controller Board type");
    EXPECT_EQ(errors[0].file, "LM_Phapi");
    EXPECT_EQ(errors[1].text, "boom");
    EXPECT_EQ(errors[2].text, "again");
}

// A host that, on an error, asks the module for its sockets again (the wrappers set
// the services up when needed).
class ReentrantHost : public SimHost {
public:
    int depth = 0;
    void ErrorReport(uint32_t code, uint16_t line, const char* file, const char* text) override {
        SimHost::ErrorReport(code, line, file, text);
        // Ends the recursion between host and module. Reports 1 to 19 send another one, the
        // twentieth does not.
        if (++depth < 20) {
            ::ActiveDUTMaskGet();
            ExcErrorMsg(553, 1, "Host", "from the host");
        }
    }
};

TEST_F(PhapiTest, ErrorDuringSetupDoesNotRestartTheSetup) {
    bus.SetBoardType(0);
    ReentrantHost reentrant;
    LM_Phapi::LMRegisterAPI(&reentrant);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    const auto errors = reentrant.Errors();
    // If the nested calls restarted the set-up, the board would be searched again and code 37
    // would appear more than once among the entries.
    ASSERT_EQ(errors.size(), 20u);  // 37 once, then the host's own reports
    EXPECT_EQ(errors[0].code, 37u);
    for (size_t i = 1; i < errors.size(); ++i) EXPECT_EQ(errors[i].code, 553u) << i;
    LM_Phapi::m_flashapi_p = &host;  // the fixture's host outlives this one
}

// Failing to find the board must not cut the set-up short: the debug setting is still taken over
// and the module counts as initialized.
TEST_F(PhapiTest, BoardErrorAtRegistrationCompletesTheSetup) {
    bus.SetBoardType(0);
    host.SetSetting("Debug Messages in Eventlog", 1);
    Register();
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_TRUE(ph.DebugToEventLog());
    EXPECT_EQ(host.Errors().size(), 1u);
}

// ---- Event log ----

struct EvtCase {
    const char* name;
    std::string text;
    // The entries expected in the host's event log, in order.
    Strings lines;
};
void PrintTo(const EvtCase& c, std::ostream* os) { *os << c.name; }

// Pieces made of different letters show that the text was cut in the right place and kept its
// order.
const std::string k85a(85, 'a');
const std::string k85b(85, 'b');

// Text is split at line feeds, and at carriage returns only when it holds no line feed: "a\rb\nc"
// keeps its carriage return inside the first entry. Runs of line ends produce no empty entries. A
// line above 85 characters continues in the next entry, so 100 give 85 and 15, while exactly 85
// leave no empty rest.
const EvtCase kEvtCases[] = {
    {"TwoHundredChars", k85a + k85b + std::string(30, 'c'), {k85a, k85b, std::string(30, 'c')}},
    {"Exactly85", k85a, {k85a}},
    {"EightySix", k85a + "z", {k85a, "z"}},
    {"OneSeventyThenLine", k85a + k85b + "\nxy", {k85a, k85b, "xy"}},
    {"CrLfRunBetweenLines", "a\r\n\r\nb", {"a", "b"}},
    {"EmptyLinesSkipped", "\r\n\nfirst\n\n\nsecond\r\n", {"first", "second"}},
    {"CarriageReturnsOnly", "one\rtwo\r", {"one", "two"}},
    {"LineFeedTakesPrecedence", "a\rb\nc", {"a\rb", "c"}},
    {"LongLineThenShort", std::string(100, 'q') + "\r\nend\n",
     {std::string(85, 'q'), std::string(15, 'q'), "end"}},
    {"Empty", "", {}},
    {"OnlyLineEnds", "\n\r\n\r", {}},
};

class EvtLogTest : public PhapiTest, public ::testing::WithParamInterface<EvtCase> {};

TEST_P(EvtLogTest, PostsLinesInPiecesOfAtMost85) {
    Register();
    Post2EvtLog(GetParam().text.c_str());
    EXPECT_EQ(host.EventLog(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Texts, EvtLogTest, ::testing::ValuesIn(kEvtCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The console path cuts lines the same way: 90 characters become 85 and 5. A null text posts
// nothing.
TEST_F(PhapiTest, EventLogWithoutHostGoesToTheConsole) {
    Post2EvtLog(("x\n" + std::string(90, 'y')).c_str());
    Post2EvtLog(nullptr);
    EXPECT_EQ(SimProgrammer::ConsoleLines(), (Strings{"x", std::string(85, 'y'), "yyyyy"}));
}

TEST_F(PhapiTest, DiagnosticsGoToTheConsoleByDefault) {
    Register();
    zt_printf("value %d of %s\n", 42, "x");
    EXPECT_TRUE(ConsoleHas("value 42 of x"));
    EXPECT_TRUE(host.EventLog().empty());
}

TEST_F(PhapiTest, DiagnosticsBeforeSetupGoToTheConsole) {
    // The setting is there, but it is read during the set-up, which has not run, so the console is
    // still used.
    host.SetSetting("Debug Messages in Eventlog", 1);
    zt_printf("early %d\n", 1);
    EXPECT_TRUE(ConsoleHas("early 1"));
}

TEST_F(PhapiTest, DebugSettingSendsDiagnosticsToTheEventLog) {
    host.SetSetting("Debug Messages in Eventlog", 1);
    Register();
    // One formatted text with two lines becomes two log entries, because it goes through the same
    // splitting as Post2EvtLog.
    zt_printf("a=%d\nb=%s\n", 1, "x");
    EXPECT_EQ(host.EventLog(), (Strings{"a=1", "b=x"}));
    EXPECT_FALSE(ConsoleHas("a=1"));
}

TEST_F(PhapiTest, DebugSettingZeroKeepsTheConsole) {
    host.SetSetting("Debug Messages in Eventlog", 0);
    Register();
    EXPECT_FALSE(ph.DebugToEventLog());
    zt_printf("c\n");
    EXPECT_TRUE(ConsoleHas("c"));
    EXPECT_TRUE(host.EventLog().empty());
}

TEST_F(PhapiTest, LongDiagnosticIsCutAt999Characters) {
    host.SetSetting("Debug Messages in Eventlog", 1);
    Register();
    const std::string longText(2000, 'z');
    zt_printf("%s", longText.c_str());
    Strings expected(11, std::string(85, 'z'));  // 11 x 85 + 64 = 999
    expected.push_back(std::string(64, 'z'));
    EXPECT_EQ(host.EventLog(), expected);
}

TEST_F(PhapiTest, LongDiagnosticOnTheConsoleIsCutToo) {
    Register();
    zt_printf("%s", std::string(1500, 'k').c_str());
    // Compares the raw text, so it also shows that no line end is added after the cut.
    EXPECT_EQ(SimProgrammer::ConsoleText(), std::string(999, 'k'));
}

// ---- Fail status ----

TEST_F(PhapiTest, FailStatusPerSocket) {
    // Gives the set-up something to clear; without it the loop below would pass on untouched
    // defaults.
    ph.SocketFailStatusSet(AlgorithmTypes::DEV_OP_ERASE, 0xF, 5);
    Register();  // the set-up clears it
    AlgorithmTypes::DEV_OP_E op{};
    uint64_t addr = 99;
    for (int s = 0; s < 4; ++s) {
        ph.SocketFailStatusGet(s, op, addr);
        EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
        EXPECT_EQ(addr, 0u);
    }
    // Mask 0x5 selects sockets 0 and 2. The address needs more than 32 bits, so a shortened copy
    // would show.
    ph.SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0x5, 0x123456789ull);
    // Overwrites socket 2, since the latest failure wins. The mask bits 0xF0 belong to no socket
    // and must be ignored without an error.
    ph.SocketFailStatusSet(AlgorithmTypes::DEV_OP_VERIFY, 0x4 | 0xF0, 0x7);
    const struct {
        AlgorithmTypes::DEV_OP_E op;
        uint64_t addr;
    } expected[4] = {{AlgorithmTypes::DEV_OP_PROGRAM, 0x123456789ull},
                     {AlgorithmTypes::DEV_OP_NONE, 0},
                     {AlgorithmTypes::DEV_OP_VERIFY, 0x7},
                     {AlgorithmTypes::DEV_OP_NONE, 0}};
    for (int s = 0; s < 4; ++s) {
        ph.SocketFailStatusGet(s, op, addr);
        EXPECT_EQ(op, expected[s].op) << s;
        EXPECT_EQ(addr, expected[s].addr) << s;
    }
    ph.SocketFailStatusClear();
    ph.SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
    EXPECT_EQ(addr, 0u);
    EXPECT_TRUE(host.Errors().empty());
}

// Both range checks have their own text, and a bad socket number must trigger just one of them.
// The call has to return before it reads the table or writes its outputs, so op and addr keep
// their start values.
TEST_F(PhapiTest, FailStatusOfAnUnknownSocketIsAnAssert) {
    Register();
    ph.SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0xF, 1);
    const struct {
        int socket;
        const char* text;
    } cases[] = {{-1, "assert failed: nDUT>=0"},
                 {-1000, "assert failed: nDUT>=0"},
                 {4, "assert failed: nDUT<MAX_SOCKET_NUM"},
                 {1000, "assert failed: nDUT<MAX_SOCKET_NUM"}};
    for (const auto& c : cases) {
        host.ClearLogs();
        AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_READ;
        uint64_t addr = 0xDEAD;
        ph.SocketFailStatusGet(c.socket, op, addr);
        EXPECT_EQ(op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(addr, 0xDEADu);
        const auto errors = host.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 32u);
        EXPECT_EQ(errors[0].text, c.text);
        EXPECT_EQ(errors[0].file, "LM_Phapi");
    }
}

// ---- Clock ----

constexpr uint64_t kUs = 1000;  // ns per microsecond
// The platform clock counts microseconds in 32 bits and starts again at 0 after 4294967296 us,
// roughly 71.6 minutes.
constexpr uint64_t kWrapUs = uint64_t{1} << 32;

TEST_F(PhapiTest, ClockCountsMilliseconds) {
    sim.AdvanceNs(1234567 * kUs);
    EXPECT_EQ(ph.ClockMS(), 1234u);
    // The 567 us left over from the first call must be carried along: 567 + 999 = 1566 us, which
    // completes one more millisecond. Dropping the remainder would leave the count at 1234.
    sim.AdvanceNs(999 * kUs);
    EXPECT_EQ(ph.ClockMS(), 1235u);
}

TEST_F(PhapiTest, ClockKeepsCountingAcrossTheMicrosecondWrap) {
    sim.AdvanceNs((kWrapUs - 2000) * kUs);
    EXPECT_EQ(ph.ClockMS(), 4294965u);
    sim.AdvanceNs(5000 * kUs);  // the platform clock now reads 3000 us
    // 4294965296 + 5000 = 4294970296 us, hence 4294970 ms. Converting the wrapped clock directly
    // would give 3.
    EXPECT_EQ(ph.ClockMS(), 4294970u);

    // Small steps over a second wrap: never backwards, never more than 1 ms off
    // the true elapsed time of the first wrap.
    sim.AdvanceNs((kWrapUs - 10000) * kUs);
    uint32_t prev = ph.ClockMS();
    // The loop begins 7000 us before the second wrap, so the tenth step of 700 us lands exactly on
    // it and the other 30 run beyond it. Steps shorter than a millisecond also test that
    // remainders add up.
    for (int i = 0; i < 40; ++i) {
        sim.AdvanceNs(700 * kUs);
        const uint32_t now = ph.ClockMS();
        EXPECT_GE(now, prev);
        const uint64_t trueMs = sim.TimeNs() / kUs / 1000;
        // The subtraction is unsigned, so a clock running ahead of the true time would give a huge
        // number and fail here too.
        EXPECT_LE(trueMs - now, 1u) << i;
        prev = now;
    }
}

// ---- Init callbacks ----

std::vector<int> g_calls;
// Kept outside the test because the callbacks are plain functions without arguments and have no
// other way to hand back what they saw.
bool g_initializedInCallback = false;

// Each N makes a separate function that records its own number, so g_calls shows the order of the
// calls.
template <int N>
void Callback() {
    g_calls.push_back(N);
    g_initializedInCallback = LM_Phapi::m_initialized;
    dbgprintf("cb%d\n", N);
}

TEST_F(PhapiTest, InitCallbacksRunInOrderAtSetupTheEleventhIsRefused) {
    g_calls.clear();
    void (*const cbs[])() = {Callback<0>, Callback<1>, Callback<2>, Callback<3>, Callback<4>,
                             Callback<5>, Callback<6>, Callback<7>, Callback<8>, Callback<9>};
    for (auto cb : cbs) EXPECT_TRUE(LM_Phapi::InitCallbackSet(cb));
    // The list holds ten entries. An eleventh is refused with a console line, and the ten stored
    // before it are unaffected.
    EXPECT_FALSE(LM_Phapi::InitCallbackSet(Callback<10>));
    EXPECT_EQ(SimProgrammer::ConsoleLines(), (Strings{"LM_Phapi::InitCallbackSet: Max exceeded"}));
    EXPECT_TRUE(g_calls.empty());

    SimProgrammer::ClearConsole();
    Register();
    EXPECT_EQ(g_calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // m_initialized is already true while the callbacks run, so a callback can use the module
    // without starting the set-up again.
    EXPECT_TRUE(g_initializedInCallback);
    Strings expected;
    // The module announces each callback just before calling it, so its line and the callback's
    // own output alternate.
    for (int i = 0; i < 10; ++i) {
        expected.push_back("LM_Phapi: InitializeCallBack_" + std::to_string(i));
        expected.push_back("cb" + std::to_string(i));
    }
    EXPECT_EQ(SimProgrammer::ConsoleLines(), expected);

    // The set-up runs once: a second registration runs no callback.
    Register();
    EXPECT_EQ(g_calls.size(), 10u);

    // A new module starts with no callbacks.
    LM_Phapi::ResetForNewModule();
    for (auto cb : cbs) EXPECT_TRUE(LM_Phapi::InitCallbackSet(cb));
    EXPECT_FALSE(LM_Phapi::InitCallbackSet(nullptr));
}

// ---- Allocation tracker ----

TEST_F(PhapiTest, AllocationTrackerListsRemovesAndCutsNames) {
    // Invented addresses that point to no memory; the tracker may store and print them but must
    // not read through them. They are printed in hex without leading zeros.
    void* const p1 = reinterpret_cast<void*>(std::uintptr_t{0x1234ABCD});
    void* const p2 = reinterpret_cast<void*>(std::uintptr_t{0xBEEF});
    void* const p3 = reinterpret_cast<void*>(std::uintptr_t{0x10});
    // Names are cut to their first 100 characters, so the tail must not appear in the listing.
    const std::string longName = std::string(100, 'n') + "_tail_beyond_100.cpp";
    AddMallocInfo(p1, 10, "a.cpp");
    AddMallocInfo(p2, 20, longName.c_str());
    AddMallocInfo(p3, 30, "c.cpp");
    DumpMallocInfo();
    EXPECT_EQ(SimProgrammer::ConsoleLines(),
              (Strings{"DumpMallocInfo:", "MALLOC: p=0x1234ABCD, a.cpp line 10",
                       "MALLOC: p=0xBEEF, " + std::string(100, 'n') + " line 20",
                       "MALLOC: p=0x10, c.cpp line 30"}));

    SimProgrammer::ClearConsole();
    // Removes the middle entry; the other two must stay in their original order.
    RemoveMallocInfo(p2);
    DumpMallocInfo();
    EXPECT_EQ(SimProgrammer::ConsoleLines(),
              (Strings{"DumpMallocInfo:", "MALLOC: p=0x1234ABCD, a.cpp line 10",
                       "MALLOC: p=0x10, c.cpp line 30"}));

    SimProgrammer::ClearConsole();
    // The pointer is no longer in the list. That yields a console message, and the remaining
    // entries are not touched.
    RemoveMallocInfo(p2);
    EXPECT_EQ(SimProgrammer::ConsoleLines(), (Strings{"DynPtrArray::Remove: element not in list"}));

    SimProgrammer::ClearConsole();
    LM_Phapi::ResetForNewModule();
    // After the reset the listing is down to its heading, although two entries had not been
    // removed.
    DumpMallocInfo();
    EXPECT_EQ(SimProgrammer::ConsoleLines(), (Strings{"DumpMallocInfo:"}));
}

}  // namespace
