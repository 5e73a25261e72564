// The Monahans relocation-table schemes end to end on four sockets with different factory
// bad blocks: every non-erased page of every device read back against the layout derived
// here (image blocks one to one, bad ones on their replacements counted down from the
// reserved area's top, the socket's table page built from the table's definition with the
// scheme's code computed from its own definition), and the on-chip ECC state the engine
// applies per block.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RunnerRows.h"
#include "support/JobRunner.h"
#include "support/MonahansPages.h"

using namespace jobrun;
using monahans::Code;

namespace {

using Bytes = std::vector<uint8_t>;
// Only logical blocks 0 to 3 carry data, so a bad block from 4 up never moves an image page in
// these jobs; it shows only in the table page and in which replacements are left.
constexpr uint32_t kImageBlocks = 4;

// One job: a scheme, its settings and each socket's bad blocks, with what the expected pages are
// built from. `end`, `code` and `forceFF` feed only the expected side and must be kept in step
// with `settings` by hand.
struct JobRow {
    // Also the test's name suffix, so gtest needs it to be unique among the rows and made of
    // letters and digits.
    const char* name;
    uint32_t id;
    bool wide;  // the 16-bit 2048 + 64 geometry
    std::map<std::string, uint32_t> settings;
    std::array<std::set<uint32_t>, 4> bad;  // by host socket
    int failing;                            // host socket failed at power-up, 0 for none
    // Null where `failing` is 0; it is read only in the branch for a failing socket.
    const char* failLine;
    // 1024 gives 1023 as the first candidate; the row that sets the next reserved block to 1020
    // starts at 1019.
    uint32_t end;  // replacements are counted down from end - 1
    Code code;
    bool forceFF;
};
// gtest picks this up by overload and prints the row's name instead of its raw bytes.
void PrintTo(const JobRow& r, std::ostream* os) { *os << r.name; }
class MonahansJob : public ::testing::TestWithParam<JobRow> {};

TEST_P(MonahansJob, EverySocketHoldsItsReplacementsAndTable) {
    const JobRow& r = GetParam();
    JobSpec spec;
    spec.name = r.name;
    if (r.wide) spec.geometry = Geometry::Large2048x16();
    spec.scheme = r.id;
    spec.settings = r.settings;
    spec.image = PatternImage(spec.geometry, kImageBlocks, r.id);
    spec.bad = r.bad;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult res = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(res, spec.path).empty()) << runnertest::Objections(res, spec.path).front();
    EXPECT_TRUE(res.errors.empty()) << res.ErrorTexts().front();
    // Both codes must be 0 in the row with a failing socket too: a socket lost at power-up must
    // not make the later operations fail for the others.
    EXPECT_EQ(res.Rc(Op::Program), 0);
    EXPECT_EQ(res.Rc(Op::Verify), 0);
    // Exactly one report is allowed, and it must carry the read operation. The log lines are
    // joined first so that `failLine` is found wherever it stands.
    if (r.failing != 0) {
        ASSERT_EQ(res.fails.size(), 1u);
        EXPECT_EQ(res.fails[0].op, AlgorithmTypes::DEV_OP_READ);
        std::string log;
        for (const auto& l : res.eventLog) log += l;
        EXPECT_NE(log.find(r.failLine), std::string::npos) << log;
    } else {
        EXPECT_TRUE(res.fails.empty());
    }

    const Geometry& g = spec.geometry;
    // `at` throws when a row leaves this setting out, so every row has to name it.
    const uint32_t R = r.settings.at("MON: Number of Reserved blocks");
    for (int hs = 1; hs <= 4; ++hs) {
        SCOPED_TRACE("host socket " + std::to_string(hs));
        const std::set<uint32_t>& bad = spec.BadOf(hs);
        const DeviceContents& dev = res.Socket(hs);
        std::map<uint32_t, Bytes> want;  // row -> page
        // For the failing socket `want` stays empty, so the second loop below reports every page
        // found outside its bad blocks: nothing may have been programmed there.
        if (hs != r.failing) {
            const std::vector<uint32_t> list(bad.begin(), bad.end());
            std::vector<uint32_t> repl;
            // `repl` runs parallel to `list`. With 3 and 1016 to 1019 bad and an end of 1020,
            // candidates 1019 down to 1016 are bad themselves, so the highest block left for 3 is
            // 1015.
            for (uint32_t b : list) repl.push_back(reloctable::OracleReplacement(list, b, true, 0, r.end));
            for (uint32_t L = 0; L < kImageBlocks; ++L) {
                uint32_t phys = L;
                for (size_t j = 0; j < list.size(); ++j)
                    if (list[j] == L) phys = repl[j];
                // These two checks test the expected layout, not the device: a replacement must be
                // good and lie in the reserved area. With 1024 blocks and R = 16 that means 1008
                // or above.
                ASSERT_EQ(bad.count(phys), 0u);
                ASSERT_TRUE(phys == L || phys >= g.blocks - R) << "replacement outside the reserved area";
                for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                    const uint8_t* img = spec.image.data() + (size_t{L} * g.pagesPerBlock + p) * g.PageBytes();
                    Bytes page(img, img + g.PageBytes());
                    // The table takes the last page of logical block 0, which no row marks bad. It
                    // is tested before `forceFF` because that range, the last 24 pages, includes
                    // the table's page: with 64 pages, 40 to 62 are blanked and 63 keeps the
                    // table.
                    if (L == 0 && p + 1 == g.pagesPerBlock)
                        page = monahans::TablePage(img, g.mainBytes, g.PageBytes(), list, repl, R, r.end - R,
                                                   int(g.WordBytes()), r.code);
                    else if (L == 0 && r.forceFF && p + 24 >= g.pagesPerBlock)
                        page.assign(g.PageBytes(), 0xFF);
                    // An all-0xFF page is not expected as an entry, so a blanked page that was
                    // written after all turns up as an extra page in the second loop.
                    if (page != Bytes(g.PageBytes(), 0xFF)) want[phys * g.pagesPerBlock + p] = page;
                }
            }
        }
        // This direction finds missing or wrong pages; the loop after it finds pages that should
        // not be there.
        for (const auto& [row, page] : want) EXPECT_EQ(dev.Page(row / g.pagesPerBlock, row % g.pagesPerBlock), page)
            << "block " << row / g.pagesPerBlock << " page " << row % g.pagesPerBlock;
        for (const auto& [row, page] : dev.pages) {
            if (bad.count(row / g.pagesPerBlock) != 0) continue;  // the factory marks
            EXPECT_EQ(want.count(row), 1u) << "written: block " << row / g.pagesPerBlock << " page "
                                           << row % g.pagesPerBlock;
        }
    }
    EXPECT_EQ(res.liveBuffers, 0u);
    EXPECT_EQ(res.arenaBlocksLive, 0);
}

// `base` is taken by value, so the shared settings passed in stay unchanged for the other rows.
std::map<std::string, uint32_t> Set(std::map<std::string, uint32_t> base, const char* name, uint32_t v) {
    base[name] = v;
    return base;
}
const std::map<std::string, uint32_t> kEcc = {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}};
// One more than the 16 reserved blocks, which makes the socket fail at power-up.
const std::set<uint32_t> kSeventeen = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

INSTANTIATE_TEST_SUITE_P(
    Schemes, MonahansJob,
    ::testing::Values(
        JobRow{"Monahans0x6cEdges", 0x6c, false, Set(kEcc, "MON: Force filling FF to reserved bad block tables", 1),
               {{{5, 200, 1020}, {5, 1023}, {}, kSeventeen}}, 4,
               "Found too many bad blocks: 17, on DUT4, max allowed is 16 \n", 1024, Code::SixByte, true},
        JobRow{"Monahans0x6cNextMovedNoEcc", 0x6c, false,
               {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 1020}},
               {{{1}, {3, 1016, 1017, 1018, 1019}, {1005}, {}}}, 0, nullptr, 1020, Code::None, false},
        JobRow{"Monahans0x6c16Bit", 0x6c, true, kEcc, {{{3}, {}, {1, 1023}, {2, 1010}}}, 0, nullptr, 1024,
               Code::SixByte, false},
        JobRow{"Atmel0xc9", 0xc9, false, kEcc, {{{1}, {2, 3}, {}, {1015}}}, 0, nullptr, 1024, Code::Atmel, false},
        JobRow{"Atmel0xc916BitByteSwap", 0xc9, true, Set(kEcc, "ECC Byte Swap Enable", 1),
               {{{1}, {2, 3}, {}, {1015}}}, 0, nullptr, 1024, Code::AtmelInOrder, false},
        JobRow{"Internal0xe6", 0xe6, false, kEcc, {{{2}, {}, {1, 3}, {1020}}}, 0, nullptr, 1024,
               Code::InternalFields, false},
        JobRow{"InternalV20xe9", 0xe9, false, kEcc, {{{}, {1}, {3, 1022}, {2}}}, 0, nullptr, 1024, Code::SixByte,
               false},
        JobRow{"Bch0xf8", 0xf8, false, kEcc, {{{3}, {1, 2}, {}, {1023}}}, 0, nullptr, 1024, Code::Bch, false},
        JobRow{"Bch0xf816Bit", 0xf8, true, kEcc, {{{3}, {1, 2}, {}, {1023}}}, 0, nullptr, 1024, Code::Bch, false}),
    [](const ::testing::TestParamInfo<JobRow>& i) { return std::string(i.param.name); });

// A bit flipped in a spare byte of a block where the chip's internal ECC is expected is
// left out by verify; where it is not, the socket fails verify.
struct EccRow {
    const char* name;
    uint32_t id;
    std::map<std::string, uint32_t> settings;
    // Index 0 is host socket 1. Socket 4 gets no flip, so its entry is false in every row.
    std::array<bool, 4> failsVerify;  // by host socket
};
void PrintTo(const EccRow& r, std::ostream* os) { *os << r.name; }
class MonahansOnChipEcc : public ::testing::TestWithParam<EccRow> {};

// Flipping spare byte 10 in blocks 0, 1 and 3 shows from which block on the spare is left out: if
// only sockets 1 and 2 fail, blocks 0 and 1 are compared in full and block 3 is not.
TEST_P(MonahansOnChipEcc, VerifyLeavesTheSpareOutWhereTheChipsEccIsOn) {
    const EccRow& r = GetParam();
    JobSpec spec;
    spec.name = r.name;
    spec.scheme = r.id;
    spec.settings = r.settings;
    spec.image = PatternImage(spec.geometry, kImageBlocks, 9);
    const Geometry& g = spec.geometry;
    // Host socket 1: block 0, host socket 2: block 1, host socket 3: block 3; socket 4 none.
    spec.faults = {Fault::ReadFlip(1, 0, 1, g.mainBytes + 10, 0x01), Fault::ReadFlip(2, 1, 1, g.mainBytes + 10, 0x01),
                   Fault::ReadFlip(3, 3, 1, g.mainBytes + 10, 0x01)};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult res = RunJob(spec);
    EXPECT_TRUE(res.errors.empty()) << res.ErrorTexts().front();
    EXPECT_EQ(res.Rc(Op::Program), 0);
    // Without this, a socket that dropped out at power-up or in programming would pass as an
    // expected verify failure.
    for (const SimHost::FailReport& f : res.fails) EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_VERIFY);
    for (int hs = 1; hs <= 4; ++hs) EXPECT_EQ(res.Failed(hs), r.failsVerify[size_t(hs - 1)]) << "host socket " << hs;
}

// Scheme 0xe9 appears twice to show its boundary: without "OMAP ECC Block Cnt" only the flip in
// block 0 fails verify, and with a count of 2 the one in block 1 fails as well.
INSTANTIATE_TEST_SUITE_P(
    Schemes, MonahansOnChipEcc,
    ::testing::Values(EccRow{"MonahansNowhere", 0x6c, {{"MON: Number of Reserved blocks", 16}}, {true, true, true, false}},
                      EccRow{"InternalEverywhere", 0xe6, {{"MON: Number of Reserved blocks", 16}},
                             {false, false, false, false}},
                      EccRow{"V2AboveTheFirstBlock", 0xe9, {{"MON: Number of Reserved blocks", 16}},
                             {true, false, false, false}},
                      EccRow{"V2AboveTwoBlocks", 0xe9,
                             {{"MON: Number of Reserved blocks", 16}, {"OMAP ECC Block Cnt", 2}},
                             {true, true, false, false}}),
    [](const ::testing::TestParamInfo<EccRow>& i) { return std::string(i.param.name); });

}  // namespace
