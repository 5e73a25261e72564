// Skip layouts with their own bad-block marks and required-good blocks, end to end on
// four sockets with different factory bad blocks: the power-up scan finds exactly the
// blocks each target would count as bad, only a socket whose required blocks are bad
// fails, erase, program and verify lay the image around each socket's bad blocks, and
// every page of every device is compared with the layout derived here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OpsRig.h"

using namespace opstest;

namespace {

// Spare bytes set to 0x00 in one page of a block before the job; none: a factory bad
// block (the whole spare area of pages 0 and 1).
struct Mark {
    int hostSocket;
    uint32_t block;
    uint32_t page;
    std::vector<uint32_t> spareBytes;
};

struct E2eRow {
    const char* name;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> settings;
    std::vector<Mark> marks;
    std::set<uint32_t> bad[5];  // by host socket: the blocks the target counts as bad
    int failing;                // host socket failed at power-up, 0 for none
    uint32_t failAddress;
    const char* failLogLine;    // event-log line naming the failure
    bool markEveryPage;         // the engine marks every page of each bad block
};

void PrintTo(const E2eRow& r, std::ostream* os) { *os << r.name; }

// The mark every page of a bad block gets: byte 5 of each 16-byte quarter of the spare.
constexpr uint32_t kEveryPageMark[4] = {2048 + 5, 2048 + 21, 2048 + 37, 2048 + 53};

class SpecialMarksJob : public ::testing::TestWithParam<E2eRow> {
protected:
    void SetUp() override {
        const E2eRow& r = GetParam();
        rig.host().SetSetting("Bad block handling type", r.id);
        for (const auto& [name, value] : r.settings) rig.host().SetSetting(name, value);
        for (const Mark& m : r.marks) {
            SimNand& nand = rig.nand(m.hostSocket);
            if (m.spareBytes.empty()) {
                nand.MarkFactoryBad(m.block);
                for (uint32_t p = 0; p < 2; ++p) preset[m.hostSocket][{m.block, p}] = nand.Page(m.block, p);
                continue;
            }
            for (uint32_t b : m.spareBytes) nand.SetByte(m.block, m.page, kMainBytes + b, 0x00);
            preset[m.hostSocket][{m.block, m.page}] = nand.Page(m.block, m.page);
        }
        rig.SetImage(MakeImage(24));
    }

    // The page as the job leaves it on an erased device: a bad block keeps what it held
    // (and, where the engine marks bad blocks, gets the every-page mark); a good block
    // at position b holds image block b - (bad blocks below b), or stays erased.
    SimNand::PageData Expected(int s, uint32_t block, uint32_t page) const {
        const E2eRow& r = GetParam();
        SimNand::PageData d;
        d.fill(0xFF);
        auto it = preset[s].find({block, page});
        const bool failed = s == r.failing;
        const std::set<uint32_t>& bad = r.bad[s];
        if (failed || bad.count(block) != 0) {
            if (it != preset[s].end()) d = it->second;
            if (!failed && r.markEveryPage)
                for (uint32_t off : kEveryPageMark) d[off] = 0x00;
            return d;
        }
        const uint32_t below = static_cast<uint32_t>(std::distance(bad.begin(), bad.lower_bound(block)));
        const uint32_t n = block - below;
        if (n < rig.ImageBlocks())
            std::memcpy(d.data(), rig.image.data() + (size_t{n} * kPages + page) * kPageBytes, kPageBytes);
        return d;
    }

    OpsRig rig{kBatchFpga};
    std::map<std::pair<uint32_t, uint32_t>, SimNand::PageData> preset[5];
};

TEST_P(SpecialMarksJob, EachSocketGetsItsLayout) {
    const E2eRow& r = GetParam();
    rig.Start();
    // Power-up: only the failing socket is reported, once, and says why.
    ASSERT_NO_FATAL_FAILURE(ExpectPowerUpReports(rig, r.failing, r.failAddress, 0, r.failLogLine));
    ExpectEraseProgramVerify(rig, r.failing);
    EXPECT_TRUE(EveryPageMatches(rig, [this](int s, uint32_t b, uint32_t p) { return Expected(s, b, p); }));
    EXPECT_TRUE(TearsDownCleanly(rig));
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SpecialMarksJob,
    ::testing::Values(
        // Marks at spare bytes 0, 5 and 9, all of which must be marked in one mark page.
        E2eRow{"SkipBBMark0x3c",
               0x3c,
               {{"Bad Block Marker Offset", 9}},
               {{1, 3, 0, {0, 5, 9}},
                {1, 7, 0, {0, 5}},
                {1, 7, 1, {9}},  // each page lacks one position: used
                {2, 12, 0, {}},
                {2, 4, 1, {5, 9}},
                {3, 20, 1, {0, 5, 9}},
                {3, 21, 0, {9}},
                {3, 22, 0, {0, 5, 9}},
                {4, 2, 0, {0}},  // the usual factory position alone: used
                {4, 1000, 0, {}}},
               {{}, {3}, {12}, {20, 22}, {1000}},
               0,
               0,
               nullptr,
               false},
        // Marks at spare bytes 0, 1 and 5; blocks 0 and 1 must be good.
        E2eRow{"EmpSdkr2a0x92",
               0x92,
               {},
               {{1, 6, 0, {0, 1, 5}},
                {1, 8, 0, {0, 5}},
                {2, 1, 1, {0, 1, 5}},
                {3, 15, 0, {}},
                {4, 3, 0, {0}}},
               {{}, {6}, {1}, {15}, {}},
               2,
               0,
               "\tIFBS block of DUT3\tis bad\n",
               false},
        // Blocks 0 to 9 must be good; every page of each bad block gets the mark.
        E2eRow{"Inventec0x58",
               0x58,
               {},
               {{1, 12, 0, {}}, {1, 30, 0, {}}, {2, 10, 0, {}}, {3, 9, 0, {}}, {4, 500, 0, {}}},
               {{}, {12, 30}, {10}, {9}, {500}},
               3,
               (9u << 12) + 0x800u,
               nullptr,
               true}),
    [](const ::testing::TestParamInfo<E2eRow>& i) { return std::string(i.param.name); });

}  // namespace
