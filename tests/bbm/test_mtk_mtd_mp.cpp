// MTK_MTD_MP: the image's partitions packed one after the other and placed at physical
// starts given in bytes, every socket skipping all its bad blocks from block 0, against a
// translation written here from the layout's definition; padding blocks deselected.
#include <cstdio>

#include "SkipSchemeUtil.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kMtk = 0xd5;
constexpr const char* kMtkFile = "BBMgr_MTK_MTD_MP";
constexpr uint32_t kMainBlockBytes = kMainBytes * kPagesPerBlock;  // 131072

std::set<uint32_t> Range(uint32_t first, uint32_t n) {
    std::set<uint32_t> s;
    for (uint32_t i = 0; i < n; ++i) s.insert(first + i);
    return s;
}

struct MtkPartition {
    int64_t phyStart;  // bytes; -1 = absent
    int64_t dataSize;  // bytes; -1 = absent
};

// The reference: image blocks of partition n follow those of n - 1; a used partition's
// block i goes to its physical start block + i, skipping all bad blocks from block 0.
struct MtkLayout {
    std::vector<MtkPartition> parts;

    // Physical block before skipping, or -1 when no used partition holds L.
    int64_t Unskipped(uint32_t L) const {
        uint64_t dataStart = 0;
        for (const MtkPartition& p : parts) {
            const uint64_t blocks = p.dataSize < 0 ? 0 : uint64_t(p.dataSize) / kMainBlockBytes;
            if (p.phyStart >= 0 && L >= dataStart && L < dataStart + blocks)
                return int64_t(uint64_t(p.phyStart) / kMainBlockBytes + (L - dataStart));
            dataStart += blocks;
        }
        return -1;
    }
};

class Mtk : public SkipSchemeTest {
protected:
    BadBlockMgr* Build(const MtkLayout& l, uint32_t imgBlocks) {
        for (size_t n = 0; n < l.parts.size(); ++n) {
            char name[48];
            std::snprintf(name, sizeof name, "Partition %d Physical Start", int(n));
            if (l.parts[n].phyStart >= 0) host.SetSetting(name, uint32_t(l.parts[n].phyStart));
            std::snprintf(name, sizeof name, "Partition %d Data Size", int(n));
            if (l.parts[n].dataSize >= 0) host.SetSetting(name, uint32_t(l.parts[n].dataSize));
        }
        return BuildReady(kMtk, Params(imgBlocks));
    }
};

TEST_F(Mtk, TheWorkedExample) {
    const MtkLayout l{{{0, 262144}, {1048576, 131072}}};
    BadBlockMgr* s = Build(l, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(s->NumBlocksProgGet(), 4u);
    EXPECT_EQ(s->NumBlocksReadGet(), 4u);
    for (uint32_t b = 0; b < 3; ++b) EXPECT_TRUE(host.Selected(1, b)) << b;
    EXPECT_FALSE(host.Selected(1, 3));
    EXPECT_TRUE(host.Selected(0, 3));
    Report(s, {{}, {1}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const uint32_t want[2][3] = {{0, 1, 8}, {0, 2, 9}};
    for (uint32_t L = 0; L < 3; ++L) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(L, phys);
        EXPECT_EQ(phys[0], want[0][L]) << L;
        EXPECT_EQ(phys[1], want[1][L]) << L;
    }
    EXPECT_TRUE(host.Errors().empty());
    SimProgrammer::ClearConsole();
    uint32_t phys[4] = {};
    s->BlockNumTranslate(3, phys);
    for (uint32_t p : phys) EXPECT_EQ(p, 3u);
    const std::vector<std::string> err = {"40 "};
    EXPECT_EQ(ErrorTexts(), err);
    EXPECT_EQ(host.Errors()[0].file, kMtkFile);
    EXPECT_NE(Console().find("blk = #3, doesn't belongs to any partition!\n"), std::string::npos) << Console();
}

TEST_F(Mtk, EventLogAndSettingNames) {
    const MtkLayout l{{{0, 262144}, {-1, 3 * 131072}, {20 * 131072 + 5, 131072 + 131071}}};
    BadBlockMgr* s = Build(l, 8);
    ASSERT_NE(s, nullptr);
    std::vector<std::string> log = host.EventLog();
    ASSERT_GE(log.size(), 4u);
    log.erase(log.begin(), log.end() - 4);
    const std::vector<std::string> want = {
        "Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#2\n",
        // Partition 1 is unused, but its three blocks still come before partition 2's.
        "Partition #2: PhyStartBlock#20, DataStartBlock#5, DataBlocks#1\n",
        "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
        "Please note FW >= 5.35.00 required!!!!\n"};
    EXPECT_EQ(log, want);
    // Every partition's two settings are asked for, partition 0 first.
    std::vector<std::string> names;
    for (const std::string& q : host.QueriedSettings())
        if (q.rfind("Partition ", 0) == 0) names.push_back(q);
    ASSERT_EQ(names.size(), 64u);
    EXPECT_EQ(names[0], "Partition 0 Physical Start");
    EXPECT_EQ(names[1], "Partition 0 Data Size");
    EXPECT_EQ(names[63], "Partition 31 Data Size");
    // Blocks 2 to 4 and 6, 7 are in no used partition.
    for (uint32_t b = 0; b < 8; ++b) EXPECT_EQ(host.Selected(1, b), b < 2 || b == 5) << b;
    uint32_t phys[4] = {};
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[3], 20u);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(Mtk, UnselectedBlocksStayAsTheyAre) {
    host.SelectAll(1, false);
    host.SetUserSelection(1, 1, true);
    host.SetUserSelection(1, 3, true);
    BadBlockMgr* s = Build(MtkLayout{{{0, 262144}}}, 4);
    ASSERT_NE(s, nullptr);
    const bool want[4] = {false, true, false, false};
    for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(host.Selected(1, b), want[b]) << b;
}

TEST_F(Mtk, BadBlocksOfEarlierPartitionsMoveLaterOnes) {
    const MtkLayout l{{{0, 4 * 131072}, {10 * 131072, 5 * 131072}, {-1, 2 * 131072}, {30 * 131072, 6 * 131072},
                       {400 * 131072, 3 * 131072}}};
    BadBlockMgr* s = Build(l, 24);
    ASSERT_NE(s, nullptr);
    const std::vector<std::set<uint32_t>> bad = {{}, {1}, {3, 9, 10, 11, 31, 200}, {5, 402}};
    Report(s, bad);
    for (uint32_t L = 0; L < 24; ++L) {
        const int64_t u = l.Unskipped(L);
        EXPECT_EQ(host.Selected(1, L), u >= 0) << L;
        if (u < 0) continue;
        uint32_t phys[4] = {};
        s->BlockNumTranslate(L, phys);
        for (int k = 0; k < 4; ++k) {
            const std::multiset<uint32_t> list(bad[k].begin(), bad[k].end());
            ASSERT_EQ(phys[k], SkipReference(uint32_t(u), 0, list)) << L << " socket " << k;
        }
    }
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(Mtk, PastTheDeviceEnd) {
    const MtkLayout l{{{1022 * 131072, 2 * 131072}}};
    BadBlockMgr* s = Build(l, 2);
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {500}, {600}});
    SimProgrammer::ClearConsole();
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1, phys);
    const uint32_t want[4] = {1023, 1023, 1024, 1024};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], want[k]) << k;
    // The base's skip reports each active socket past the end; the first such socket is
    // named on the console and reported once more.
    size_t base = 0;
    size_t own = 0;
    for (const auto& e : host.Errors()) {
        EXPECT_EQ(e.code, ERR_OUT_OF_BLOCKS);
        EXPECT_FALSE(e.hasText);
        base += e.file == "BadBlockMgr" ? 1 : 0;
        own += e.file == kMtkFile ? 1 : 0;
    }
    EXPECT_EQ(base, 2u);
    EXPECT_EQ(own, 1u);
    EXPECT_NE(Console().find("blk = #1, dut = #2, translated_block_nums#1024 OVER RANGE as >= #1024 blcks\n"),
              std::string::npos)
        << Console();
    EXPECT_EQ(Console().find("dut = #3"), std::string::npos) << Console();
}

TEST_F(Mtk, ImageAndDeviceLimitTheBlocks) {
    EXPECT_EQ(Build(MtkLayout{}, 2000)->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(Build(MtkLayout{}, 2000)->NumBlocksReadGet(), 1024u);
    // Without partitions nothing of the image is written.
    BadBlockMgr* s = Build(MtkLayout{}, 10);
    for (uint32_t b = 0; b < 10; ++b) EXPECT_FALSE(host.Selected(1, b)) << b;
    // Only the base limits bad blocks.
    Report(s, {Range(100, 20), Range(100, 21)});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
}

TEST_F(Mtk, ConsoleLines) {
    SimProgrammer::ClearConsole();
    ASSERT_NE(Build(MtkLayout{}, 4), nullptr);
    EXPECT_NE(Console().find("BBMgr_MTK_MTD_MP: ctor\n"), std::string::npos) << Console();
    EXPECT_NE(Console().find("BBMgr_MTK_MTD_MP::Initialize()\n"), std::string::npos) << Console();
    DestroyAll();
    EXPECT_NE(Console().find("BBMgr_MTK_MTD_MP: dtor\n"), std::string::npos) << Console();
    EXPECT_TRUE(host.LiveBuffers().empty());
}

}  // namespace
