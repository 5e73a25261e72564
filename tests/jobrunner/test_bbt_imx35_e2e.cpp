// "Generic MPF NFC BBT ECC" (0xdc) end to end on a 64-block FMND1G08U3B: four sockets with
// different factory bad blocks (one bad at the last block, one at the one below), every
// table page byte for byte against the controller's layout with its Reed-Solomon check
// bytes, the empty pages against the worked example's bytes, and each table read as
// Linux nand_bbt reads it; the second power-up recognises every table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "RunnerRows.h"
#include "codecs/Rs9Nfc.h"
#include "support/BbtPages.h"
#include "support/PartitionSettings.h"

using namespace jobrun;

namespace {

constexpr uint32_t kBlocks = 64;

std::vector<uint8_t> EmptyTablePage(bool main) {
    // 512 bytes 0xFF, the pattern, version 1, two 0xFF and the check bytes of the empty
    // sector; sectors 1..3 erased (an erased sector is a code word).
    std::vector<uint8_t> p(2112, 0xFF);
    const uint8_t mainHead[16] = {'B', 'b', 't', '0', 1, 0xFF, 0xFF, 200, 124, 161, 172, 245, 217, 98, 183, 235};
    const uint8_t mirrorHead[16] = {'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 200, 43, 139, 198, 48, 154, 235, 155, 53};
    std::copy(main ? mainHead : mirrorHead, (main ? mainHead : mirrorHead) + 16, p.begin() + 512);
    return p;
}

TEST(Imx35BbtJob, FourSocketsCarryTheControllersTables) {
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0xdc;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {60, 63, 2}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, kBlocks, 3);
    spec.windowBlocks = 16;
    spec.BadOf(1) = {63};
    spec.BadOf(2) = {62, 7};
    spec.BadOf(3) = {2};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);

    // Host socket 4 has no bad blocks: the worked example's pages.
    EXPECT_EQ(r.Socket(4).Page(63, 0), EmptyTablePage(true));
    EXPECT_EQ(r.Socket(4).Page(62, 0), EmptyTablePage(false));
    EXPECT_EQ(bbttest::GappedTablePage(2112, {}, true, &RS9_NFC, 4), EmptyTablePage(true));

    const std::map<int, std::pair<uint32_t, uint32_t>> tables = {{1, {62, 61}}, {2, {63, 61}}, {3, {63, 62}}, {4, {63, 62}}};
    for (const auto& [s, at] : tables) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(at.first, 0), bbttest::GappedTablePage(2112, spec.BadOf(s), true, &RS9_NFC, 4));
        EXPECT_EQ(r.Socket(s).Page(at.second, 0), bbttest::GappedTablePage(2112, spec.BadOf(s), false, &RS9_NFC, 4));
        const std::vector<uint8_t> page1(spec.image.begin() + long((size_t{63} * 64 + 1) * 2112),
                                         spec.image.begin() + long((size_t{63} * 64 + 2) * 2112));
        EXPECT_EQ(r.Socket(s).Page(at.first, 1), page1);
        for (const char* pattern : {"Bbt0", "1tbB"}) {
            const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, pattern);
            ASSERT_TRUE(t.found) << pattern;
            EXPECT_EQ(t.block, pattern[0] == 'B' ? at.first : at.second);
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.factoryBad, spec.BadOf(s));
            EXPECT_TRUE(t.worn.empty());
        }
    }
    int found = 0;
    for (const std::string& l : r.eventLog) found += l.rfind("BB-Signature found in device: ", 0) == 0 ? 1 : 0;
    EXPECT_GE(found, 4);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

}  // namespace
