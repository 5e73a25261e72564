// The read-back window end to end on four sockets with different contents and bad
// blocks: power-up lists each socket's bad blocks (by the factory mark or by a mark style
// the user names) and fails none, a read job of every socket moves chip blocks S .. S + N
// - 1 to image blocks 0 .. N - 1 and leaves bad blocks and everything past the window
// out of the image, and every page of every device is left as it was.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OpsRig.h"

using namespace opstest;

namespace {

constexpr uint32_t kFirst = 100;  // S
constexpr uint32_t kCount = 10;   // N
constexpr uint32_t kReadBlocks = 12;
constexpr uint8_t kUntouched = 0x5A;

// Spare bytes set to 0x00 in page 0 of a block; none: a factory bad block.
struct Mark {
    int hostSocket;
    uint32_t block;
    std::vector<uint32_t> spareBytes;
};

const std::vector<Mark> kMarks = {
    {2, 103, {}},
    {3, 0, {}},
    {3, 100, {}},
    {3, 109, {}},
    {4, 105, {0}},   // the factory position only
    {4, 107, {10}},  // the position a style names only
};

struct ReadRow {
    const char* name;
    std::vector<std::pair<std::string, uint32_t>> settings;
    std::set<uint32_t> bad[5];  // by host socket: what the scheme lists
    bool readBad;
};

void PrintTo(const ReadRow& r, std::ostream* os) { *os << r.name; }

// A device page before the job: bytes from (socket, block, page); the factory mark
// position and spare byte 10 erased.
std::vector<uint8_t> Content(int hostSocket, uint32_t block, uint32_t page) {
    std::vector<uint8_t> d(kPageBytes);
    uint32_t x = (static_cast<uint32_t>(hostSocket) * 7919u + block) * 104729u + page;
    for (auto& b : d) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    d[kMainBytes] = 0xFF;
    d[kMainBytes + 10] = 0xFF;
    return d;
}

class ReadBackJob : public ::testing::TestWithParam<ReadRow> {
protected:
    void SetUp() override {
        rig.host().SetSetting("Bad block handling type", 0x8c);
        rig.host().SetSetting("BBM RB: Move Read Blocks", 1);
        rig.host().SetSetting("BBM RB: Read Chip Blocks From", kFirst);
        rig.host().SetSetting("BBM RB: Total Read Blocks", kCount);
        for (const auto& [name, value] : GetParam().settings) rig.host().SetSetting(name, value);
        for (int s = 1; s <= 4; ++s)
            for (uint32_t b = kFirst - 2; b < kFirst + kReadBlocks + 2; ++b)
                for (uint32_t p = 0; p < kPages; ++p) rig.nand(s).SetPage(b, p, Content(s, b, p));
        for (const Mark& m : kMarks) {
            SimNand& nand = rig.nand(m.hostSocket);
            if (m.spareBytes.empty()) nand.MarkFactoryBad(m.block);
            for (uint32_t b : m.spareBytes) nand.SetByte(m.block, 0, kMainBytes + b, 0x00);
        }
        for (int s = 1; s <= 4; ++s)
            for (uint32_t b = 0; b < kBlocks; ++b)
                for (uint32_t p = 0; p < kPages; ++p)
                    if (rig.nand(s).IsWritten(b, p)) before[s][{b, p}] = rig.nand(s).Page(b, p);
    }

    OpsRig rig{kBatchFpga};
    std::map<std::pair<uint32_t, uint32_t>, SimNand::PageData> before[5];
};

TEST_P(ReadBackJob, MovedWindowOfEverySocket) {
    const ReadRow& r = GetParam();
    rig.Start();
    EXPECT_TRUE(rig.host().FailReports().empty());
    for (int s = 1; s <= 4; ++s) {
        uint32_t* list = nullptr;
        const int n = rig.engine->SchemeGet()->GetBadBlockTable(4 - s, &list);
        EXPECT_EQ(std::set<uint32_t>(list, list + n), r.bad[s]) << "socket " << s;
    }
    std::set<uint32_t> anyBad;
    for (const auto& b : r.bad) anyBad.insert(b.begin(), b.end());

    rig.host().SetCurrentOp(6);
    for (int s = 1; s <= 4; ++s) {
        std::vector<uint8_t> out;
        EXPECT_EQ(rig.Read(s, kReadBlocks, out), 0) << s;
        for (uint32_t i = 0; i < kReadBlocks; ++i) {
            const uint32_t chip = kFirst + i;
            const bool read = i < kCount && (r.readBad || anyBad.count(chip) == 0);
            for (uint32_t p = 0; p < kPages; ++p) {
                const uint8_t* got = out.data() + (size_t{i} * kPages + p) * kPageBytes;
                std::vector<uint8_t> want(kPageBytes, kUntouched);
                if (read) {
                    const SimNand::PageData d = rig.nand(s).Page(chip, p);
                    want.assign(d.begin(), d.end());
                }
                ASSERT_EQ(std::vector<uint8_t>(got, got + kPageBytes), want)
                    << "socket " << s << " image block " << i << " page " << p;
            }
        }
    }
    for (const auto& e : rig.host().Errors()) ADD_FAILURE() << e.code << " " << e.text;

    // Nothing was written: every page of every device as before the job.
    const auto unchanged = [&](int s, uint32_t b, uint32_t p) {
        SimNand::PageData want;
        want.fill(0xFF);
        auto it = before[s].find({b, p});
        if (it != before[s].end()) want = it->second;
        return want;
    };
    EXPECT_TRUE(EveryPageMatches(rig, unchanged));

    EXPECT_TRUE(TearsDownCleanly(rig));
}

INSTANTIATE_TEST_SUITE_P(
    Marks, ReadBackJob,
    ::testing::Values(
        // Factory marks: spare byte 0 of page 0 or 1.
        ReadRow{"FactoryMarks", {}, {{}, {}, {103}, {0, 100, 109}, {105}}, false},
        // Bad blocks are read like good ones.
        ReadRow{"ReadBadBlocks", {{"BBM RB: Read Bad Blocks", 1}}, {{}, {}, {103}, {0, 100, 109}, {105}}, true},
        // Any non-erased spare byte 10 marks a block; spare byte 0 alone does not.
        ReadRow{"MarkStyleAtSpareByte10",
                {{"BBM RB: BB Mark Style", SPBBM_LOW_ANY}, {"BBM RB: BB Mark Location", 10}},
                {{}, {}, {103}, {0, 100, 109}, {107}},
                false}),
    [](const ::testing::TestParamInfo<ReadRow>& i) { return std::string(i.param.name); });

}  // namespace
