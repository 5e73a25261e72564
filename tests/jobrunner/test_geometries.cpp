// Jobs on simulated devices of other geometries, through the job runner: the engine runs
// on each through its own code, built from the records of that geometry. Power-up (ID
// check and bad-block scan), erase, blank check, program, verify, read and power-down with
// the skip, None and None_IgnoreBB schemes on every data path; every page of every socket
// is compared with the layout derived here from the image and the factory bad blocks.
//
// Layouts (three image blocks, factory bad blocks on the skip and None_IgnoreBB rows):
//  - Skip: image block n on the socket's n-th good block; bad blocks keep their marks.
//  - None: image block n on block n (these rows have no bad blocks).
//  - None_IgnoreBB: image block n on block n, except on a bad block, which keeps its marks
//    and gets nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "engine/StdNand.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimGeometry.h"

using namespace jobrun;
using namespace runnertest;

namespace {

using sim::SimGeometry;

constexpr uint32_t kImageBlocks = 3;
constexpr uint32_t kNone = 0x0;
constexpr uint32_t kSkip = 0x1;
constexpr uint32_t kIgnoreBB = 0x111;
// An older batch build (revision 3): page buffers of 4096 bytes.
constexpr FpgaBuild kOldBatch{0xF110, 3};

struct GeometryRow {
    const char* name;
    SimGeometry geometry;
    Path path;
    std::optional<FpgaBuild> fpga;
    uint32_t scheme;
    // The mark bytes of a factory bad block in pages 0 and 1 (page byte offsets), by hand.
    uint32_t markFrom;
    uint32_t markTo;
};

void PrintTo(const GeometryRow& r, std::ostream* os) { *os << r.name; }
std::string RowNameOf(const ::testing::TestParamInfo<GeometryRow>& info) { return info.param.name; }

// Factory bad blocks by host socket (skip and None_IgnoreBB rows): block 1 on host socket
// 4, blocks 2 and 3 on host socket 3, none on host socket 2, the last block on host socket
// 1 (the skip scheme wants block 0 good).
std::array<std::set<uint32_t>, 4> BadBlocks(const GeometryRow& r) {
    if (r.scheme == kNone) return {};
    return {{{r.geometry.blocks - 1}, {}, {2, 3}, {1}}};
}

// Image pages of main then spare bytes, every byte from its position; the mark position
// of every page (spare byte 0, byte 5 on 8-bit small pages, both bytes of spare word 0 on
// 16-bit devices) erased, and page 4 of each block wholly erased.
std::vector<uint8_t> MakeImage(const SimGeometry& g) {
    std::vector<uint8_t> img(size_t{kImageBlocks} * g.BlockBytes());
    uint32_t x = 0x9E3779B9u ^ g.PageBytes();
    for (uint8_t& b : img) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 3);
    }
    const uint32_t markOffset = g.busWidth == 8 && g.mainBytes == 512 ? 5 : 0;
    const uint32_t markBytes = g.busWidth == 16 ? 2 : 1;
    for (uint32_t b = 0; b < kImageBlocks; ++b) {
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            uint8_t* page = img.data() + (size_t{b} * g.pagesPerBlock + p) * g.PageBytes();
            std::memset(page + g.mainBytes + markOffset, 0xFF, markBytes);
            if (p == 4) std::memset(page, 0xFF, g.PageBytes());
        }
    }
    return img;
}

// The image block a socket's block holds after the job, or none.
std::optional<uint32_t> ImageBlockOn(const GeometryRow& r, const std::set<uint32_t>& bad, uint32_t block) {
    if (bad.count(block) != 0) return std::nullopt;
    uint32_t n = block;
    if (r.scheme == kSkip)
        for (uint32_t b : bad)
            if (b < block) --n;
    if (n < kImageBlocks) return n;
    return std::nullopt;
}

// The socket's block that holds image block n (the device's block count: none).
uint32_t BlockOfImageBlock(const GeometryRow& r, const std::set<uint32_t>& bad, uint32_t n) {
    for (uint32_t b = 0; b < r.geometry.blocks; ++b)
        if (ImageBlockOn(r, bad, b) == n) return b;
    return r.geometry.blocks;
}

// What a socket holds after the job, derived from the image and its bad blocks alone:
// the blocks that can hold anything are the image blocks, the bad blocks before them and
// the bad blocks; every other page of the device must be erased.
DeviceContents ExpectedContents(const GeometryRow& r, const std::vector<uint8_t>& img, const std::set<uint32_t>& bad) {
    const SimGeometry& g = r.geometry;
    std::set<uint32_t> blocks = bad;
    for (uint32_t b = 0; b < kImageBlocks + 4; ++b) blocks.insert(b);
    DeviceContents c;
    c.geometry = g;
    for (uint32_t b : blocks)
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            std::vector<uint8_t> d(g.PageBytes(), 0xFF);
            if (bad.count(b) != 0) {
                if (p < 2)
                    for (uint32_t i = r.markFrom; i < r.markTo; ++i) d[i] = 0x00;
            } else if (const auto n = ImageBlockOn(r, bad, b)) {
                const uint8_t* src = img.data() + (size_t{*n} * g.pagesPerBlock + p) * g.PageBytes();
                std::memcpy(d.data(), src, g.PageBytes());
            }
            if (std::all_of(d.begin(), d.end(), [](uint8_t v) { return v == 0xFF; })) continue;
            c.pages.emplace(b * g.pagesPerBlock + p, std::move(d));
        }
    return c;
}

// The image as a read of that socket returns it: image blocks the socket holds nowhere
// keep the window's bytes.
std::vector<uint8_t> ReadBack(const GeometryRow& r, const std::vector<uint8_t>& img, const std::set<uint32_t>& bad) {
    std::vector<uint8_t> out = img;
    const uint32_t blockBytes = r.geometry.BlockBytes();
    for (uint32_t n = 0; n < kImageBlocks; ++n) {
        bool held = false;
        for (uint32_t b = 0; b < kImageBlocks + 4 && !held; ++b) held = ImageBlockOn(r, bad, b) == n;
        if (!held) std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(n * blockBytes), blockBytes, kReadFill);
    }
    return out;
}

// The job every row runs: erase and the other operations cover the image blocks, a few
// more and the last block.
JobSpec GeometryJob(const GeometryRow& r) {
    JobSpec spec;
    spec.name = r.name;
    spec.geometry = r.geometry;
    spec.path = r.path;
    spec.fpga = r.fpga;
    spec.scheme = r.scheme;
    spec.image = MakeImage(r.geometry);
    spec.bad = BadBlocks(r);
    spec.selectBlocks = kImageBlocks + 4;
    const uint32_t last = r.geometry.blocks - 1;
    spec.prepare = [last](Bench& b) {
        for (int kind : {0, 1}) b.host().SetUserSelection(kind, last, true);
    };
    // A socket whose image is shifted by bad blocks and one without any.
    spec.readSockets = {3, 2};
    return spec;
}

void ExpectCleanJob(const GeometryRow& r, const JobResult& res) {
    EXPECT_EQ(Objections(res, r.path), std::vector<std::string>{});
    EXPECT_EQ(res.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(res.liveBuffers, 0u);
    EXPECT_EQ(res.arenaBlocksLive, 0);
}

class GeometryJobs : public ::testing::TestWithParam<GeometryRow> {};

TEST_P(GeometryJobs, EveryPageOfEverySocketHoldsTheDerivedLayout) {
    const GeometryRow& r = GetParam();
    const SimGeometry& g = r.geometry;
    JobSpec spec = GeometryJob(r);
    // The power-up scan's table, for the blocks that are bad somewhere and their
    // neighbours at both ends of the device.
    const std::vector<uint32_t> scanned = {0, 1, 2, 3, g.blocks - 2, g.blocks - 1};
    std::vector<int> table;
    spec.afterOp = [&](Bench& b, Op op, int) {
        if (op != Op::PowerUp || b.engine == nullptr) return;
        for (uint32_t blk : scanned) table.push_back(b.engine->PrimaryTable()[blk]);
    };
    const JobResult res = RunJob(spec);
    ExpectCleanJob(r, res);

    // The scan found exactly the factory bad blocks (bit i: module socket i, host socket 4 - i).
    ASSERT_EQ(table.size(), scanned.size());
    for (size_t k = 0; k < scanned.size(); ++k) {
        int want = 0;
        for (int s = 1; s <= 4; ++s)
            if (spec.BadOf(s).count(scanned[k]) != 0) want |= Bench::MaskOf(s);
        EXPECT_EQ(table[k], want) << "block " << scanned[k];
    }
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read}) EXPECT_EQ(res.Rc(op), 0) << OpName(op);
    EXPECT_TRUE(res.fails.empty()) << res.fails.size() << " failure reports";
    // On the streaming path the pages came through the loader: two passes over the image.
    if (r.path == Path::Streaming) {
        EXPECT_EQ(res.streamBytes, 2 * spec.image.size());
    }

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(FirstDifference(res.Socket(s), ExpectedContents(r, spec.image, spec.BadOf(s))), "");
    }
    for (int s : spec.readSockets)
        EXPECT_TRUE(res.ReadOf(s) == ReadBack(r, spec.image, spec.BadOf(s))) << "read of host socket " << s;
}

// A bit that reads back wrong is found by verify on that socket alone; the report names
// the image block and the page.
TEST_P(GeometryJobs, VerifyFindsAFlippedBitOnOneSocket) {
    const GeometryRow& r = GetParam();
    JobSpec spec = GeometryJob(r);
    // Image block 2 on a socket that holds it: host socket 3 (block 4 there when the
    // skip scheme passes its bad blocks 2 and 3), host socket 2 for None_IgnoreBB.
    const int socket = r.scheme == kIgnoreBB ? 2 : 3;
    const uint32_t block = BlockOfImageBlock(r, spec.BadOf(socket), 2);
    EXPECT_EQ(block, r.scheme == kSkip ? 4u : 2u);
    spec.faults = {Fault::ReadFlip(socket, block, 5, 7, 0x10)};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.failReportAnswer = 0;
    const JobResult res = RunJob(spec);
    ExpectCleanJob(r, res);
    EXPECT_EQ(res.Rc(Op::Program), 0);
    EXPECT_EQ(res.Rc(Op::Verify), 11);
    ASSERT_EQ(res.fails.size(), 1u);
    EXPECT_EQ(res.fails[0].op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(res.fails[0].mask, Bench::MaskOf(socket));
    EXPECT_EQ(res.fails[0].address, (2u << 12) | 5);
}

// Spare bytes written before the job: a mark at the part's position in pages 0 and 1 of
// block 1 on host socket 2 (which has no factory bad block) is found by the power-up scan
// like a factory mark, and the skip scheme passes that block there.
TEST(GeometrySpares, MarkWrittenBeforeTheJobIsPassedLikeAFactoryMark) {
    const GeometryRow r{"Large4096x128_Batch_Skip", SimGeometry::Large4096x128(), Path::Batch, {}, kSkip, 4096, 4097};
    JobSpec spec = GeometryJob(r);
    ASSERT_TRUE(spec.BadOf(2).empty());
    for (uint32_t page : {0u, 1u}) spec.spares.push_back({2, 1, page, 0, {0x00}});
    const JobResult res = RunJob(spec);
    ExpectCleanJob(r, res);
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read}) EXPECT_EQ(res.Rc(op), 0) << OpName(op);
    EXPECT_TRUE(res.fails.empty());
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        std::set<uint32_t> bad = spec.BadOf(s);
        if (s == 2) bad = {1};
        EXPECT_EQ(FirstDifference(res.Socket(s), ExpectedContents(r, spec.image, bad)), "");
    }
    EXPECT_TRUE(res.ReadOf(2) == spec.image);
}

const SimGeometry kSmall16 = SimGeometry::Small512x16();
const SimGeometry kSmall8 = SimGeometry::Small512x8();
const SimGeometry kWide2048 = SimGeometry::Large2048x16();
const SimGeometry kWide1024 = SimGeometry::Large1024x16();
const SimGeometry k4096 = SimGeometry::Large4096x128();
const SimGeometry k8192x256 = SimGeometry::Large8192x256();
// 8192 + 448 bytes with 64 pages a block: the large page at a quarter of the block.
const SimGeometry k8192 = [] {
    SimGeometry g = SimGeometry::Large8192x256();
    g.pagesPerBlock = 64;
    return g;
}();
const SimGeometry kMany = SimGeometry::Large2048x16384();
// A small device: 2048 pages take two row cycles (three address cycles in all).
const SimGeometry kTiny = [] {
    SimGeometry g = SimGeometry::Small512x8();
    g.blocks = 64;
    return g;
}();

const GeometryRow kRows[] = {
    {"Small512x16_Word_Skip", kSmall16, Path::Word, {}, kSkip, 512, 514},
    {"Small512x16_Batch_Skip", kSmall16, Path::Batch, {}, kSkip, 512, 514},
    {"Small512x16_Batch_None", kSmall16, Path::Batch, {}, kNone, 512, 514},
    {"Small512x16_Word_NoneIgnoreBB", kSmall16, Path::Word, {}, kIgnoreBB, 512, 514},
    {"Small512x8_Word_Skip", kSmall8, Path::Word, {}, kSkip, 517, 518},
    {"Small512x8_Batch_None", kSmall8, Path::Batch, {}, kNone, 517, 518},
    {"Small512x8x64_Word_Skip", kTiny, Path::Word, {}, kSkip, 517, 518},
    {"Small512x8x64_Batch_Skip", kTiny, Path::Batch, {}, kSkip, 517, 518},
    {"Large2048x16_Word_Skip", kWide2048, Path::Word, {}, kSkip, 2048, 2050},
    {"Large2048x16_Batch_Skip", kWide2048, Path::Batch, {}, kSkip, 2048, 2050},
    {"Large4096x128_Word_Skip", k4096, Path::Word, {}, kSkip, 4096, 4097},
    {"Large4096x128_Batch_Skip", k4096, Path::Batch, {}, kSkip, 4096, 4097},
    {"Large4096x128_Batch_None", k4096, Path::Batch, {}, kNone, 4096, 4097},
    {"Large4096x128_Batch_NoneIgnoreBB", k4096, Path::Batch, {}, kIgnoreBB, 4096, 4097},
    // 4320-byte pages pass the 4096-byte page buffers of an older batch build.
    {"Large4096x128_OldBatch_Skip", k4096, Path::Batch, kOldBatch, kSkip, 4096, 4097},
    {"Large2048x16_OldBatch_Skip", kWide2048, Path::Batch, kOldBatch, kSkip, 2048, 2050},
    // 8640-byte pages pass the batch engine's 8192-byte page buffer: word by word.
    {"Large8192x64_Batch_Skip", k8192, Path::Batch, {}, kSkip, 8192, 8193},
    {"Large8192x64_Word_None", k8192, Path::Word, {}, kNone, 8192, 8193},
    {"Large8192x64_Batch_NoneIgnoreBB", k8192, Path::Batch, {}, kIgnoreBB, 8192, 8193},
    {"Large8192x256_Batch_Skip", k8192x256, Path::Batch, {}, kSkip, 8192, 8193},
    {"Large2048x16384_Batch_Skip", kMany, Path::Batch, {}, kSkip, 2048, 2049},
    {"Small512x16_Stream_Skip", kSmall16, Path::Streaming, {}, kSkip, 512, 514},
    {"Large2048x16_Stream_Skip", kWide2048, Path::Streaming, {}, kSkip, 2048, 2050},
    {"Large4096x128_Stream_Skip", k4096, Path::Streaming, {}, kSkip, 4096, 4097},
    {"Large4096x128_Stream_NoneIgnoreBB", k4096, Path::Streaming, {}, kIgnoreBB, 4096, 4097},
    {"Large8192x64_Stream_None", k8192, Path::Streaming, {}, kNone, 8192, 8193},
    // 512 + 16 words: large-page commands, the 16-bit small-page mark table.
    {"Large1024x16_Word_Skip", kWide1024, Path::Word, {}, kSkip, 1024, 1026},
    {"Large1024x16_Batch_Skip", kWide1024, Path::Batch, {}, kSkip, 1024, 1026},
    {"Large1024x16_Batch_NoneIgnoreBB", kWide1024, Path::Batch, {}, kIgnoreBB, 1024, 1026},
    {"Large1024x16_OldBatch_Skip", kWide1024, Path::Batch, kOldBatch, kSkip, 1024, 1026},
    {"Large1024x16_Stream_Skip", kWide1024, Path::Streaming, {}, kSkip, 1024, 1026},
};

INSTANTIATE_TEST_SUITE_P(Geometries, GeometryJobs, ::testing::ValuesIn(kRows), RowNameOf);

// The OTP record of a geometry: one OTP sector, a whole OTP page (page 1 of block 0) in bus
// words, programmed, verified and read back on every socket. The OTP sector lies past the
// array's sectors, where the runner's image windows do not reach: the host's calls for it
// are made here on the runner's bench.
class GeometryOtp : public ::testing::TestWithParam<GeometryRow> {};

TEST_P(GeometryOtp, OtpPageTakesTheSectorsWords) {
    const GeometryRow& r = GetParam();
    const SimGeometry& g = r.geometry;
    Bench bench(r.path, g);
    ASSERT_NE(bench.deviceFile(), nullptr);
    const uint32_t otpSector = bench.deviceFile()->AddOtpSector(0, 1, 0, g.PageWords());
    EXPECT_EQ(otpSector, g.blocks);
    bench.host().SetSetting("Bad block handling type", r.scheme);
    bench.SelectFirstBlocks(kImageBlocks + 4);
    bench.host().SetUserSelection(1, otpSector, true);
    std::vector<uint8_t> otpImage(g.PageBytes());
    for (size_t i = 0; i < otpImage.size(); ++i) otpImage[i] = static_cast<uint8_t>(i * 11 + (i >> 8));
    auto otpWindow = [&](std::vector<uint8_t>& buf) {
        ImagePageInfo w{};
        w.beg_data_p = buf.data();
        w.end_data_p = buf.data() + buf.size() - 1;
        w.first_sector = otpSector;
        w.num_sectors = 1;
        return w;
    };
    ASSERT_TRUE(bench.Connect());
    bench.alg->PowerUp();
    bench.host().SetCurrentOp(3);
    ImagePageInfo w = otpWindow(otpImage);
    ASSERT_EQ(bench.paging()->Program(w), 0);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(bench.nand(s).OtpPageContent(0, 1) == otpImage) << "host socket " << s;
        EXPECT_EQ(bench.nand(s).OtpProgramCount(0, 1), 1u) << "host socket " << s;
        EXPECT_FALSE(bench.nand(s).IsWritten(0, 1)) << "host socket " << s;
    }
    bench.host().SetCurrentOp(10);
    w = otpWindow(otpImage);
    EXPECT_EQ(bench.paging()->Verify(w), 0);
    std::vector<uint8_t> out(otpImage.size(), kReadFill);
    ImagePageInfo rw = otpWindow(out);
    EXPECT_EQ(bench.ReadWindow(2, rw), 0);
    EXPECT_TRUE(out == otpImage);
    bench.alg->PowerDown();
    bench.Disconnect();
    EXPECT_TRUE(bench.host().LiveBuffers().empty());
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
    EXPECT_TRUE(bench.host().FailReports().empty());
    EXPECT_TRUE(bench.host().Errors().empty());
    JobResult seen;
    seen.notes = bench.Notes();
    EXPECT_EQ(Objections(seen, r.path), std::vector<std::string>{});
}

const GeometryRow kOtpRows[] = {
    {"Small512x16_Word", kSmall16, Path::Word, {}, kNone, 512, 514},
    {"Large2048x16_Batch", kWide2048, Path::Batch, {}, kNone, 2048, 2050},
    {"Large1024x16_Word", kWide1024, Path::Word, {}, kNone, 1024, 1026},
    {"Large4096x128_Batch", k4096, Path::Batch, {}, kNone, 4096, 4097},
};

INSTANTIATE_TEST_SUITE_P(Geometries, GeometryOtp, ::testing::ValuesIn(kOtpRows), RowNameOf);

}  // namespace
