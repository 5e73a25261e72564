// The EFS layouts: each socket's map against the placement derived here from the rule
// (boot/code block k on the (k + 1)-th good block from 0, EFS block Image Start + n on the
// (n + 1)-th good block from the device start, the padding on no block or, for the skip
// layout, on the good blocks that follow the boot/code data up to the device start), the
// worked examples by hand, the per-socket tests and their lines, the settings refused
// before anything is switched off or mapped, blocks pushed past the device, the padding
// switched off once, destructor lines and the host buffers given back.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PartitionSchemeUtil.h"
#include "schemes/multipartition/BBMgr_QualcommEFS.h"
#include "support/CaseName.h"
#include "support/ReplacementOracle.h"

using namespace bbmtest;

namespace {

// Builds an EFS scheme from three settings on a simulated host, feeds it bad block lists for four
// sockets and compares the resulting maps with maps that Derived works out on its own. The usual
// path is Efs, Report, BadBlocksReadNotify, and then MapOf for the stored map or BlockNumTranslate
// for the answer a caller gets. The steps of a test share the fixture's host, which collects
// errors, event lines and fail reports, so logs are cleared before a step that is to be judged
// alone. Settings must be in place before the scheme is set up.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kEfs = 0x9, kEfs6280 = 0x38, kSkipEfs = 0x2B;

// Accepted layouts keep boot <= image <= device, all below the device's block count. Image blocks
// from boot up to image are padding, and device minus boot is the room for it on the device: {4,
// 6, 8} has two padding blocks in the image and four on the device.
struct Layout {
    uint32_t boot, image, device;  // Boot/Code Partition Size, Image Start, Device Start
};

// The map of one socket, from the rule alone.
std::vector<uint32_t> Derived(uint32_t id, const Layout& l, const std::set<uint32_t>& bad, uint32_t progBlocks) {
    // Starting from kNone leaves padding without a place, and image blocks that are not
    // programmed, unmapped.
    std::vector<uint32_t> m(kDevBlocks, kNone);
    // k counts from 0, so with blocks 1 and 2 bad, good(0, 1) is 3. The 64 extra blocks leave room
    // for image blocks that bad blocks push off the device.
    auto good = [&](uint32_t from, uint32_t k) {
        const uint32_t p = testsupport::KthUnlisted(from, kDevBlocks + 64 - from, bad, k, false);
        return p;  // may lie past the device: the oracle counts on past the end
    };
    for (uint32_t k = 0; k < l.boot && k < progBlocks; ++k) m[k] = good(0, k);
    // Padding goes on with the boot count from block 0. With block 1 bad and {4, 6, 7}, image
    // blocks 4 and 5 land on 5 and 6.
    for (uint32_t k = l.boot; id == kSkipEfs && k < l.image && k < progBlocks; ++k) {
        const uint32_t p = good(0, k);
        // Padding must not run into the file system. With 1 and 2 bad and a device start of 7,
        // image block 4 goes to 6, while 5 would go to 7 and so gets no block.
        m[k] = p < l.device ? p : kNone;
    }
    // The count restarts at the device start, so bad blocks below it do not move the file system.
    // With {4, 6, 8} and block 8 bad, image block 6 goes to 9 and 7 to 10.
    for (uint32_t k = l.image; k < progBlocks; ++k) m[k] = good(l.device, k - l.image);
    return m;
}

class EfsTest : public PartitionSchemeTest {
protected:
    // The settings go in before BuildReady because the scheme checks them during set-up. The
    // result is null when the id builds some other class, so tests assert on it before use.
    BBMgr_QualcommEFS* Efs(uint32_t id, const Layout& l, uint32_t imgBlocks = kDevBlocks) {
        host.SetSetting(BBMgr_QualcommEFS::kBootCodeSize, l.boot);
        host.SetSetting(BBMgr_QualcommEFS::kImageFSStart, l.image);
        host.SetSetting(BBMgr_QualcommEFS::kDeviceFSStart, l.device);
        return dynamic_cast<BBMgr_QualcommEFS*>(BuildReady(id, Params(imgBlocks)));
    }
    // Translation of every image block, per socket.
    static std::vector<uint32_t> Translated(BBMgr_QualcommEFS* s, int socket) {
        // One BlockNumTranslate call answers for four sockets, of which one is kept. The loop also
        // asks for blocks beyond those programmed, which have to answer kNone.
        std::vector<uint32_t> m(kDevBlocks);
        for (uint32_t b = 0; b < kDevBlocks; ++b) {
            uint32_t phys[4] = {};
            s->BlockNumTranslate(b, phys);
            m[b] = phys[socket];
        }
        return m;
    }
};

// ---- The worked examples ----

struct EfsCase {
    const char* name;
    uint32_t id;
    Layout layout;
    // A case may list fewer than four sets, so the test fetches a socket's set through BadOfSocket
    // and does not index this vector.
    std::vector<std::set<uint32_t>> bad;     // by socket index
    // May stop short of the whole map, since the test compares as many blocks as are listed. Being
    // written by hand, it also guards against a mistake in Derived.
    std::vector<uint32_t> socket0;           // socket 0's map from block 0, by hand
    // Sockets are reported from 0 upwards, but these texts number them the other way round: the
    // DUT number is 4 minus the socket index. Faults on sockets 0 and 3 therefore log DUT 4 first
    // and DUT 1 second.
    std::vector<std::string> lines;          // event-log text of the sockets that fail, in order
    // Bit k stands for socket k, so 0x9 means sockets 0 and 3 fail.
    uint8_t failMask;
};
void PrintTo(const EfsCase& c, std::ostream* os) { *os << c.name; }

class EfsCases : public EfsTest, public ::testing::WithParamInterface<EfsCase> {};

TEST_P(EfsCases, EachSocketMapsBootAndFileSystemOverItsOwnGoodBlocks) {
    const EfsCase& c = GetParam();
    BBMgr_QualcommEFS* s = Efs(c.id, c.layout);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->m_dwPaddingBlocks, c.layout.device - c.layout.boot);
    Report(s, c.bad);
    // Drops what set-up and the bad block reports logged, so the lines and fail masks compared
    // below come from BadBlocksReadNotify.
    host.ClearLogs();
    // False lets the job go on, even in the cases where sockets fail, because the host's default
    // answer accepts the failure.
    EXPECT_FALSE(s->BadBlocksReadNotify());

    EXPECT_EQ(Joined(host.EventLog()), Joined(c.lines));
    EXPECT_EQ(FailMaskEachOnce(), c.failMask);

    // The host lets failed sockets go on (answer 1), so every socket has its map.
    for (int k = 0; k < 4; ++k) {
        const std::set<uint32_t> bad = BadOfSocket(c.bad, k);
        const std::vector<uint32_t> want = Derived(c.id, c.layout, bad, s->NumBlocksProgGet());
        ASSERT_EQ(MapOf(s, k), want) << "socket " << k;
        // The stored map and the public translation are compared with the same expectation, so a
        // difference between the two shows up as well.
        ASSERT_EQ(Translated(s, k), want) << "socket " << k;
    }
    const std::vector<uint32_t> map0 = MapOf(s, 0);
    EXPECT_EQ(std::vector<uint32_t>(map0.begin(), map0.begin() + long(c.socket0.size())), c.socket0);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

// The text stops at "DUT" so that a case can add the number with its trailing blank and newline.
// The 4 is the padding of {4, 6, 8}, 8 - 4.
const std::string kPaddingLine4 =
    "There are too many bad blocks before the FS start on the device need:4 blocks of padding on DUT";

// Several cases sit on a limit. With a padding of four, four bad blocks below the device start
// pass on socket 2 while five fail on socket 1. A bad device start fails the socket under kEfs
// alone; in all three layouts the file system then begins on block 9.
INSTANTIATE_TEST_SUITE_P(
    Examples, EfsCases,
    ::testing::Values(
        EfsCase{"Efs boot 4 image 6 device 8 bad 1 2",
                kEfs,
                {4, 6, 8},
                {{1, 2}, {}, {9}, {3}},
                {0, 3, 4, 5, kNone, kNone, 8, 9, 10},
                {},
                0},
        EfsCase{"Efs device start bad",
                kEfs,
                {4, 6, 8},
                {{1, 2, 8}, {}, {}, {8}},
                {0, 3, 4, 5, kNone, kNone, 9, 10},
                {"Device FS Start block is bad on DUT 4.", "Device FS Start block is bad on DUT 1."},
                0x9},
        EfsCase{"SkipEfs device start bad",
                kSkipEfs,
                {4, 6, 8},
                {{1, 2, 8}, {}, {}, {8}},
                {0, 3, 4, 5, 6, 7, 9, 10},
                {},
                0},
        EfsCase{"Efs6280 device start bad",
                kEfs6280,
                {4, 6, 8},
                {{1, 2, 8}, {}, {}, {8}},
                {0, 3, 4, 5, kNone, kNone, 9, 10},
                {},
                0},
        EfsCase{"Efs five bad below a padding of four",
                kEfs,
                {4, 6, 8},
                {{}, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
                {0, 1, 2, 3, kNone, kNone, 8},
                {kPaddingLine4 + "3 \n"},
                0x2},
        EfsCase{"SkipEfs five bad below a padding of four",
                kSkipEfs,
                {4, 6, 8},
                {{}, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
                {0, 1, 2, 3, 4, 5, 8},
                {kPaddingLine4 + "3 \n"},
                0x2},
        // Bad blocks above the device start are not counted against the padding.
        EfsCase{"Efs6280 five bad below a padding of four",
                kEfs6280,
                {4, 6, 8},
                {{}, {1, 2, 3, 4, 5}, {1, 2, 3, 4}, {9, 10, 11, 12, 13}},
                {0, 1, 2, 3, kNone, kNone, 8},
                {"Reserved block array too small, need:5 blocks on DUT3 \n",
                 "Reserved block array too small, need:5 blocks on DUT1 \n"},
                0xA},
        EfsCase{"SkipEfs padding after bad 1", kSkipEfs, {4, 6, 7}, {{1}}, {0, 2, 3, 4, 5, 6, 7, 8}, {}, 0},
        EfsCase{"SkipEfs padding reaches the device start",
                kSkipEfs,
                {4, 6, 7},
                {{1, 2}, {}, {5}},
                {0, 3, 4, 5, 6, kNone, 7, 8},
                {},
                0},
        EfsCase{"Efs no padding", kEfs, {4, 4, 4}, {{}, {7}}, {0, 1, 2, 3, 4, 5}, {}, 0}),
    testsupport::PrintedName{});

TEST_F(EfsTest, DefaultsMapTheBootCodeAndSwitchOffThePaddingOnce) {
    // Everything is selected first, so a block found unselected afterwards was switched off by the
    // scheme.
    host.SelectAll(1, true);
    BBMgr_QualcommEFS* s = dynamic_cast<BBMgr_QualcommEFS*>(BuildReady(kEfs, Params()));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->m_dwBootCodeSize, 900u);
    EXPECT_EQ(s->m_dwImageFSStart, 1023u);
    EXPECT_EQ(s->m_dwDeviceFSStart, 1023u);
    // 1023 - 900 = 123, the blocks 900 to 1022. Image Start 1023 lies beyond the 1004 blocks
    // programmed, so with these defaults no file system block gets mapped.
    EXPECT_EQ(s->m_dwPaddingBlocks, 123u);
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    // The whole padding range has to be switched off in one apply, not block by block.
    EXPECT_EQ(host.SelectApplyCount(), 1);
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        EXPECT_EQ(host.Selected(1, b), b < 900 || b == 1023) << b;
        EXPECT_TRUE(host.Selected(0, b)) << b;
    }
    Report(s, {{}, {5, 950}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const std::vector<uint32_t> m1 = MapOf(s, 1);
    for (uint32_t k = 0; k < kDevBlocks; ++k) {
        // Bad block 5 moves boot blocks 5 and up by one, so 899 ends on 900. Bad block 950 lies
        // above that and changes nothing.
        const uint32_t want = k < 5 ? k : k < 900 ? k + 1 : kNone;
        ASSERT_EQ(m1[k], want) << k;
    }
}

// ---- Settings refused ----

struct BadSetting {
    const char* name;
    Layout layout;
    std::string error;
};
void PrintTo(const BadSetting& c, std::ostream* os) { *os << c.name; }

class EfsBadSettings : public EfsTest, public ::testing::WithParamInterface<std::tuple<uint32_t, BadSetting>> {};

TEST_P(EfsBadSettings, ReportedOnceWithNothingSwitchedOffOrMapped) {
    const auto& [id, c] = GetParam();
    host.SelectAll(1, true);
    // Taken before the scheme exists, so the difference counted later is exactly what the scheme
    // holds after refusing its settings.
    const size_t buffersBefore = host.LiveBuffers().size();
    BBMgr_QualcommEFS* s = Efs(id, c.layout);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.error});
    EXPECT_FALSE(s->SettingsValid());
    EXPECT_EQ(host.SelectApplyCount(), 0);
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_TRUE(host.Selected(1, b)) << b;
    for (uint32_t* map : s->m_dwBlockMap) EXPECT_EQ(map, nullptr);
    // The base lists only.
    EXPECT_EQ(host.LiveBuffers().size(), buffersBefore + 5);

    // Each socket gets a bad block here, yet a scheme with refused settings must neither fail a
    // socket nor log anything. Its scan still answers false.
    Report(s, {{1}, {2}, {3}, {4}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_TRUE(host.EventLog().empty());
    for (uint32_t b : {0u, 1u, 5u, 700u, 1023u, 1024u, 0xFFFFFFFFu}) {
        // Filled with other values first, so an entry that BlockNumTranslate leaves untouched is
        // noticed. The blocks asked cover the boot code, padding, both sides of the device end and
        // the largest number.
        uint32_t phys[4] = {1, 2, 3, 4};
        s->BlockNumTranslate(b, phys);
        for (uint32_t p : phys) EXPECT_EQ(p, kNone) << b;
    }
    EXPECT_TRUE(host.Errors().empty());
}

// Some layouts break more than one rule, which fixes the order of the checks. {4, 1024, 1023} also
// has its image start above the device start, but the range error is expected; {9, 9, 8} is
// reported for its boot size before its image start.
INSTANTIATE_TEST_SUITE_P(
    Refused, EfsBadSettings,
    ::testing::Combine(
        ::testing::Values(kEfs, kEfs6280, kSkipEfs),
        ::testing::Values(
            BadSetting{"device start at the device end", {4, 6, 1024}, "553 Unexpected setting for EFS: Device Start block"},
            BadSetting{"device start huge", {4, 6, 0xFFFFFFFFu}, "553 Unexpected setting for EFS: Device Start block"},
            BadSetting{"image start at the device end", {4, 1024, 1023}, "553 Unexpected setting for EFS: Image Start block"},
            BadSetting{"boot size at the device end", {1024, 1023, 1023},
                       "553 Unexpected setting for EFS: Boot/Code Partition Size"},
            BadSetting{"boot size above the device start", {9, 9, 8},
                       "553 Unexpected setting for EFS: Boot/Code Partition Size"},
            BadSetting{"image start below the boot size", {4, 3, 8}, "553 Unexpected setting for EFS: Image Start block"},
            BadSetting{"image start above the device start", {4, 9, 8},
                       "553 Device FS start is less than the Image FS start."})),
    [](const ::testing::TestParamInfo<std::tuple<uint32_t, BadSetting>>& info) {
        // The case names contain blanks, which gtest does not take in a test name, so they pass
        // through CaseName. The id in front keeps the three schemes' tests apart.
        return IdName(std::get<0>(info.param)) + "_" + testsupport::CaseName(std::get<1>(info.param).name);
    });

// ---- Past the device, host answers, lifetime ----

TEST_F(EfsTest, AFileSystemBlockPushedPastTheDeviceIsError40ForItsSocket) {
    // The EFS image from device block 1000: image block 6 + n on block 1000 + n.
    BBMgr_QualcommEFS* s = Efs(kSkipEfs, {4, 6, 1000});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->NumBlocksProgGet(), 1004u);
    Report(s, {{}, {1001}, {}, {1002, 1003}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    host.ClearLogs();
    uint32_t phys[4] = {};
    // Image block 28 is file system block 22, so it belongs on 1022. Bad block 1001 moves socket 1
    // to 1023, still on the device; two bad blocks move socket 3 to 1024, the first block past it,
    // hence one error.
    s->BlockNumTranslate(28, phys);  // 1022 / 1023 / 1022 / 1024
    EXPECT_EQ(phys[0], 1022u);
    EXPECT_EQ(phys[1], 1023u);
    EXPECT_EQ(phys[3], 1024u);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, uint32_t(ERR_OUT_OF_BLOCKS));
    host.ClearLogs();
    // File system block 24 would need device block 1024 even without bad blocks, so all four
    // sockets report.
    s->BlockNumTranslate(30, phys);
    for (int k = 0; k < 4; ++k) EXPECT_GE(phys[k], kDevBlocks) << k;
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 4u);
    host.ClearLogs();
    s->BlockNumTranslate(1004, phys);  // past the blocks programmed: no block, no report
    for (uint32_t p : phys) EXPECT_EQ(p, kNone);
    s->BlockNumTranslate(5, phys);  // padding
    for (uint32_t p : phys) EXPECT_EQ(p, 5u);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(EfsTest, AHostThatStopsLeavesEveryBlockUnmapped) {
    // Answer 0 stops the job. Socket 1's bad device start then leaves even the faultless sockets
    // without a map.
    host.SetFailReportAnswer(0);
    BBMgr_QualcommEFS* s = Efs(kEfs, {4, 6, 8});
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {8}});
    EXPECT_TRUE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
    for (int k = 0; k < 4; ++k)
        for (uint32_t p : Translated(s, k)) ASSERT_EQ(p, kNone);
}

TEST_F(EfsTest, AMapThatCannotBeAllocatedLeavesItsSocketUnmapped) {
    host.SetSetting(BBMgr_QualcommEFS::kBootCodeSize, 4);
    host.SetSetting(BBMgr_QualcommEFS::kImageFSStart, 6);
    host.SetSetting(BBMgr_QualcommEFS::kDeviceFSStart, 8);
    BadBlockMgr* b = Build(kEfs, Params());
    ASSERT_NE(b, nullptr);
    // Armed between Build and Initialize, which is why this test does not use Efs. Seven
    // allocations succeed, so the maps of sockets 2 and 3 fail with one error each.
    host.FailAllocAfter(5 + 2);  // the base lists and two maps
    b->Initialize();
    host.ClearAllocFailures();
    b->NewDevicesNotify();
    auto* s = dynamic_cast<BBMgr_QualcommEFS*>(b);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"553 Not Enough Available Memory.", "553 Not Enough Available Memory."}));
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // Socket 1 got the second map, so its image block 6 still goes to the device start, 8.
    EXPECT_EQ(Translated(s, 1)[6], 8u);
    EXPECT_EQ(Translated(s, 2)[6], kNone);
    EXPECT_EQ(Translated(s, 3)[0], kNone);
}

struct DtorCase {
    uint32_t id;
    const char* lines;
};
void PrintTo(const DtorCase& c, std::ostream* os) { *os << IdName(c.id); }
class EfsLifetime : public EfsTest, public ::testing::WithParamInterface<DtorCase> {};

TEST_P(EfsLifetime, ASecondInitializeKeepsTheMapsAndTheDestructorGivesThemBack) {
    const size_t before = host.LiveBuffers().size();
    BBMgr_QualcommEFS* s = Efs(GetParam().id, {4, 6, 8});
    ASSERT_NE(s, nullptr);
    uint32_t* maps[4];
    std::copy(std::begin(s->m_dwBlockMap), std::end(s->m_dwBlockMap), maps);
    for (uint32_t* m : maps) EXPECT_EQ(BufferBytes(m), kDevBlocks * 4);
    const size_t afterFirst = host.LiveBuffers().size();
    // A repeated Initialize must reuse the maps: the same pointers and no further buffers. The
    // padding is switched off again, which makes the apply count 2.
    s->Initialize();
    EXPECT_EQ(host.LiveBuffers().size(), afterFirst);
    EXPECT_TRUE(std::equal(std::begin(maps), std::end(maps), std::begin(s->m_dwBlockMap)));
    EXPECT_EQ(host.SelectApplyCount(), 2);
    SimProgrammer::ClearConsole();
    DestroyAll();
    EXPECT_EQ(host.LiveBuffers().size(), before);
    const std::string c = Console();
    // Destructors run from the derived class to its bases, so the scheme's own lines come directly
    // before the two base lines.
    EXPECT_NE(c.find(std::string(GetParam().lines) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\n"), std::string::npos)
        << c;
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Schemes, EfsLifetime,
                         ::testing::Values(DtorCase{kEfs, "BBMgr_QualcommEFS: dtor\n"},
                                           DtorCase{kEfs6280, "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"},
                                           DtorCase{kSkipEfs, "BBMgr_QualcommSkipEFS: dtor\n"}),
                         testsupport::PrintedName{});

}  // namespace
