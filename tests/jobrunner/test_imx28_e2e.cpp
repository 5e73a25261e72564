// "Generic MPF NFC IMX28 BBT" (0x119) end to end on a 64-block FMND1G08U3B with four
// sockets and different factory bad blocks, boot-area ones included: the FCB copies in
// place, every socket's own DBBT header and table in each good block of the DBBT area, the
// chip-ID page in the firmware partition, all read back byte for byte against pages built
// here; the second power-up judges every socket by its DBBT.
#include <gtest/gtest.h>

#include "RunnerRows.h"
#include "support/Imx28Pages.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using imx28test::Page;

namespace {

constexpr uint32_t kBlocks = 64;
constexpr uint32_t kImageBlocks = 48;
constexpr uint32_t kPages = 64;
constexpr size_t kPageBytes = 2112;
constexpr uint32_t kChipIdBlock = 20;

Page ImagePage(const std::vector<uint8_t>& image, uint32_t block, uint32_t page) {
    const size_t at = (size_t{block} * kPages + page) * kPageBytes;
    return {image.begin() + long(at), image.begin() + long(at + kPageBytes)};
}

void PutPage(std::vector<uint8_t>& image, uint32_t block, uint32_t page, const Page& p) {
    std::copy(p.begin(), p.end(), image.begin() + long((size_t{block} * kPages + page) * kPageBytes));
}

std::vector<uint8_t> ChipId() {
    std::vector<uint8_t> id(32);
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(0xC0 + i);
    return id;
}

JobSpec Imx28Job() {
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0x119;
    spec.settings = testsupport::PartitionSettings({{0, 3, 4}, {4, 7, 4}, {8, 63, kImageBlocks - 8}});
    spec.settings["iMX DBBT Create?"] = 1;
    spec.settings["iMX FW Starting Block #"] = 8;
    spec.settings["iMX FCB Copies"] = 4;
    spec.settings["ChipID-Programming"] = 1;
    spec.settings["ChipID-Sector"] = kChipIdBlock;
    spec.settings["bad block detection"] = 2;
    spec.data["SIGNATURE"] = ChipId();
    spec.image = PatternImage(spec.geometry, kImageBlocks, 11);
    for (uint32_t b = 0; b < 4; ++b) {
        Page fcb = ImagePage(spec.image, b, 0);
        imx28test::MakeFcb(fcb);
        PutPage(spec.image, b, 0, fcb);
    }
    Page dbbt = ImagePage(spec.image, 4, 0);
    imx28test::MakeImageDbbt(dbbt);
    PutPage(spec.image, 4, 0, dbbt);
    spec.windowBlocks = 16;
    spec.BadOf(1) = {2, 6};  // an FCB copy, a DBBT copy
    spec.BadOf(2) = {4, 20};     // the first DBBT copy, the chip-ID block's own address
    spec.BadOf(3) = {13};      // a firmware block
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::PowerDown});
    return spec;
}

TEST(Imx28Job, FcbCopiesDbbtPagesAndChipIdOnFourSockets) {
    const JobSpec spec = Imx28Job();
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 0), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);

    const Page imageDbbt = ImagePage(spec.image, 4, 0);
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const std::set<uint32_t>& bad = spec.BadOf(h);
        const Page header = imx28test::Header(imageDbbt, static_cast<uint32_t>(bad.size()));
        const Page table = imx28test::Table(bad);
        for (uint32_t b = 0; b < 8; ++b) {
            if (bad.count(b) != 0) continue;
            for (uint32_t p = 0; p < kPages; ++p) {
                Page want = ImagePage(spec.image, b, p);
                if (b >= 4 && p == 0) want = header;
                if (b >= 4 && p == 4) want = table;
                ASSERT_EQ(r.Socket(h).Page(b, p), want) << "block " << b << " page " << p;
            }
        }
        for (uint32_t b : bad) {
            if (b >= 8) continue;
            EXPECT_NE(r.Socket(h).Page(b, 0), ImagePage(spec.image, b, 0)) << "bad block " << b << " written";
        }
        for (uint32_t logical = 8; logical < kImageBlocks; ++logical) {
            const uint32_t phys = testsupport::KthUnlisted(8, 56, bad, logical - 8, false);
            for (uint32_t p = 0; p < kPages; ++p) {
                Page want = ImagePage(spec.image, logical, p);
                if (logical == kChipIdBlock && p == 0) want = imx28test::ChipIdPage(want, ChipId());
                ASSERT_EQ(r.Socket(h).Page(phys, p), want) << "logical " << logical << " page " << p;
            }
        }
    }
    // The second power-up found every socket's header and table.
    int tables = 0;
    for (const std::string& l : r.eventLog) tables += l.rfind("DBBT-Table found in Dut: ", 0) == 0 ? 1 : 0;
    EXPECT_GE(tables, 4);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// A set reprogrammed except one socket, whose DBBT area was erased: that socket fails
// as mixed, the others go on with their DBBTs.
TEST(Imx28Job, AFreshSocketInAReprogrammedSetFails) {
    JobSpec spec = Imx28Job();
    spec.afterOp = [](Bench& bench, Op op, int) {
        if (op != Op::PowerDown) return;
        const std::vector<uint8_t> erased(kPageBytes, 0xFF);
        for (uint32_t b = 4; b < 8; ++b)
            for (uint32_t p = 0; p < kPages; ++p) bench.nand(3).SetPage(b, p, erased);
    };
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, 0x2);  // host socket 3 is socket index 1
    EXPECT_EQ(r.fails[0].address, 0x4242u);
    EXPECT_TRUE(r.Failed(3));
    const auto mixed = std::find(r.eventLog.begin(), r.eventLog.end(),
                                 "Fresh and Reprogram devices are mixed  skt:3 badDUT:2 2");
    EXPECT_NE(mixed, r.eventLog.end());
}

// A 16-bit device whose host keeps the bytes as they come (option 8 at 0): every DBBT
// page goes swapped in 16-bit units, image pages as they are, on every data path.
class Imx28Swapped : public ::testing::TestWithParam<Path> {};

TEST_P(Imx28Swapped, DbbtPagesAreSwappedOnA16BitDevice) {
    JobSpec spec;
    spec.path = GetParam();
    spec.geometry = Geometry::Large2048x16();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0x119;
    spec.settings = testsupport::PartitionSettings({{0, 3, 4}, {4, 7, 4}, {8, 63, 8}});
    spec.settings["iMX DBBT Create?"] = 1;
    spec.settings["bad block detection"] = 2;
    spec.prepare = [](Bench& bench) { bench.host().SetOption(8, 0); };
    spec.image = PatternImage(spec.geometry, 16, 13);
    Page dbbt = ImagePage(spec.image, 4, 0);
    imx28test::MakeImageDbbt(dbbt);
    PutPage(spec.image, 4, 0, dbbt);
    spec.BadOf(1) = {6};
    spec.BadOf(2) = {11};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const std::set<uint32_t>& bad = spec.BadOf(h);
        const Page header = imx28test::Swap16(imx28test::Header(dbbt, static_cast<uint32_t>(bad.size())));
        const Page table = imx28test::Swap16(imx28test::Table(bad, 1024));
        for (uint32_t b = 4; b < 8; ++b) {
            if (bad.count(b) != 0) continue;
            EXPECT_EQ(r.Socket(h).Page(b, 0), header) << b;
            EXPECT_EQ(r.Socket(h).Page(b, 4), table) << b;
            EXPECT_EQ(r.Socket(h).Page(b, 1), ImagePage(spec.image, b, 1)) << b;
        }
        const uint32_t phys = testsupport::KthUnlisted(8, 56, bad, 3, false);
        EXPECT_EQ(r.Socket(h).Page(phys, 0), ImagePage(spec.image, 11, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Imx28Swapped, ::testing::Values(Path::Word, Path::Batch, Path::Streaming),
                         [](const ::testing::TestParamInfo<Path>& i) { return std::string(PathName(i.param)); });

}  // namespace
