// The PalmOne list page and the partitioned skips end to end on four sockets with
// different factory bad blocks: only the socket the target could not use fails at
// power-up, erase, program and verify lay the image as each layout places it, and every
// page of every device is compared with the placement derived here from the layout's
// definition (the list page with its CRC, spare ranges and padding never written).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OpsRig.h"
#include "SkipCases.h"
#include "include/ByteOrder.h"
#include "support/PalmOneListPage.h"

using namespace opstest;

namespace {

constexpr int64_t kNotWritten = -1;
constexpr uint32_t kMainBlockBytes = kMainBytes * kPages;  // 131072

// The physical block of image block L on a socket with the given bad blocks, or
// kNotWritten.
using Placement = std::function<int64_t(const std::set<uint32_t>& bad, uint32_t L)>;

struct E2eRow {
    const char* name;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> settings;
    uint32_t imageBlocks;
    std::set<uint32_t> bad[5];  // factory bad blocks by host socket
    int failing;                // host socket failed at power-up, 0 for none
    const char* failLogLine;
    bool listPage;  // page 15 of image block 0 is the socket's bad-block list page
    Placement place;
};

void PrintTo(const E2eRow& r, std::ostream* os) { *os << r.name; }

int64_t SkipFromZero(const std::set<uint32_t>& bad, uint32_t L) { return int64_t(skipcases::ReferenceSkip(L, 0, bad)); }

// Palm: boot code 0-9 with spare 8, 9; tokens 10-19 with spare 18, 19; OS image from 20.
int64_t PalmPlace(const std::set<uint32_t>& bad, uint32_t L) {
    if (L == 8 || L == 9 || L == 18 || L == 19) return kNotWritten;
    const uint32_t start = L < 10 ? 0 : L < 20 ? 10 : 20;
    return int64_t(skipcases::ReferenceSkip(L, start, bad));
}

// MTK: image blocks 0-2 at block 0, 3-6 at block 10, 7-8 of an unused partition, 9-11 at
// block 30, 12 in no partition; every bad block from block 0 is skipped.
int64_t MtkPlace(const std::set<uint32_t>& bad, uint32_t L) {
    int64_t p = kNotWritten;
    if (L <= 2)
        p = L;
    else if (L <= 6)
        p = 10 + (L - 3);
    else if (L >= 9 && L <= 11)
        p = 30 + (L - 9);
    return p < 0 ? p : int64_t(skipcases::ReferenceSkip(uint64_t(p), 0, bad));
}

class PartitionJob : public ::testing::TestWithParam<E2eRow> {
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
        // Where each socket's image blocks go, inverted: physical block -> image block (the
        // failing socket gets none).
        for (int s = 1; s <= 4; ++s)
            for (uint32_t L = 0; L < r.imageBlocks; ++L) {
                const int64_t b = s == r.failing ? kNotWritten : r.place(r.bad[s], L);
                if (b == kNotWritten) continue;
                ASSERT_EQ(r.bad[s].count(uint32_t(b)), 0u) << "placement onto a bad block";
                ASSERT_TRUE(holder[s].emplace(uint32_t(b), L).second) << "two image blocks on block " << b;
            }
    }

    SimNand::PageData ListPage(int s) const {
        const std::vector<uint32_t> bad(GetParam().bad[s].begin(), GetParam().bad[s].end());
        const std::vector<uint8_t> main = palmone::ListMain(bad, kMainBytes);
        SimNand::PageData d;
        d.fill(0xFF);
        std::copy(main.begin(), main.end(), d.begin());
        const uint32_t crc = palmone::Crc32MReference(main.data(), main.size());
        for (int k = 0; k < 4; ++k) d[kMainBytes + 1 + k] = uint8_t(crc >> (8 * k));
        return d;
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
        if (r.listPage && L == 0 && page == 15) return ListPage(s);
        std::memcpy(d.data(), rig.image.data() + (size_t{L} * kPages + page) * kPageBytes, kPageBytes);
        return d;
    }

    OpsRig rig{kBatchFpga};
    std::map<std::pair<uint32_t, uint32_t>, SimNand::PageData> preset[5];
    std::map<uint32_t, uint32_t> holder[5];  // physical block -> image block, by host socket
};

TEST_P(PartitionJob, EachSocketGetsItsLayout) {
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
    Schemes, PartitionJob,
    ::testing::Values(
        E2eRow{"PalmOne0x27", 0x27, {}, 12, {{}, {}, {5, 700}, {1, 2, 3}, {2, 9, 1000}}, 3,
               "Too many early bad blocks on Skt3", true, SkipFromZero},
        E2eRow{"PalmMultiPartition0x5d",
               0x5d,
               {{"PMP: BootCode Parition MaxBB", 2},
                {"PMP: Tokens Parition MaxBB", 2},
                {"PMP: Tokens Parition Physical Block starts", 10},
                {"PMP: OS Image Parition Physical Block starts", 20}},
               30,
               {{}, {500}, {5}, {12, 25}, {3, 4, 6}},
               4,
               "There are too many bad blocks#3 in bootcode partition on DUT4 \n",
               false,
               PalmPlace},
        E2eRow{"MtkMtdMp0xd5",
               0xd5,
               {{"Partition 0 Physical Start", 0},
                {"Partition 0 Data Size", 3 * kMainBlockBytes},
                {"Partition 1 Physical Start", 10 * kMainBlockBytes},
                {"Partition 1 Data Size", 4 * kMainBlockBytes},
                {"Partition 2 Data Size", 2 * kMainBlockBytes},
                {"Partition 3 Physical Start", 30 * kMainBlockBytes},
                {"Partition 3 Data Size", 3 * kMainBlockBytes}},
               13,
               {{}, {}, {1}, {5, 11, 31}, {12, 900}},
               0,
               nullptr,
               false,
               MtkPlace}),
    [](const ::testing::TestParamInfo<E2eRow>& i) { return std::string(i.param.name); });

// The list pages on flash carry the known CRC values.
TEST(PalmOneJob, ListPagesCarryTheKnownCrcs) {
    OpsRig rig{kBatchFpga};
    rig.host().SetSetting("Bad block handling type", 0x27);
    rig.MarkBad(1, {5, 700});
    rig.SetImage(MakeImage(2));
    rig.Start();
    ASSERT_EQ(rig.Erase(), 0);
    ASSERT_EQ(rig.Program(), 0);
    const std::pair<int, uint32_t> want[] = {{1, 0xAB0FB2EFu}, {2, 0xC56225A0u}, {4, 0xC56225A0u}};
    for (const auto& [s, crc] : want) {
        const SimNand::PageData page = rig.nand(s).Page(0, 15);
        EXPECT_EQ(LoadLE32(page.data() + kMainBytes + 1), crc) << s;
        EXPECT_EQ(LoadLE32(page.data() + 4), s == 1 ? 2u : 0u) << s;
    }
}

}  // namespace
