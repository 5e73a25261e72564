// The relocation-table schemes end to end on four sockets with different factory bad
// blocks: a socket with more bad blocks than reserved ones fails at power-up, every
// other socket gets its bad image blocks on their replacements and its own table page in
// block 0's last page, and every page of every device is compared with the layout
// derived here from the table's definition and the k-th-unlisted oracle.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OpsRig.h"
#include "support/RelocTablePage.h"

using namespace opstest;
using reloctable::Ecc;

namespace {

struct E2eRow {
    const char* name;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> settings;
    uint32_t imageBlocks;
    std::set<uint32_t> bad[5];  // factory bad blocks by host socket
    int failing;                // host socket failed at power-up, 0 for none
    const char* failLogLine;
    uint32_t R;
    bool downward;
    uint32_t start, end;  // counting area: upward from start, downward below end
    Ecc ecc;
    bool forceFF;  // pages 40 to 62 of block 0 stay erased
};

void PrintTo(const E2eRow& r, std::ostream* os) { *os << r.name; }

class RelocJob : public ::testing::TestWithParam<E2eRow> {
protected:
    void SetUp() override {
        const E2eRow& r = GetParam();
        rig.host().SetSetting("Bad block handling type", r.id);
        for (const auto& [name, value] : r.settings) rig.host().SetSetting(name, value);
        for (int s = 1; s <= 4; ++s) {
            rig.MarkBad(s, r.bad[s]);
            for (uint32_t b : r.bad[s])
                for (uint32_t p = 0; p < kPages; ++p) preset[s][{b, p}] = rig.nand(s).Page(b, p);
        }
        rig.SetImage(MakeImage(r.imageBlocks, r.id));
        for (int s = 1; s <= 4; ++s) {
            if (s == r.failing) continue;
            const std::vector<uint32_t> list(r.bad[s].begin(), r.bad[s].end());
            for (uint32_t b : list) repl[s].push_back(reloctable::OracleReplacement(list, b, r.downward, r.start, r.end));
            for (uint32_t L = 0; L < r.imageBlocks; ++L) {
                uint32_t b = L;
                for (size_t j = 0; j < list.size(); ++j)
                    if (list[j] == L) b = repl[s][j];
                ASSERT_EQ(r.bad[s].count(b), 0u) << "placement onto a bad block";
                ASSERT_GE(b, L == b ? 0u : r.end - r.R) << "replacement outside the reserved area";
                ASSERT_TRUE(holder[s].emplace(b, L).second) << "two image blocks on block " << b;
            }
        }
    }

    SimNand::PageData Expected(int s, uint32_t block, uint32_t page) const {
        const E2eRow& r = GetParam();
        SimNand::PageData d;
        d.fill(0xFF);
        auto it = preset[s].find({block, page});
        if (it != preset[s].end()) return it->second;  // a bad block keeps its marks
        if (s == r.failing) return d;
        auto h = holder[s].find(block);
        if (h == holder[s].end()) return d;
        const uint32_t L = h->second;
        const uint8_t* img = rig.image.data() + (size_t{L} * kPages + page) * kPageBytes;
        if (L == 0 && page == kPages - 1) {
            const std::vector<uint32_t> list(r.bad[s].begin(), r.bad[s].end());
            const auto t = reloctable::ExpectedTablePage(img, kMainBytes, kPageBytes, list, repl[s], r.R, r.end - r.R,
                                                         1, r.ecc);
            std::copy(t.begin(), t.end(), d.begin());
            return d;
        }
        if (r.forceFF && L == 0 && page >= kPages - 24) return d;
        std::memcpy(d.data(), img, kPageBytes);
        return d;
    }

    OpsRig rig{kBatchFpga};
    std::map<std::pair<uint32_t, uint32_t>, SimNand::PageData> preset[5];
    std::map<uint32_t, uint32_t> holder[5];  // physical block -> image block, by host socket
    std::vector<uint32_t> repl[5];           // replacement of each listed block, by host socket
};

TEST_P(RelocJob, EachSocketGetsItsReplacementsAndTable) {
    const E2eRow& r = GetParam();
    rig.Start();
    // Power-up: only the failing socket is reported, once, and says why.
    ASSERT_NO_FATAL_FAILURE(
        ExpectPowerUpReports(rig, r.failing, 0, 1, r.failing != 0 ? r.failLogLine : nullptr));
    ExpectEraseProgramVerify(rig, r.failing);
    EXPECT_TRUE(EveryPageMatches(rig, [this](int s, uint32_t b, uint32_t p) { return Expected(s, b, p); }));
    EXPECT_TRUE(TearsDownCleanly(rig));
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, RelocJob,
    ::testing::Values(
        E2eRow{"BootRomDownward0xe1",
               0xe1,
               {{"RBA area: Number of blocks", 20}},
               12,
               {{}, {}, {5, 1023}, {3, 4, 11, 1010}, {7, 1020, 1021, 1022}},
               0,
               nullptr,
               20,
               true,
               0,
               1024,
               Ecc::BootRom,
               false},
        E2eRow{"BootRomUpward0xe1",
               0xe1,
               {{"RBA area: Number of blocks", 4}, {"Reserved block direction", 0}},
               12,
               {{}, {2}, {5, 1023}, {1, 2, 3, 4, 5}, {6, 1020}},
               3,
               "Found too many bad blocks: 5, on DUT3, max allowed is 4 \n",
               4,
               false,
               1020,
               1024,
               Ecc::BootRom,
               false},
        E2eRow{"ReserveBbtSpareEccForceFF0x11e",
               0x11e,
               {{"MON: Number of Reserved blocks", 20},
                {"Spare area", 4},
                {"MON: Force filling FF to reserved bad block tables", 1}},
               12,
               {{}, {9}, {}, {5, 1023}, {1, 2, 1004, 1005}},
               0,
               nullptr,
               20,
               true,
               0,
               1024,
               Ecc::SixByte,
               true}),
    [](const ::testing::TestParamInfo<E2eRow>& i) { return std::string(i.param.name); });

}  // namespace
