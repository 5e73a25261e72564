// The bad-block table core end to end on a 64-block FMND1G08U3B, under a row with the
// tests' own sector code: main and mirror pages from the top of the table partition,
// data partitions past each socket's bad blocks, every page of every device compared with
// what the layout gives; tables read as Linux nand_bbt reads them; tables read back over
// power cycles; the refused settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/BbtPages.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"

using namespace jobrun;
using testsupport::PartitionRange;

namespace {

using StandInScheme = BbtRowScheme<bbttest::kStandInRow>;
using WrongEmptyScheme = BbtRowScheme<bbttest::kWrongEmptyRow>;
// The ID is what a job's `spec.scheme` holds to pick a row. Both records carry the same name and
// path, so the two IDs must differ from each other for a test to reach the row it means.
constexpr uint32_t kStandInId = 0x7E01;
constexpr uint32_t kWrongEmptyId = 0x7E02;
constexpr BadBlockMgr::BBSchemeRecord kStandInRecord{"Test BBT", kStandInId, "..\\BBMgr_TestBbt",
                                                     &StandInScheme::Construct};
constexpr BadBlockMgr::BBSchemeRecord kWrongEmptyRecord{"Test BBT", kWrongEmptyId, "..\\BBMgr_TestBbt",
                                                        &WrongEmptyScheme::Construct};
// The registry holds plain function pointers with no argument for a context, so a record cannot be
// passed along with the call. A further test row therefore needs its own record and its own
// forwarding function like this one.
bool StandInQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) {
    return BadBlockMgr::BBSchemeQueryAnswer(kStandInRecord, q, a);
}
bool WrongEmptyQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) {
    return BadBlockMgr::BBSchemeQueryAnswer(kWrongEmptyRecord, q, a);
}

// The block numbers written out in the tests depend on this value: 63 is the last block, and 60 to
// 63 are the last four, where the tables are looked for. Changing it means walking the expected
// placements again.
constexpr uint32_t kBlocks = 64;
// Partition 1: blocks 0..19, 8 image blocks; the table partition 56..63 with 3 blocks
// from the top (main on logical 63, mirror on 62, image data on 61).
const std::vector<PartitionRange> kParts = {{0, 19, 8}, {56, 63, 3}};

// Replaces the block count alone. Page size and pages per block stay those of the full device, so
// table pages and image offsets are computed as for the real part while a full page-by-page
// compare stays short.
Geometry SmallDevice() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = kBlocks;
    return g;
}

// The scheme registry is shared by the whole test process, so the two test rows are added before a
// test and taken out after it. Tests that walk the registry then don't meet them.
class BbtCoreJob : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the two calls below: the count is the length the registry is cut
        // back to, and reading it later would leave test rows behind.
        m_count = BadBlockMgr::BBSchemeCount();
        BadBlockMgr::AddBBScheme(&StandInQuery);
        BadBlockMgr::AddBBScheme(&WrongEmptyQuery);
    }
    void TearDown() override { BadBlockMgr::BBSchemeRegistryTruncate(m_count); }

    // `ops` is not set here, so a test that doesn't assign it runs the default list of `JobSpec`.
    // The scheme is the row with the matching sector code. A test that changes the geometry
    // afterwards must also build the image again, since the image is laid out for the small
    // device.
    static JobSpec Job(const std::vector<PartitionRange>& parts = kParts) {
        JobSpec spec;
        spec.name = "table core";
        spec.geometry = SmallDevice();
        spec.scheme = kStandInId;
        spec.settings = testsupport::PartitionSettings(parts);
        // The image spans all 64 logical blocks, not just the blocks the partitions use, so
        // `ImagePage` can be asked for logical 61 to 63 as well.
        spec.image = PatternImage(spec.geometry, kBlocks, 11);
        spec.windowBlocks = 16;
        return spec;
    }

private:
    int m_count = 0;
};

// `block` is the logical block, the position in the image, and not where the data lands on a
// device. With 64 pages per block, block 5 page 1 is page 5 * 64 + 1 = 321 of the image. The image
// must reach that far, as the range is not checked here.
std::vector<uint8_t> ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const Geometry& g = spec.geometry;
    // `size_t{block}` widens the product before it is formed, so a large image cannot wrap at 32
    // bits.
    const size_t at = (size_t{block} * g.pagesPerBlock + page) * g.PageBytes();
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + g.PageBytes())};
}

// The expected table page is built by the test support from the list of bad blocks, without asking
// the scheme under test. `main` chooses between the main and the mirror form.
std::vector<uint8_t> Table(const Geometry& g, const std::set<uint32_t>& bad, bool main) {
    return bbttest::GappedTablePage(g.PageBytes(), bad, main, &bbttest::StandInCode, 4);
}

// Physical block of each programmed logical block of one socket.
using Placement = std::map<uint32_t, uint32_t>;  // logical -> physical

// Every page of the device: the table pages on page 0 of logical 63 and 62, the image
// elsewhere on programmed blocks, the factory state on all others.
void ExpectDevice(const JobResult& r, const JobResult& factory, const JobSpec& spec, int host,
                  const Placement& placed, const std::set<uint32_t>& tableBad) {
    // Names the socket in the failure output. The asserts below leave just this function, so the
    // caller still goes on to the next socket.
    SCOPED_TRACE("host socket " + std::to_string(host));
    const Geometry& g = spec.geometry;
    std::map<uint32_t, uint32_t> holder;  // physical -> logical
    // Turns the placement round, because the walk below goes by physical block. `emplace` refuses
    // a physical block that is already there, which catches an expected placement that puts two
    // logical blocks on one block.
    for (const auto& [l, p] : placed) ASSERT_TRUE(holder.emplace(p, l).second) << "block " << p << " used twice";
    for (uint32_t blk = 0; blk < g.blocks; ++blk)
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            // Factory state is the starting expectation for each page, so a stray write to a bad
            // block, a spare block or a block outside the partitions fails the test as well.
            std::vector<uint8_t> want = factory.Socket(host).Page(blk, p);
            const auto h = holder.find(blk);
            if (h != holder.end()) {
                const uint32_t l = h->second;
                // The conditional applies to page 0 of logical 63 and 62. The remaining pages of
                // those two blocks, and page 0 of logical 61, hold the image.
                want = p == 0 && (l == kBlocks - 1 || l == kBlocks - 2) ? Table(g, tableBad, l == kBlocks - 1)
                                                                          : ImagePage(spec, l, p);
            }
            // An assert rather than an expectation: one misplaced block would otherwise print a
            // failure for dozens of pages.
            ASSERT_EQ(r.Socket(host).Page(blk, p), want) << "block " << blk << " page " << p;
        }
}

// The placement for a run without bad blocks: `Identity(0, 8)` maps 0 to 0 up to 7 to 7.
Placement Identity(uint32_t from, uint32_t count) {
    Placement m;
    for (uint32_t l = from; l < from + count; ++l) m[l] = l;
    return m;
}

// The data partition's 8 blocks past `bad` (hand-walked in each test's table) and the
// three table-partition blocks.
Placement With(Placement data, uint32_t main, uint32_t mirror, uint32_t third) {
    // The arguments are physical blocks for logical 63, 62 and 61, in the order in which the table
    // partition is filled from the top. `data` is taken by value, so the caller's map is not
    // changed.
    data[63] = main;
    data[62] = mirror;
    data[61] = third;
    return data;
}

// Each socket has a different reason to shift. Socket 1 loses data block 3, socket 2 the usual
// main block, socket 3 the usual mirror block, and socket 4 a data block plus block 60, which lies
// below the three blocks needed and so moves nothing in the table partition.
TEST_F(BbtCoreJob, FourSocketsGetTheirOwnTablesFromTheTop) {
    JobSpec spec = Job();
    spec.BadOf(1) = {3};
    spec.BadOf(2) = {63};
    spec.BadOf(3) = {62};
    spec.BadOf(4) = {5, 60};
    const JobResult r = RunJob(spec);
    // A second job supplies the reference for untouched pages. Copying `spec` keeps the same bad
    // blocks; scheme 0, no settings and a bare power cycle leave the devices as they came.
    JobSpec plain = spec;
    plain.scheme = 0x0;
    plain.settings.clear();
    plain.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult factory = RunJob(plain);

    // The streamed text is evaluated only when the expectation fails, so `front()` is not called
    // on an empty list.
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    // Socket 1 skips bad block 3, so logical 3 goes to 4 and the rest follow up to 7 on 8. Socket
    // 3 puts main on 63, passes over bad 62 to put the mirror on 61, and the third block falls to
    // 60.
    const std::map<int, Placement> placed = {
        {1, With({{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}, 63, 62, 61)},
        {2, With(Identity(0, 8), 62, 61, 60)},
        {3, With(Identity(0, 8), 63, 61, 60)},
        {4, With({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 6}, {6, 7}, {7, 8}}, 63, 62, 61)},
    };
    for (int s = 1; s <= 4; ++s) ExpectDevice(r, factory, spec, s, placed.at(s), spec.BadOf(s));

    // Linux finds both tables in the last four blocks, version 1, the factory bad blocks.
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        for (const char* pattern : {"Bbt0", "1tbB"}) {
            const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, pattern);
            ASSERT_TRUE(t.found) << pattern;
            // The first letter tells the patterns apart: "Bbt0" belongs to the main table, logical
            // 63, and "1tbB" to the mirror, logical 62.
            EXPECT_EQ(t.block, placed.at(s).at(pattern[0] == 'B' ? 63 : 62)) << pattern;
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.factoryBad, spec.BadOf(s)) << pattern;
            EXPECT_TRUE(t.worn.empty());
        }
    }
    int moved = 0;
    // The whole line is compared, including the blank at its end. It must appear once, for socket
    // 2, whose main table had to leave block 63.
    for (const std::string& l : r.eventLog) moved += l == "Mapped socket: 2  BB/PP-table blocks to: 62 " ? 1 : 0;
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// Table partition 60..63 with two blocks; which physical blocks main and mirror get.
struct PlaceCase {
    const char* name;
    std::set<uint32_t> bad;
    uint32_t main;
    uint32_t mirror;
};
// GoogleTest finds this overload by argument lookup and prints the case name; without it, a
// failure would show the bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class TopDownPlacement : public BbtCoreJob, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(TopDownPlacement, MainAndMirrorOnDistinctGoodBlocksInTheLastFour) {
    const PlaceCase& c = GetParam();
    // Two blocks out of the four in 60..63 leave room for two bad ones, the worst case in the list
    // below.
    JobSpec spec = Job({{0, 9, 4}, {60, 63, 2}});
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = c.bad;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) {
        const bbttest::NandBbt main = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "Bbt0");
        const bbttest::NandBbt mirror = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "1tbB");
        ASSERT_TRUE(main.found && mirror.found);
        EXPECT_EQ(main.block, c.main);
        EXPECT_EQ(mirror.block, c.mirror);
        EXPECT_EQ(main.factoryBad, c.bad);
        EXPECT_EQ(mirror.factoryBad, c.bad);
        // Pages 1..63 carry the image of the logical block.
        EXPECT_EQ(r.Socket(s).Page(c.main, 1), ImagePage(spec, 63, 1));
        EXPECT_EQ(r.Socket(s).Page(c.mirror, 5), ImagePage(spec, 62, 5));
    }
}

// With 62 and 63 bad, main goes to 61 and the mirror to 60. With 61 bad, neither table moves,
// since both find good blocks above it, but the tables must still list 61.
INSTANTIATE_TEST_SUITE_P(Cases, TopDownPlacement,
                         ::testing::Values(PlaceCase{"NoBadBlocks", {}, 63, 62},
                                           PlaceCase{"LastBad", {63}, 62, 61},
                                           PlaceCase{"SecondLastBad", {62}, 63, 61},
                                           PlaceCase{"LastTwoBad", {62, 63}, 61, 60},
                                           PlaceCase{"BelowTheTablesBad", {61}, 63, 62}),
                         [](const auto& i) { return std::string(i.param.name); });

// Partition 61..63 has three blocks; with 62 and 63 bad one is left where two are needed. This is
// a failure of one socket, not an error of the job: `errors` stays empty and the other three
// sockets pass.
TEST_F(BbtCoreJob, TooFewGoodBlocksInTheTablePartitionFailTheSocket) {
    JobSpec spec = Job({{0, 9, 4}, {61, 63, 2}});
    spec.BadOf(2) = {62, 63};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    bool tooMany = false;
    for (const auto& f : r.fails)
        if (f.data == 0x4444 && f.address == 2 && f.mask == Bench::MaskOf(2)) tooMany = true;
    EXPECT_TRUE(tooMany);
    // The log numbers partitions from 0, so partition 1 is the second range, 61..63. The figure in
    // brackets is the number of bad blocks found there.
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Too many bad (2) blocks in partition 1 on DUT2"),
              r.eventLog.end());
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 2) << s;
}

// Blocks 0..9 are ten and nine are wanted, so a socket can lose one block. With 1 and 4 bad,
// socket 3 has eight left. The table partition is untouched, so exactly one failure is expected.
TEST_F(BbtCoreJob, ASocketShortInADataPartitionFails) {
    JobSpec spec = Job({{0, 9, 9}, {60, 63, 2}});
    spec.BadOf(3) = {1, 4};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(3));
    EXPECT_EQ(r.fails[0].data, 1u);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Not enough blocks in partition 0 on DUT3 \n"),
              r.eventLog.end());
}

// Main and mirror need a block each, so a partition of one block fails even on devices without bad
// blocks, hence the "(0)" in the log line.
TEST_F(BbtCoreJob, OneBlockTablePartitionFailsEverySocket) {
    JobSpec spec = Job({{0, 9, 4}, {63, 63, 1}});
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 4u);
    for (const auto& f : r.fails) EXPECT_EQ(f.data, 0x4444);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Too many bad (0) blocks in partition 1 on DUT4"),
              r.eventLog.end());
}

// Without tables the last partition is filled from its first block upwards: length 2 selects
// logical 60 and 61, whereas with tables it selects 63 and 62 from the top. Socket 2 has no bad
// block and shows logical 60 staying in place.
TEST_F(BbtCoreJob, TablesOffMapsTheLastPartitionLikeData) {
    JobSpec spec = Job({{0, 9, 4}, {60, 63, 2}});
    spec.settings["BBT Enabled"] = 5;
    spec.BadOf(1) = {60};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_NE(std::find_if(r.eventLog.begin(), r.eventLog.end(),
                           [](const std::string& l) { return l.find("Bbt-P?:1 dbg:1") != std::string::npos; }),
              r.eventLog.end());
    // Logical 60, 61 on 61, 62 of host socket 1; no table page anywhere.
    EXPECT_EQ(r.Socket(1).Page(61, 0), ImagePage(spec, 60, 0));
    EXPECT_EQ(r.Socket(1).Page(62, 0), ImagePage(spec, 61, 0));
    EXPECT_EQ(r.Socket(2).Page(60, 0), ImagePage(spec, 60, 0));
    for (int s = 1; s <= 4; ++s) EXPECT_FALSE(bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "Bbt0").found);
}

// ---- Reading tables back ----

// A job that programs, then runs `cycles` more power cycles that reprogram, with
// "bad block detection" 2; `between(n, bench)` runs after the n-th power-down (from 1).
JobSpec PowerCycles(JobSpec spec, int cycles, std::function<void(int, Bench&)> between) {
    // Set before the first power-up, so it applies to the first job too. The ops of the passed
    // spec are replaced, so a caller's own list would be lost.
    spec.settings["bad block detection"] = 2;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    for (int i = 0; i < cycles; ++i)
        for (Op op : {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown}) spec.ops.push_back(op);
    // `afterOp` is copied along with the spec, and the shared counter makes the copies count
    // together. Running the returned job a second time would go on counting from where the first
    // run stopped.
    auto downs = std::make_shared<int>(0);
    spec.afterOp = [downs, between](Bench& b, Op op, int) {
        // Counts first and then calls, so the first power-down passes 1. The callback also runs
        // after the last power-down, when no job follows, so callers test `n`.
        if (op == Op::PowerDown) between(++*downs, b);
    };
    return spec;
}

TEST_F(BbtCoreJob, ReprogrammedDevicesKeepTheBadBlocksTheirTablesList) {
    JobSpec spec = Job();
    spec.BadOf(1) = {3};
    spec.BadOf(2) = {63};
    spec.BadOf(3) = {6};
    // New marks after the first job would move the data; the tables rule instead.
    const JobSpec job = PowerCycles(spec, 1, [](int n, Bench& b) {
        if (n == 1) {
            b.nand(1).MarkFactoryBad(2);
            b.nand(4).MarkFactoryBad(1);
        }
    });
    const JobResult r = RunJob(job);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    for (int s = 1; s <= 4; ++s) {
        const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "Bbt0");
        EXPECT_EQ(t.factoryBad, spec.BadOf(s)) << s;
    }
    // Had the new marks been followed, socket 1 would skip 2 and 3 and put logical 2 on block 4,
    // and socket 4 would put logical 1 on block 2. Finding both in place shows that the stored
    // tables decided.
    EXPECT_EQ(r.Socket(1).Page(2, 1), ImagePage(spec, 2, 1));
    EXPECT_EQ(r.Socket(4).Page(1, 1), ImagePage(spec, 1, 1));
    // Each scan of the second cycle finds every socket's main table: host socket 2's on 62.
    std::map<std::string, int> found;
    // Counting by full line checks socket, block and index together. The number of scans in a
    // cycle is left open: the loop below asks only that each socket's line appears equally often.
    for (const std::string& l : r.eventLog)
        if (l.rfind("BB-Signature found in device: ", 0) == 0) ++found[l];
    const std::map<std::string, int> once = {{"BB-Signature found in device: 1  block: 63  index: 3", 1},
                                             {"BB-Signature found in device: 2  block: 62  index: 2", 1},
                                             {"BB-Signature found in device: 3  block: 63  index: 3", 1},
                                             {"BB-Signature found in device: 4  block: 63  index: 3", 1}};
    ASSERT_EQ(found.size(), once.size());
    for (const auto& [line, n] : found) {
        EXPECT_EQ(once.count(line), 1u) << line;
        EXPECT_EQ(n, found.begin()->second) << line;
    }
}

// Two extra cycles make three jobs, and the change after power-down 2 falls between the second and
// the third. Sockets 1 to 3 still hold tables then while socket 4 holds none, and only socket 4 is
// failed.
TEST_F(BbtCoreJob, AFreshDeviceAmongReprogrammedOnesFails) {
    JobSpec spec = Job();
    spec.BadOf(4) = {9};
    // Every socket held a table at the second power-up; host socket 4 gets a fresh device
    // before the third.
    const JobSpec job = PowerCycles(spec, 2, [](int n, Bench& b) {
        if (n == 2) {
            b.nand(4).ClearArray();
            b.nand(4).MarkFactoryBad(4);
        }
    });
    const JobResult r = RunJob(job);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    EXPECT_EQ(r.fails[0].address, 0x4242u);
    EXPECT_EQ(r.fails[0].data, 1u);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Fresh and Reprogram devices are mixed 3"),
              r.eventLog.end());
    EXPECT_TRUE(r.Failed(4));
}

// Here all four sockets are cleared together, so there is no mix to refuse. Tables remembered from
// the first job must not be used: socket 1 now has block 5 bad instead of 3, so logical 5 moves to
// 6 while logical 3 stays on 3.
TEST_F(BbtCoreJob, LaterFreshDevicesAreScannedByTheirMarks) {
    JobSpec spec = Job();
    spec.BadOf(1) = {3};
    const JobSpec job = PowerCycles(spec, 1, [](int n, Bench& b) {
        if (n != 1) return;
        for (int s = 1; s <= 4; ++s) b.nand(s).ClearArray();
        b.nand(1).MarkFactoryBad(5);
        b.nand(2).MarkFactoryBad(63);
    });
    const JobResult r = RunJob(job);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(bbttest::ReadAsNandBbt(r.Socket(1), spec.geometry, "Bbt0").factoryBad, std::set<uint32_t>{5});
    const bbttest::NandBbt two = bbttest::ReadAsNandBbt(r.Socket(2), spec.geometry, "Bbt0");
    EXPECT_EQ(two.factoryBad, std::set<uint32_t>{63});
    EXPECT_EQ(two.block, 62u);
    // Block 3 of host socket 1 is good now: logical 3 stays there.
    EXPECT_EQ(r.Socket(1).Page(3, 1), ImagePage(spec, 3, 1));
    EXPECT_EQ(r.Socket(1).Page(6, 1), ImagePage(spec, 5, 1));
}

// Page 0 of block 63 of every socket holds `page` before the job.
void PrepareTablePage(JobSpec& spec, std::vector<uint8_t> page) {
    // The page is captured by value because the hook runs after this function has returned. All
    // sockets get the same page, so they count as reprogrammed alike and the check for mixed
    // devices stays quiet.
    spec.prepare = [page](Bench& b) {
        for (int s = 1; s <= 4; ++s) b.nand(s).SetPage(kBlocks - 1, 0, page);
    };
}

struct OwnCase {
    const char* name;
    uint32_t level;
    // True when block 63 is expected to be erased and programmed again, false when it must keep
    // its old contents.
    bool reprogrammed;
};
void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }
class OwnBlockRule : public BbtCoreJob, public ::testing::WithParamInterface<OwnCase> {};

// The devices carry no marks, so block 5 can be known as bad only from the table. Block 63 is
// listed too but holds the table itself. At levels 0 and 1 it is left as it was; at level 2 it is
// rewritten, and the new table lists 5 alone.
TEST_P(OwnBlockRule, ATableListingItsOwnBlockFollowsTheDebugLevel) {
    const OwnCase& c = GetParam();
    JobSpec spec = Job();
    spec.settings["bad block detection"] = 2;
    spec.settings["Debug Messages in Eventlog"] = c.level;
    const std::vector<uint8_t> old = Table(spec.geometry, {5, 63}, true);
    PrepareTablePage(spec, old);
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        // Block 5 is bad by the table, block 63 is not.
        EXPECT_EQ(r.Socket(s).Page(6, 1), ImagePage(spec, 5, 1));
        if (c.reprogrammed) {
            EXPECT_EQ(r.Socket(s).Page(63, 0), Table(spec.geometry, {5}, true));
            EXPECT_EQ(r.Socket(s).Page(63, 1), ImagePage(spec, 63, 1));
        } else {
            EXPECT_EQ(r.Socket(s).Page(63, 0), old);
            // Page 1 was erased before the job and must still be, which shows that the rest of the
            // block was left out of programming as well as its table page.
            EXPECT_TRUE(r.Socket(s).Erased(63, 1));
        }
    }
    const char* line = c.reprogrammed ? "Enabling Erase & Program for BBTABLE block."
                                      : "Disabling Erase & Program for BBTABLE block.";
    EXPECT_NE(std::find_if(r.eventLog.begin(), r.eventLog.end(),
                           [line](const std::string& l) { return l.find(line) != std::string::npos; }),
              r.eventLog.end());
}

INSTANTIATE_TEST_SUITE_P(Levels, OwnBlockRule,
                         ::testing::Values(OwnCase{"Level0", 0, false}, OwnCase{"Level1", 1, false},
                                           OwnCase{"Level2", 2, true}),
                         [](const auto& i) { return std::string(i.param.name); });

struct IgnoredCase {
    const char* name;
    uint32_t offset;
    uint8_t value;
};
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }
class IgnoredTablePage : public BbtCoreJob, public ::testing::WithParamInterface<IgnoredCase> {};

// The page would be a valid main table listing block 5 but for one changed byte. If it were
// accepted, logical 5 would move to block 6. The devices have no marks, so logical 5 on block 5
// proves that the page was ignored.
TEST_P(IgnoredTablePage, IsNotATableAndTheMarksAreScanned) {
    const IgnoredCase& c = GetParam();
    JobSpec spec = Job();
    spec.settings["bad block detection"] = 2;
    std::vector<uint8_t> page = Table(spec.geometry, {5}, true);
    page[c.offset] = c.value;
    PrepareTablePage(spec, page);
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Socket(s).Page(5, 1), ImagePage(spec, 5, 1)) << s;
}

INSTANTIATE_TEST_SUITE_P(Pages, IgnoredTablePage,
                         ::testing::Values(IgnoredCase{"MirrorPattern", 512, '1'},
                                           IgnoredCase{"Byte517Not0xFF", 517, 0x00},
                                           IgnoredCase{"Version2", 516, 0x02}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- Refused settings ----

struct RefusedCase {
    const char* name;
    std::vector<PartitionRange> parts;
    // Settings laid over those made from `parts`, for cases that depend on more than the ranges.
    std::map<std::string, uint32_t> extra;
    // The full text of the first error, number included. Later errors are not compared.
    std::string error;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class RefusedSetting : public BbtCoreJob, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSetting, IsReportedAndNothingIsWritten) {
    const RefusedCase& c = GetParam();
    JobSpec spec = Job(c.parts);
    for (const auto& [k, v] : c.extra) spec.settings[k] = v;
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), c.error);
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b = 0; b < kBlocks; ++b) EXPECT_TRUE(r.Socket(s).Erased(b, 1)) << s << " " << b;
}

constexpr uint32_t kU = testsupport::kUnusedPartition;
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSetting,
    ::testing::Values(
        RefusedCase{"NoPartition", {}, {}, "553: Image Error: Number of Partitions set to 0."},
        RefusedCase{"TablePartitionBelowTheTop", {{0, 9, 4}, {50, 62, 2}}, {}, "553: Table partition must end at the last block."},
        RefusedCase{"EndPastTheDevice", {{0, 9, 4}, {56, 65, 2}}, {}, "553: Partition End Address exceeds device size."},
        RefusedCase{"EndBelowStart", {{9, 4, 2}, {56, 63, 2}}, {}, "553: Partition Start address exceeds end address."},
        RefusedCase{"LengthPastSize", {{0, 9, 11}, {56, 63, 2}}, {}, "553: Partition length exceeds partition size."},
        RefusedCase{"Overlap", {{0, 9, 4}, {9, 63, 2}}, {}, "553: Partition overlap."},
        RefusedCase{"UsedAfterUnused", {{kU, kU, 0}, {56, 63, 2}}, {}, "553: Partition overlap."},
        RefusedCase{"TablesOffEndAtTheDeviceSize", {{0, 9, 4}, {60, 64, 2}}, {{"BBT Enabled", 1}},
                    "32: assert failed: endPart<m_dev_blocks"},
        // No End, so no checks: the huge Length selects only the device's blocks.
        RefusedCase{"TablesOffNoEndHugeLength", {{0, kU, kU}}, {{"BBT Enabled", 1}},
                    "32: assert failed: endPart<m_dev_blocks"}),
    [](const auto& i) { return std::string(i.param.name); });

// The job uses two partitions, yet the setting for partition 7 must be present as well: unused
// entries have to be given, not left out.
TEST_F(BbtCoreJob, MissingPartitionSettingIsReported) {
    JobSpec spec = Job();
    spec.settings.erase("QMP Partition 7 End");
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Missing parameter: QMP Partition 7 End");
}

// At two bits per block, 4096 blocks need 1024 bytes, more than a 512-byte page holds. The
// partitions themselves are valid, with the last ending at block 4095, so the size is what gets
// refused.
TEST_F(BbtCoreJob, ATableLargerThanAPageIsRefused) {
    JobSpec spec;
    spec.geometry = Geometry::Small512x8();
    spec.geometry.blocks = 4096;
    spec.scheme = kStandInId;
    spec.settings = testsupport::PartitionSettings({{0, 9, 4}, {4090, 4095, 2}});
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Bad block manager does not support creating tables larger than 1 page.");
}

// This row's stored code for an empty table does not match what its sector code computes. The job
// must end with an error and not write tables that a reader would reject.
TEST_F(BbtCoreJob, ASectorCodeThatDisagreesWithTheEmptyTableStopsTheProgram) {
    JobSpec spec = Job();
    spec.scheme = kWrongEmptyId;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "552: Bbt0 Signature has wrong ECC value.");
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "BB-TABLE ECC Calculation Error! 0 1 " +
                                                                  [] {
                                                                      char t[8];
                                                                      // The value comes from the matching row, not the
                                                                      // wrong one, so the log is expected to show what the
                                                                      // sector code really gives. It is printed in
                                                                      // upper-case hex without leading zeros.
                                                                      std::snprintf(t, sizeof t, "%X ", bbttest::kStandInRow.emptyMain[0]);
                                                                      return std::string(t);
                                                                  }()),
              r.eventLog.end());
}

}  // namespace

namespace {

// 16-bit devices: with host option 8 at 0 the finished page has the two bytes of every
// 16-bit unit swapped; at 1 it goes out as built. The second power-up recognises the
// swapped table only.
TEST_F(BbtCoreJob, SixteenBitPagesAreSwappedOnlyWhenOption8ReadsZero) {
    // Runs the whole job for one option value and returns socket 1's main and mirror pages. With
    // 62 bad those are physical 63 and 61. The lambda returns a value, so it can use EXPECT but
    // not ASSERT, which needs a void function.
    const auto run = [&](int option) {
        JobSpec spec = Job({{0, 9, 4}, {60, 63, 2}});
        spec.geometry = Geometry::Large2048x16();
        spec.geometry.blocks = kBlocks;
        // `Job` built its image for the 8-bit device; the new geometry needs its own.
        spec.image = PatternImage(spec.geometry, kBlocks, 11);
        spec.BadOf(1) = {5, 62};
        spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
        spec.settings["bad block detection"] = 2;
        spec.prepare = [option](Bench& b) { b.host().SetOption(8, option); };
        const JobResult r = RunJob(spec);
        EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
        EXPECT_TRUE(r.fails.empty());
        // An image page arrives unswapped under both option values, so the swap is confined to the
        // table pages.
        EXPECT_EQ(r.Socket(2).Page(63, 1), ImagePage(spec, 63, 1));
        int found = 0;
        for (const std::string& l : r.eventLog) found += l.rfind("BB-Signature found in device: 4  block: 63", 0) == 0;
        // The read-back always undoes the swap: only the swapped form is found again.
        EXPECT_EQ(found > 0, option == 0) << found;
        return std::make_pair(r.Socket(1).Page(63, 0), r.Socket(1).Page(61, 0));
    };
    const auto [asBuilt, mirrorAsBuilt] = run(1);
    const auto [swapped, mirrorSwapped] = run(0);
    const Geometry g = Geometry::Large2048x16();
    const std::vector<uint8_t> main = Table(g, {5, 62}, true);
    const std::vector<uint8_t> mirror = Table(g, {5, 62}, false);
    std::vector<uint8_t> mainSwapped = main, mirrorSwappedWant = mirror;
    // Swaps neighbours pair by pair, so "Bbt0" at an even offset becomes "bB0t". The bound `i + 1`
    // keeps the second byte of the pair inside the page.
    for (size_t i = 0; i + 1 < main.size(); i += 2) {
        std::swap(mainSwapped[i], mainSwapped[i + 1]);
        std::swap(mirrorSwappedWant[i], mirrorSwappedWant[i + 1]);
    }
    EXPECT_EQ(asBuilt, main);
    EXPECT_EQ(mirrorAsBuilt, mirror);
    EXPECT_EQ(swapped, mainSwapped);
    EXPECT_EQ(mirrorSwapped, mirrorSwappedWant);
}

}  // namespace
