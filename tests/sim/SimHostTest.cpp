// The simulated host's behaviour that the module's tests rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/SimAddressMap.h"
#include "sim/SimHost.h"
#include "tests/support/CaseName.h"

namespace {

// ---------------------------------------------------------------- settings

TEST(SimHostSettings, MissingSettingAnswersZeroAndLeavesValue) {
    SimHost host;
    // The odd starting value shows whether a miss writes to the caller's variable; module code may
    // preload a default and ignore the answer.
    uint32_t value = 0x12345678;
    EXPECT_EQ(host.SFValueGet("Bad block handling type", &value), 0);
    EXPECT_EQ(value, 0x12345678u);
}

// A source answers each unset name once; its answer (or "missing") is what every later
// query sees, and names the job set never reach it.
TEST(SimHostSettings, SourceAnswersEachUnsetNameOnceAndTheAnswerStays) {
    SimHost host;
    host.SetSetting("Given", 7);
    std::vector<std::string> asked;
    host.SetSettingSource([&](const std::string& name, uint32_t& value) {
        asked.push_back(name);
        if (name == "Absent") return false;
        // The value depends on how many names were asked, so a repeated question would give a
        // different number. "First" gets 0x101; if its second query reached the source, after
        // "Absent", it would get 0x103.
        value = 0x100u + static_cast<uint32_t>(asked.size());
        return true;
    });
    uint32_t v = 0;
    EXPECT_EQ(host.SFValueGet("First", &v), 1);
    EXPECT_EQ(v, 0x101u);
    EXPECT_EQ(host.SFValueGet("Absent", &v), 0);
    EXPECT_EQ(host.SFValueGet("Given", &v), 1);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(host.SFValueGet("First", &v), 1);
    EXPECT_EQ(v, 0x101u);
    // A remembered miss must behave like a fresh one: answer 0 and leave the caller's 5 in place.
    v = 5;
    EXPECT_EQ(host.SFValueGet("Absent", &v), 0);
    EXPECT_EQ(v, 5u);
    // Five queries reach the source twice. "Given" is absent because the job set it, and the
    // repeats are absent because the first answers were kept.
    EXPECT_EQ(asked, (std::vector<std::string>{"First", "Absent"}));
    EXPECT_TRUE(host.Violations().empty());
}

TEST(SimHostSettings, DataSourceAnswersUnsetDataSettingsOnce) {
    SimHost host;
    int asks = 0;
    host.SetDataSource([&](const std::string& name, std::vector<uint8_t>& bytes) {
        ++asks;
        if (name != "Parts") return false;
        // These bytes already carry a closing zero, so the three-byte compare below covers the
        // text and its end.
        bytes = {'a', 'b', 0};
        return true;
    });
    // The second round runs after the first copy was handed back, so the host must build the new
    // copy from bytes it kept, not from the freed buffer or the source.
    for (int round = 0; round < 2; ++round) {
        unsigned char* p = nullptr;
        ASSERT_EQ(host.SFDataGet("Parts", &p), 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::memcmp(p, "ab", 3), 0);
        host.BufferFree(p);
        EXPECT_EQ(host.SFDataGet("None", &p), 0);
    }
    // One ask for "Parts" and one for "None". Without remembered answers, two rounds would make
    // four.
    EXPECT_EQ(asks, 2);
    EXPECT_TRUE(host.Violations().empty());
}

TEST(SimHostSettings, PresentSettingWritesValueAndClearRemovesIt) {
    SimHost host;
    host.SetSetting("Bad block handling type", 0x2A);
    uint32_t value = 7;
    EXPECT_NE(host.SFValueGet("Bad block handling type", &value), 0);
    EXPECT_EQ(value, 0x2Au);
    host.SetSetting("Zero", 0);
    value = 9;
    EXPECT_NE(host.SFValueGet("Zero", &value), 0);  // a zero setting still exists
    EXPECT_EQ(value, 0u);
    host.ClearSetting("Bad block handling type");
    // The value is reset so that a stale 0x2A or a written 0 could not pass for an untouched
    // variable.
    value = 5;
    EXPECT_EQ(host.SFValueGet("Bad block handling type", &value), 0);
    EXPECT_EQ(value, 5u);
    // Names are exact: case and blanks matter.
    EXPECT_EQ(host.SFValueGet("zero", &value), 0);
    EXPECT_EQ(host.SFValueGet("Zero ", &value), 0);
    // Misses and repeats are recorded as well as hits, in call order, and setting or clearing a
    // name adds nothing.
    EXPECT_EQ((std::vector<std::string>{"Bad block handling type", "Zero", "Bad block handling type",
                                        "zero", "Zero "}),
              host.QueriedSettings());
}

TEST(SimHostSettings, NullArgumentsAreViolationsNotCrashes) {
    SimHost host;
    host.SetSetting("A", 1);
    // Both arguments are null here, yet the call counts as one violation, so the two calls give
    // two in total.
    EXPECT_EQ(host.SFValueGet(nullptr, nullptr), 0);
    EXPECT_EQ(host.SFValueGet("A", nullptr), 0);
    EXPECT_EQ(host.Violations().size(), 2u);
}

TEST(SimHostSettings, DataSettingIsACopyInAHostBuffer) {
    SimHost host;
    host.SetData("Partition table", {1, 2, 3, 0xFE});
    // The host's own address serves as a non-null marker that no data buffer can share. It is
    // compared but never dereferenced.
    unsigned char* sentinel = reinterpret_cast<unsigned char*>(&host);
    unsigned char* data = sentinel;
    EXPECT_EQ(host.SFDataGet("Missing", &data), 0);
    EXPECT_EQ(data, sentinel);

    ASSERT_NE(host.SFDataGet("Partition table", &data), 0);
    ASSERT_NE(data, nullptr);
    // The bytes, then a zero byte that ends a text.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 5), (std::vector<uint8_t>{1, 2, 3, 0xFE, 0x00}));
    data[0] = 0x55;  // the caller owns its copy
    // Asking again after the write to the first copy shows that the stored setting did not change:
    // the byte is 1, not 0x55.
    unsigned char* again = nullptr;
    ASSERT_NE(host.SFDataGet("Partition table", &again), 0);
    EXPECT_EQ(again[0], 1);
    // Handing the copy back is allowed; keeping it is not a leak.
    host.BufferFree(data);
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty());
}

TEST(SimHostSettings, DataSettingAsTextAndEmptyAndEveryNameAskedIsRecorded) {
    SimHost host;
    const std::string text = "boot=0,4;system=4,100";
    // The vector is built from the characters alone, without the string's terminator, so the text
    // compare below relies on the zero byte the host appends.
    host.SetData("Partition list", std::vector<uint8_t>(text.begin(), text.end()));
    host.SetData("Empty", {});
    unsigned char* data = nullptr;
    ASSERT_NE(host.SFDataGet("Partition list", &data), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "boot=0,4;system=4,100");
    // An empty data setting still exists. It answers non-zero and gives a readable buffer whose
    // first byte is the appended zero, which separates it from a missing name.
    unsigned char* empty = nullptr;
    ASSERT_NE(host.SFDataGet("Empty", &empty), 0);
    EXPECT_EQ(empty[0], 0);
    uint32_t v = 0;
    EXPECT_EQ(host.SFValueGet("Partition list", &v), 0);  // a data setting is no value setting
    EXPECT_EQ(host.SFDataGet("Absent", &data), 0);
    // Value and data queries share one list, so "Partition list" appears twice: once as data and
    // once from the value query that missed.
    EXPECT_EQ((std::vector<std::string>{"Partition list", "Empty", "Partition list", "Absent"}), host.QueriedSettings());
}

// ---------------------------------------------------------------- job

TEST(SimHostJob, ImageSetsJobParameter18AsDecimal) {
    SimHost host;
    EXPECT_STREQ(host.JobParamGet(18), "");
    // The size is three blocks of 64 pages of 2112 bytes: 2112 * 64 = 135168, times 3 = 405504.
    // The parameter holds that number as decimal text.
    host.SetImage(std::vector<uint8_t>(2112 * 64 * 3, 0x11));
    EXPECT_STREQ(host.JobParamGet(18), "405504");
    host.SetJobParam(19, "7");
    EXPECT_STREQ(host.JobParamGet(19), "7");
    EXPECT_STREQ(host.JobParamGet(99), "");  // missing: empty text, never NULL
}

TEST(SimHostJob, DefaultsOptionsJobTypeAndCurrentOp) {
    SimHost host;
    EXPECT_EQ(host.OptionGet(8), 1);  // 16-bit words not swapped
    EXPECT_EQ(host.OptionGet(3), 0);
    host.SetOption(8, 0);
    EXPECT_EQ(host.OptionGet(8), 0);
    EXPECT_EQ(host.JobTypeGet(), 1);
    host.SetJobType(2);
    EXPECT_EQ(host.JobTypeGet(), 2);
    // The pointer is kept across SetCurrentOp below. The host must update the value in place, or a
    // caller that holds the pointer would go on reading the old operation.
    int* op = host.CurrentOpGet();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(*op, 3);
    host.SetCurrentOp(13);
    EXPECT_EQ(*host.CurrentOpGet(), 13);
    EXPECT_EQ(host.CurrentOpGet(), op);  // a stable pointer to the stored value
}

TEST(SimHostJob, PortsAndRegistersComeFromTheAddressMap) {
    SimHost host;
    EXPECT_EQ(host.SingleSktBaseAddrGet(), simmap::kSingleSktPort);
    EXPECT_EQ(host.GangSktBaseAddrGet(), simmap::kGangSktPort);
    EXPECT_EQ(host.GangCompareAddrGet(), simmap::kGangComparePort);
    EXPECT_EQ(host.GangCompareMaskAddrGet(), simmap::kGangCompareMask);
    EXPECT_EQ(host.DevBaseAddrGet(), simmap::kDevBase);
    // Registers lie four bytes apart: index 6 adds 0x18 and index 12 adds 0x30 to 0xFA400400.
    EXPECT_EQ(host.FPGARegAddrGet(6), 0xFA400418u);
    EXPECT_EQ(host.FPGARegAddrGet(12), 0xFA400430u);
    EXPECT_TRUE(host.Violations().empty());
    // An index outside the register range gives address 0 and one violation. The check just before
    // shows that the valid lookups added none, so the final count of two belongs to these calls.
    EXPECT_EQ(host.FPGARegAddrGet(64), 0u);
    EXPECT_EQ(host.FPGARegAddrGet(-1), 0u);
    EXPECT_EQ(host.Violations().size(), 2u);
}

TEST(SimHostJob, WorkspaceIsPoisonedAndSized) {
    SimHost host;
    void* area = nullptr;
    EXPECT_EQ(host.WorkspaceGet(&area), SimHost::kDefaultWorkspaceBytes);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(area)[0], SimHost::kPoison);
    // A new size replaces the area, so a pointer from an earlier WorkspaceGet should not be used
    // after this call.
    host.SetWorkspace(16895);
    void* small = nullptr;
    EXPECT_EQ(host.WorkspaceGet(&small), 16895u);
    ASSERT_NE(small, nullptr);
    static_cast<unsigned char*>(small)[16894] = 0;  // the whole area is writable
    void* again = nullptr;
    EXPECT_EQ(host.WorkspaceGet(&again), 16895u);
    EXPECT_EQ(again, small);  // valid for the job
    host.SetWorkspace(0);
    // Starting from a non-null pointer proves that a zero-sized workspace writes NULL to the
    // caller's variable and does not merely leave it alone.
    void* none = &host;
    EXPECT_EQ(host.WorkspaceGet(&none), 0u);
    EXPECT_EQ(none, nullptr);
}

// ---------------------------------------------------------------- image

struct ImageCase {
    // The first two numbers are the request and the third is how many bytes the two-page image can
    // deliver for it.
    uint32_t offset, length, expected;
};
// GoogleTest finds this overload through argument-dependent lookup, so it must stay in the
// namespace of ImageCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << "offset " << c.offset << " length " << c.length; }

class SimHostImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(SimHostImage, DeliversWhatExistsAndCountsIt) {
    const ImageCase c = GetParam();
    SimHost host;
    std::vector<uint8_t> image(2 * 2112);
    // Each step adds 7 modulo 256, so neighbouring bytes differ and a copy from the wrong offset
    // shows unless it is off by a multiple of 256. Offset 0 holds 3, and offset 2112 holds 195.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    host.SetImage(image);

    // Sixteen bytes beyond the request act as a guard zone. They also keep the destination pointer
    // usable when the length is 0.
    std::vector<uint8_t> dest(c.length + 16, 0xEE);
    ImagePageInfo info;
    info.beg_data_p = dest.data();
    EXPECT_EQ(host.ImageBufGet(c.offset, &info, c.length), c.expected);
    for (uint32_t i = 0; i < c.expected; ++i)
        ASSERT_EQ(dest[i], static_cast<uint8_t>((c.offset + i) * 7 + 3)) << "byte " << i;
    // The scan starts at the delivered count, not at the requested length, so a short delivery
    // must leave the rest of the requested range untouched too, without padding.
    for (size_t i = c.expected; i < dest.size(); ++i)
        ASSERT_EQ(dest[i], 0xEE) << "byte " << i << " written past the delivery";
    // A request is logged even when it delivers nothing, and it keeps the length asked for beside
    // the length delivered.
    const auto req = host.ImageRequests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].offset, c.offset);
    EXPECT_EQ(req[0].length, c.length);
    EXPECT_EQ(req[0].delivered, c.expected);
}

// The image is 4224 bytes long, so offset 4000 leaves 224 bytes and offset 4223 leaves one. For
// 0xFFFFFFF0 plus 64, a 32-bit sum wraps to 0x30 and would look in range, so the bound must not be
// tested with such a sum.
INSTANTIATE_TEST_SUITE_P(Bounds, SimHostImage,
                         ::testing::Values(ImageCase{0, 2112, 2112},       // first page
                                           ImageCase{2112, 2112, 2112},    // last page
                                           ImageCase{2048, 64, 64},        // a spare area
                                           ImageCase{4000, 2112, 224},     // runs past the end
                                           ImageCase{4223, 10, 1},         // last byte
                                           ImageCase{4224, 10, 0},         // at the end
                                           ImageCase{0xFFFFFFF0, 64, 0},   // far beyond
                                           ImageCase{100, 0, 0}),
                         testsupport::PrintedName());         // nothing asked

TEST(SimHostImageArgs, NoDestinationIsAViolation) {
    SimHost host;
    host.SetImage(std::vector<uint8_t>(100, 1));
    // This info is passed without a destination set. The host treats it like a null info: zero
    // bytes delivered and one violation.
    ImagePageInfo info;
    EXPECT_EQ(host.ImageBufGet(0, &info, 10), 0u);
    EXPECT_EQ(host.ImageBufGet(0, nullptr, 10), 0u);
    EXPECT_EQ(host.Violations().size(), 2u);
}

// ---------------------------------------------------------------- sector selection

TEST(SimHostSelection, AllSelectedByDefaultForBothKinds) {
    // The block numbers lie on both sides of 1024 and reach the largest 32-bit value, so the
    // default must hold for blocks that no table of slots could list.
    SimHost host;
    for (int kind : {0, 1})
        for (uint32_t block : {0u, 1u, 1023u, 1024u, 4095u, 0xFFFFFFFFu})
            EXPECT_EQ(host.SectorSelectedGet(kind, block), 1) << kind << "/" << block;
}

TEST(SimHostSelection, SetIsStagedUntilApplyAndKindsAreSeparate) {
    SimHost host;
    // In staged mode a set changes what SectorSelectedGet answers only after SectorSelectApply.
    // Code that reads a block back between the two still sees the old selection.
    host.SetSelectImmediate(false);
    host.SectorSelectSet(1, 5, 0);
    host.SectorSelectSet(1, 2000, 0);  // beyond the 1024 slots
    host.SectorSelectSet(0, 7, 0);
    EXPECT_EQ(host.SectorSelectedGet(1, 5), 1);
    EXPECT_EQ(host.SectorSelectedGet(1, 2000), 1);
    // Both kinds share one pending count: two sets for kind 1 and one for kind 0.
    EXPECT_EQ(host.PendingSelections(), 3u);

    host.SectorSelectApply();
    EXPECT_EQ(host.PendingSelections(), 0u);
    EXPECT_EQ(host.SelectApplyCount(), 1);
    EXPECT_EQ(host.SectorSelectedGet(1, 5), 0);
    EXPECT_EQ(host.SectorSelectedGet(1, 2000), 0);
    EXPECT_EQ(host.SectorSelectedGet(0, 5), 1);  // kind 0 untouched
    EXPECT_EQ(host.SectorSelectedGet(0, 7), 0);
    // The same block in the other kind and the direct neighbours of block 5 are checked, so a set
    // that hits the wrong kind or is off by one shows up.
    EXPECT_EQ(host.SectorSelectedGet(1, 7), 1);
    EXPECT_EQ(host.SectorSelectedGet(1, 4), 1);
    EXPECT_EQ(host.SectorSelectedGet(1, 6), 1);

    // The last staged value of a block wins; switching back on works.
    host.SectorSelectSet(1, 5, 0);
    host.SectorSelectSet(1, 5, 1);
    host.SectorSelectApply();
    EXPECT_EQ(host.SectorSelectedGet(1, 5), 1);
}

TEST(SimHostSelection, UserSelectionAndImmediateMode) {
    SimHost host;
    // SelectAll changes the answer for blocks nobody named, as block 50000 shows below, and it
    // leaves kind 0 alone. It has to come before SetUserSelection here, so that block 3 stands out
    // as the exception.
    host.SelectAll(1, false);
    host.SetUserSelection(1, 3, true);
    EXPECT_EQ(host.SectorSelectedGet(1, 3), 1);
    EXPECT_EQ(host.SectorSelectedGet(1, 4), 0);
    EXPECT_EQ(host.SectorSelectedGet(1, 50000), 0);
    EXPECT_EQ(host.SectorSelectedGet(0, 4), 1);
    // In immediate mode a set takes effect at once and stages nothing, so no apply is needed.
    host.SetSelectImmediate(true);
    host.SectorSelectSet(1, 4, 1);
    EXPECT_TRUE(host.Selected(1, 4));
    EXPECT_EQ(host.PendingSelections(), 0u);
}

// The record of the module's selection calls: nothing until asked for, then every set
// and apply in order (user selections are not the module's), emptied by ClearLogs.
TEST(SimHostSelection, RecordKeepsTheCallsInOrderOnlyWhileOn) {
    SimHost host;
    // These two calls come before recording is switched on, so they must not appear in the record
    // later.
    host.SectorSelectSet(1, 9, 0);
    host.SectorSelectApply();
    EXPECT_TRUE(host.SelectCalls().empty());
    host.SetRecordSelections(true);
    host.SetUserSelection(1, 4, false);
    host.SectorSelectSet(1, 2000, 0);
    host.SectorSelectSet(0, 3, 1);
    host.SectorSelectApply();
    host.SectorSelectSet(7, 1, 1);  // no such kind: recorded as made, and a violation
    // The first field marks an apply; a set has false there, followed by kind, block and the new
    // state. An apply carries zeros and false in the other fields.
    const std::vector<SimHost::SelectCall> want = {
        {false, 1, 2000, false}, {false, 0, 3, true}, {true, 0, 0, false}, {false, 7, 1, true}};
    EXPECT_EQ(host.SelectCalls(), want);
    EXPECT_EQ(host.Violations().size(), 1u);
    EXPECT_EQ(host.SectorSelectedGet(1, 2000), 0);  // the record changes nothing
    host.SetRecordSelections(false);
    // An apply made with recording off adds no entry, but the entries already kept stay until
    // ClearLogs.
    host.SectorSelectApply();
    EXPECT_EQ(host.SelectCalls(), want);
    host.ClearLogs();
    EXPECT_TRUE(host.SelectCalls().empty());
}

TEST(SimHostSelection, UnknownKindIsAViolation) {
    SimHost host;
    // An unknown kind answers 0, although an untouched block of a known kind answers 1.
    EXPECT_EQ(host.SectorSelectedGet(2, 0), 0);
    // The set for kind -1 is dropped with a violation. The apply that follows must not carry it
    // over to kind 0 or 1.
    host.SectorSelectSet(-1, 0, 0);
    host.SectorSelectApply();
    EXPECT_EQ(host.SectorSelectedGet(0, 0), 1);
    EXPECT_EQ(host.SectorSelectedGet(1, 0), 1);
    EXPECT_EQ(host.Violations().size(), 2u);
}

// ---------------------------------------------------------------- sockets

TEST(SimHostSockets, HostSocketToDutBitNumbering) {
    // Host sockets count from 1 to 4 while mask bits count from 0 in the opposite direction: bit =
    // 4 - socket. Removing socket 4 clears bit 0 (0xF to 0xE), and removing socket 1 clears bit 3
    // (0xE to 0x6).
    SimHost host;
    EXPECT_EQ(host.ActiveDutMask(), 0xF);
    host.SetSocketPresent(4, false);  // module socket index 0
    EXPECT_EQ(host.ActiveDutMask(), 0xE);
    EXPECT_EQ(host.SocketActiveGet(4), 0);
    EXPECT_EQ(host.SocketActiveGet(1), 1);
    host.SetSocketPresent(1, false);  // module socket index 3
    EXPECT_EQ(host.ActiveDutMask(), 0x6);
    // Sockets 0 and 5 lie just outside the range 1 to 4. Each answers inactive and adds a
    // violation.
    EXPECT_EQ(host.SocketActiveGet(0), 0);
    EXPECT_EQ(host.SocketActiveGet(5), 0);
    EXPECT_EQ(host.Violations().size(), 2u);
}

TEST(SimHostSockets, FailedSocketStaysFailedAndInactive) {
    SimHost host;
    std::vector<uint8_t> seen;
    // The hook collects each mask it is given, so the list shows both the values and how often the
    // host announced a change.
    host.SetActiveMaskHook([&](uint8_t m) { seen.push_back(m); });

    // The mask is in DUT bits, not host sockets: 0x2 is bit 1, so 0xF becomes 0xD. The address and
    // data are kept in the report as passed.
    EXPECT_NE(host.SocketFailReport(AlgorithmTypes::DEV_OP_PROGRAM, 0x2, (17u << 12) | 3, 0x55), 0);
    EXPECT_TRUE(host.SocketFailed(3));  // DUT bit 1 = host socket 3
    EXPECT_EQ(host.SocketActiveGet(3), 0);
    EXPECT_EQ(host.ActiveDutMask(), 0xD);

    host.SocketStateSet(1, 3);  // enabling does not revive a failed socket
    EXPECT_EQ(host.SocketActiveGet(3), 0);
    host.SocketStateSet(4, 1);  // disable host socket 1 = DUT bit 3
    EXPECT_EQ(host.ActiveDutMask(), 0x5);
    // Socket 1 was disabled but had not failed, so enabling brings it back, unlike socket 3 above.
    host.SocketStateSet(1, 1);
    EXPECT_EQ(host.ActiveDutMask(), 0xD);
    // Failing an already failed socket changes nothing.
    host.SocketFailReport(AlgorithmTypes::DEV_OP_VERIFY, 0x2, 0, 0);
    // The hook fires on changes of the mask alone. Enabling the failed socket and failing it a
    // second time left the mask at 0xD, so neither adds an entry.
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xD, 0x5, 0xD}));

    const auto reports = host.FailReports();
    // The second report changed no socket but is still logged, so the report count can exceed the
    // number of failed sockets.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, (17u << 12) | 3);
    EXPECT_EQ(reports[0].data, 0x55);

    // A new job clears the failure that enabling could not, and the hook is told about the
    // restored mask.
    host.NewJob();
    EXPECT_EQ(host.ActiveDutMask(), 0xF);
    EXPECT_EQ(seen.back(), 0xF);
}

TEST(SimHostSockets, FailReportAnswerIsConfigurable) {
    SimHost host;
    host.SetFailReportAnswer(0);
    // The configured answer affects the return value alone. Bits 0 and 3 of the mask still drop
    // their sockets, which turns 0xF into 0x6.
    EXPECT_EQ(host.SocketFailReport(AlgorithmTypes::DEV_OP_ERASE, 0x9, 0, 0), 0);
    EXPECT_EQ(host.ActiveDutMask(), 0x6);
}

TEST(SimHostSockets, BadSocketStateArgumentsAreViolations) {
    SimHost host;
    int fired = 0;
    host.SetActiveMaskHook([&](uint8_t) { ++fired; });
    host.SocketStateSet(2, 1);  // neither enable nor disable
    host.SocketStateSet(4, 0);
    host.SocketStateSet(4, 9);
    // Bit 4 is outside the four sockets, so the report is a violation and no socket is failed.
    // With the three bad state calls above, that makes four.
    host.SocketFailReport(AlgorithmTypes::DEV_OP_READ, 0x10, 0, 0);
    EXPECT_EQ(host.Violations().size(), 4u);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(host.ActiveDutMask(), 0xF);
}

// ---------------------------------------------------------------- buffer ledger

TEST(SimHostLedger, FreshBuffersArePoisonedAndLeaksListed) {
    SimHost host;
    auto* a = static_cast<unsigned char*>(host.BufferAlloc(2112));
    auto* b = static_cast<unsigned char*>(host.BufferAlloc(64));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 2112; ++i) ASSERT_EQ(a[i], SimHost::kPoison);
    // Callers may place wider types in a buffer, so its start has to be aligned to eight bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    host.BufferFree(a);
    const auto live = host.LiveBuffers();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].p, b);
    EXPECT_EQ(live[0].bytes, 64u);
    // Sequence numbers count allocations from 1 and are not reassigned on a free. The second
    // buffer stays number 2 after the first is gone, which lets a leak be traced to its
    // allocation.
    EXPECT_EQ(live[0].seq, 2u);
    EXPECT_TRUE(host.Violations().empty());
    host.BufferFree(b);
    EXPECT_TRUE(host.LiveBuffers().empty());
}

TEST(SimHostLedger, DoubleAndUnknownFreesAreViolations) {
    SimHost host;
    void* a = host.BufferAlloc(16);
    host.BufferFree(a);
    host.BufferFree(a);
    int local = 0;
    // The address of a local variable never came from the host. The ledger has to tell this case
    // from a buffer it once gave out, and the two messages below depend on that difference.
    host.BufferFree(&local);
    host.BufferFree(nullptr);  // freeing nothing is harmless
    const auto v = host.Violations();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NE(v[0].find("double free"), std::string::npos);
    EXPECT_NE(v[1].find("unknown buffer"), std::string::npos);
}

TEST(SimHostLedger, InjectedAllocationFailures) {
    SimHost host;
    // This mode fails a fixed number of requests and then recovers by itself.
    host.FailNextAllocs(2);
    EXPECT_EQ(host.BufferAlloc(8), nullptr);
    EXPECT_EQ(host.BufferAlloc(8), nullptr);
    void* ok = host.BufferAlloc(8);
    EXPECT_NE(ok, nullptr);
    host.BufferFree(ok);

    // This mode works the other way round: one request succeeds, then the following ones fail
    // until ClearAllocFailures ends it.
    host.FailAllocAfter(1);
    void* last = host.BufferAlloc(8);
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(host.BufferAlloc(8), nullptr);
    EXPECT_EQ(host.BufferAlloc(8), nullptr);
    host.ClearAllocFailures();
    void* again = host.BufferAlloc(8);
    EXPECT_NE(again, nullptr);
    host.BufferFree(last);
    host.BufferFree(again);
    // An absurd request answers NULL instead of exhausting the machine.
    EXPECT_EQ(host.BufferAlloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(host.BufferAlloc(SimHost::kMaxAllocBytes + 1), nullptr);  // just above the bound
    // Refused requests leave no entry in the ledger, so injected failures never look like leaks.
    EXPECT_TRUE(host.LiveBuffers().empty());
}

// ---------------------------------------------------------------- logs, stop, clock

TEST(SimHostLogs, EventLogAndOverlongLines) {
    SimHost host;
    host.EventLogWrite("Bad blocking scheme = None\n");
    // A line of 85 characters raises no violation and one of 86 does, so the limit lies between
    // them.
    host.EventLogWrite(std::string(85, 'x').c_str());
    EXPECT_TRUE(host.Violations().empty());
    host.EventLogWrite(std::string(86, 'y').c_str());
    host.EventLogWrite(nullptr);
    // Four calls leave three stored lines, and the first keeps its newline.
    EXPECT_EQ(host.EventLog().size(), 3u);
    EXPECT_EQ(host.EventLog()[0], "Bad blocking scheme = None\n");
    EXPECT_EQ(host.Violations().size(), 2u);
}

TEST(SimHostLogs, ErrorReportsAreCapturedWhole) {
    SimHost host;
    host.ErrorReport(553, 812, "stdnand", "Unexpected setting for bad block detection");
    host.ErrorReport(39, 77, "LM_Phapi", nullptr);
    host.ErrorReport(32, 1, nullptr, "");
    const auto e = host.Errors();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].code, 553u);
    EXPECT_EQ(e[0].line, 812);
    EXPECT_EQ(e[0].file, "stdnand");
    EXPECT_EQ(e[0].text, "Unexpected setting for bad block detection");
    // The flag separates a null text from an empty one, since both are stored as an empty string.
    // A null file name has no such flag and simply becomes empty.
    EXPECT_TRUE(e[0].hasText);
    EXPECT_FALSE(e[1].hasText);
    EXPECT_EQ(e[1].text, "");
    EXPECT_EQ(e[2].file, "");
    EXPECT_TRUE(e[2].hasText);
}

TEST(SimHostStop, SysEvtChkStopsAfterNChecks) {
    SimHost host;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(host.SysEvtChk(), 0);
    // The count starts at this call, so the 100 checks before it do not use it up. Three more
    // checks pass and the fourth asks for a stop.
    host.StopAfterEvtChecks(3);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_NE(host.SysEvtChk(), 0);
    EXPECT_NE(host.SysEvtChk(), 0);  // stays stopped
    // Checks that answer stop are counted too: 100 + 5 = 105.
    EXPECT_EQ(host.EvtCheckCount(), 105u);
    // A negative count removes the stop, even one already reached, while 0 lets no further check
    // pass.
    host.StopAfterEvtChecks(-1);
    EXPECT_EQ(host.SysEvtChk(), 0);
    host.StopAfterEvtChecks(0);
    EXPECT_NE(host.SysEvtChk(), 0);
}

TEST(SimHostStop, StopAfterErrorWhenAsked) {
    SimHost host;
    host.ErrorReport(553, 1, "f", "t");
    EXPECT_EQ(host.SysEvtChk(), 0);
    // The error was reported before this switch was set and still causes the stop, so the host
    // looks at errors already logged and not just at later ones.
    host.SetStopAfterError(true);
    EXPECT_NE(host.SysEvtChk(), 0);
}

TEST(SimHostClock, DelaysAdvanceTheSinkAndAreLogged) {
    SimHost host;
    uint64_t clock = 0;
    host.SetDelaySink([&](uint64_t ns) { clock += ns; });
    host.DelayUs(50000);
    host.DelayMs(5);
    // Both units arrive at the sink as nanoseconds: 50000 us is 50,000,000 ns and 5 ms is
    // 5,000,000 ns. The host's own total must agree with the sink.
    EXPECT_EQ(clock, 55000000u);
    EXPECT_EQ(host.DelayedNs(), 55000000u);
    host.Supply1Set(330, 1);
    host.PinLevelSet(PIN_CE, PIN_LEVEL_HIGH, 0, 0);
    host.PinConfigure(PIN_WE, PIN_KIND_CTRL, 1);
    host.PowerStateNotify(1);
    host.BadBlockScanNotify(0);
    MassStorageStatus st;
    // Streaming is off by default, so the call answers 0, but it still appears in the call log.
    EXPECT_EQ(host.MassStorageStreamCtrl(1, &st), 0);
    // The log keeps the order of the calls and prints pins and levels as numbers, so changing
    // those enum values would change the expected text.
    EXPECT_EQ(host.Calls(),
              (std::vector<std::string>{"DelayUs(50000)", "DelayMs(5)", "Supply1Set(330,1)",
                                        "PinLevelSet(8,1,0,0)", "PinConfigure(10,1,1)",
                                        "PowerStateNotify(1)", "BadBlockScanNotify(0)",
                                        "MassStorageStreamCtrl(1)"}));
    EXPECT_EQ(host.SupplyLevel(1), 330);
    EXPECT_EQ(host.PowerState(), 1);
    EXPECT_EQ(host.PinAvailableGet(PIN_WP), 1);
    host.SetPinAvailable(PIN_WP, false);
    EXPECT_EQ(host.PinAvailableGet(PIN_WP), 0);
}

}  // namespace

TEST(SimHostStream, QuerySeekAndAdvanceOverTheImage) {
    SimHost host;
    host.SetImage(std::vector<uint8_t>(100, 0x33));
    MassStorageStatus st{};
    EXPECT_EQ(host.MassStorageStreamCtrl(1, &st), 0);  // off: nothing served
    host.SetStreamEnabled(true);
    ASSERT_EQ(host.MassStorageStreamCtrl(1, &st), 1);
    EXPECT_EQ(st.status, 0u);
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(st.position, 0u);
    // The same field is an input for commands 2 and 3, so it is set again before each call.
    // Command 3 takes it as an absolute position and command 2 as a distance: 40 + 25 = 65.
    st.position = 40;
    EXPECT_EQ(host.MassStorageStreamCtrl(3, &st), 1);
    st.position = 25;
    EXPECT_EQ(host.MassStorageStreamCtrl(2, &st), 1);
    EXPECT_EQ(host.StreamPosition(), 65u);
    st.position = 500;  // past the end: the stream stops at the image end
    EXPECT_EQ(host.MassStorageStreamCtrl(2, &st), 1);
    EXPECT_EQ(host.StreamPosition(), 100u);
    st.position = 101;
    EXPECT_EQ(host.MassStorageStreamCtrl(3, &st), 0);  // a seek past the end fails
    // The failed seek to 101 is not counted, and neither are the advances, which leaves the one
    // seek to 40.
    EXPECT_EQ(host.StreamSeeks(), 1);
    EXPECT_EQ(host.MassStorageStreamCtrl(9, &st), 0);
}
