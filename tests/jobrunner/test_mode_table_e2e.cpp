// The table-block layouts end to end on a 64-block device that allows 20 bad blocks: a
// full image on four sockets, one with the maximum of bad blocks; the first good block of
// each socket holds the bad-block list page (built here byte by byte) in every page, the
// image follows on the good blocks above it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/CaseName.h"
#include "support/PartitionJobChecks.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;

namespace {

struct ModeRow {
    const char* name;
    uint32_t id;
    const char* magic;
    bool wideCount;
    bool selectsTableBlock;  // switches the table block on for both kinds at set-up
};
void PrintTo(const ModeRow& r, std::ostream* os) { *os << r.name; }
class ModeTableJob : public ::testing::TestWithParam<ModeRow> {};

constexpr uint32_t kBlocks = 64;
constexpr uint32_t kMaxBad = 20;
// 64 - 20 - 1 image blocks keep the last one inside the device with 20 bad blocks.
constexpr uint32_t kImageBlocks = 43;

std::vector<uint8_t> TablePage(const ModeRow& row, const std::set<uint32_t>& bad, uint32_t pageBytes) {
    std::vector<uint8_t> p(pageBytes, 0xFF);
    std::memcpy(p.data(), row.magic, 13);
    p[13] = 0x00;
    p[16] = uint8_t(bad.size() + 1);
    p[17] = 0x00;
    p[18] = 0x00;
    size_t at = 19;
    if (row.wideCount) p[at++] = 0x00;
    for (uint32_t b : bad) {
        p[at++] = uint8_t(b & 0xFF);
        p[at++] = uint8_t(b >> 8);
    }
    return p;
}

TEST_P(ModeTableJob, TableInTheFirstGoodBlockAndTheFullImageAboveIt) {
    const ModeRow& row = GetParam();
    JobSpec spec;
    spec.scheme = row.id;
    spec.geometry.blocks = kBlocks;
    spec.settings["BB: max allowed"] = kMaxBad;
    // One block more than the room: the host's image windows cover the table block too,
    // whose image data is not written.
    spec.image = PatternImage(spec.geometry, kImageBlocks + 1, 8);
    spec.BadOf(1) = {};
    for (uint32_t b = 1; b < 2 * kMaxBad; b += 2) spec.BadOf(2).insert(b);  // 1, 3, ..., 39: twenty
    spec.BadOf(3) = {2, 63};
    spec.BadOf(4) = {5};
    spec.windowBlocks = 11;
    spec.recordSelections = true;
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    const auto objections = runnertest::Objections(r, spec.path);
    EXPECT_TRUE(objections.empty()) << objections.front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    // The image fills the room, so the logical blocks are the room and the table block:
    // the table block is the room's count, 43. Mode 4 makes no selection.
    testsupport::SelectOrder order;
    if (row.selectsTableBlock) order.On(kImageBlocks, 1).On(kImageBlocks, 0).Apply();
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(r, order));
    const uint32_t pageBytes = spec.geometry.PageBytes();
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        const uint32_t table = testsupport::KthUnlisted(0, kBlocks, bad, 0, false);
        const std::vector<uint8_t> tablePage = TablePage(row, bad, pageBytes);
        testsupport::Holder holder;
        for (uint32_t L = 0; L < kImageBlocks; ++L)
            holder[testsupport::KthUnlisted(0, kBlocks, bad, L + 1, false)] = L;
        if (s == 2) {
            EXPECT_EQ(holder.rbegin()->first, kBlocks - 1);  // the last image block on the last block
        }
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) {
            if (blk == table) return tablePage;
            const auto h = holder.find(blk);
            return h != holder.end() ? testsupport::ImagePage(spec, h->second, p) : factory.Socket(s).Page(blk, p);
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModeTableJob,
                         ::testing::Values(ModeRow{"Mode4", 0x35, "NAND128MMODE4", false, false},
                                           ModeRow{"Mode5", 0x48, "NAND002GMODE5", true, true}),
                         testsupport::PrintedName{});

}  // namespace
