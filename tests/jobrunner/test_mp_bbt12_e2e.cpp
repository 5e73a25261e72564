// "MP BBT with 12BitECC" (0x12e) on a simulated 2048 + 128 device of 1024 blocks: the skip
// area with its block pairs, partition 4 with replacement blocks from the top 51 good
// blocks, the replacement-table pages of logical blocks 1 and 2 built here byte by byte
// with the 12-bit code per 538-byte sector; the page check's marks; the refusals,
// including the FMND1G08U3B's geometry.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TableJobUtil.h"
#include "codecs/SkipTableBch.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::ImagePage;
using tablejob::ExpectClean;
using tablejob::HasLine;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kPageBytes = 2176;
constexpr uint32_t kReserve = 51;  // 1024 x 5 / 100

Geometry Mp128() {
    Geometry g;
    g.spareBytes = 128;
    return g;
}

struct Part {
    uint32_t start, end, length;  // End exclusive
};
const Part kP3 = {3, 20, 15};
const Part kP4 = {100, 200, 90};

std::map<std::string, uint32_t> MpSettings(uint32_t total = 6) {
    std::map<std::string, uint32_t> s;
    s["MP BBT Totoal Partition:"] = total;
    const Part parts[4] = {{0, 3, 3}, kP3, kP4, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}};
    for (uint32_t n = 2; n <= 5; ++n) {
        const std::string p = "MP BBT Partition " + std::to_string(n) + " ";
        s[p + "Attribute"] = 0;
        s[p + "Start"] = parts[n - 2].start;
        s[p + "End"] = parts[n - 2].end;
        s[p + "Length"] = parts[n - 2].length;
    }
    return s;
}

// The reserve: the 51 highest good blocks, highest first.
std::vector<uint32_t> Reserve(const std::set<uint32_t>& bad) {
    std::vector<uint32_t> r;
    for (uint32_t k = 0; k < kReserve; ++k) r.push_back(testsupport::KthUnlisted(0, 1024, bad, k, true));
    return r;
}

// Physical block of logical k by the rules: skip from 0 with the pairs below partition 3's
// End, replacement in partition 4.
uint32_t Where(const std::set<uint32_t>& bad, uint32_t k) {
    if (k >= kP4.start) {
        if (bad.count(k) == 0) return k;
        uint32_t n = 0;
        for (uint32_t b : bad)
            if (b >= kP4.start && b < k) ++n;
        return Reserve(bad)[n];
    }
    uint32_t phys = 0;
    for (uint32_t L = 0;; ++L) {
        while (bad.count(phys)) ++phys;
        if ((L == 7 || L == 9 || L == 11 || L == 13) && bad.count(phys + 1)) {
            phys += 2;
            while (bad.count(phys) || bad.count(phys + 1)) ++phys;
        }
        if (L == k) return phys;
        ++phys;
    }
}

Page TablePage(const std::set<uint32_t>& bad) {
    Page main(2048, 0xFF);
    const std::vector<uint32_t> rp = Reserve(bad);
    size_t e = 0;
    auto put = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        for (uint32_t v : {a, b, c, d}) main[e++] = uint8_t(v), main[e++] = uint8_t(v >> 8);
    };
    size_t given = 0;
    for (uint32_t b : bad)
        if (b >= kP4.start && b < kP4.end) put(0, b, 0, rp[given++]);
    for (; given < rp.size(); ++given) put(0xEEEE, 0xFFFE, 0, rp[given]);
    Page p(kPageBytes, 0xFF);
    for (size_t k = 0; k < 4; ++k) std::copy(main.begin() + long(512 * k), main.begin() + long(512 * (k + 1)), p.begin() + long(538 * k));
    p[512] = p[513] = 0xBB;
    for (size_t k = 0; k < 4; ++k) BCH12_Encode(p.data() + 538 * k, p.data() + 538 * k + 518);
    return p;
}

// Pattern pages with the mark byte 512 of pages 0 and 1 left 0xFF.
std::vector<uint8_t> MpImage(const Geometry& g) {
    std::vector<uint8_t> img = PatternImage(g, 200, 41);
    for (size_t b = 0; b < 200; ++b)
        for (size_t p : {0, 1}) img[(b * 64 + p) * kPageBytes + 512] = 0xFF;
    return img;
}

// The target's marks: byte 512 of pages 0 and 1 of each bad block 0x00 (besides the
// factory marks in the spare area).
void MarkAt512(Bench& b, const JobSpec& spec) {
    for (int s = 1; s <= 4; ++s)
        for (uint32_t blk : spec.BadOf(s))
            for (uint32_t p : {0u, 1u}) b.nand(s).SetByte(blk, p, 512, 0x00);
}

JobSpec MpJob() {
    JobSpec spec;
    spec.geometry = Mp128();
    spec.scheme = 0x12e;
    spec.settings = MpSettings();
    spec.settings["bad block detection"] = 2;
    spec.image = MpImage(spec.geometry);
    spec.windowBlocks = 50;
    spec.BadOf(1) = {150};
    spec.BadOf(2) = {8};
    spec.BadOf(4) = {5, 160, 170};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    return spec;
}

TEST(MpBbt12Job, SkipPairsReplacementAndTablePages) {
    JobSpec spec = MpJob();
    spec.prepare = [&](Bench& b) { MarkAt512(b, spec); };
    const JobResult r = RunJob(spec);
    const auto objections = runnertest::Objections(r, spec.path);
    EXPECT_TRUE(objections.empty()) << objections.front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty()) << ::testing::PrintToString(r.eventLog);
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        for (uint32_t blk : {1u, 2u}) {
            EXPECT_EQ(r.Socket(s).Page(blk, 0), TablePage(bad)) << blk;
            EXPECT_TRUE(r.Socket(s).Erased(blk, 1)) << blk;
        }
        for (uint32_t L = 0; L < 200; ++L) {
            const bool data = L == 0 || (L >= kP3.start && L < kP3.start + kP3.length) || (L >= kP4.start && L < kP4.start + kP4.length);
            if (!data) continue;
            for (uint32_t p : {0u, 3u}) ASSERT_EQ(r.Socket(s).Page(Where(bad, L), p), ImagePage(spec, L, p)) << "logical " << L;
        }
        // Partition spare blocks are out of the job (on socket 3 nothing shifts into them).
        EXPECT_TRUE(r.Socket(s).Erased(195, 0));
        if (s == 3) {
            for (uint32_t blk : {18u, 19u}) EXPECT_TRUE(r.Socket(s).Erased(blk, 0)) << blk;
        }
    }
    // By hand: socket 1's first entry replaces 150 by 1023; 51 entries, the last 0xEEEE.
    const Page t = r.Socket(1).Page(1, 0);
    EXPECT_EQ(Page(t.begin(), t.begin() + 8), (Page{0x00, 0x00, 0x96, 0x00, 0x00, 0x00, 0xFF, 0x03}));
    EXPECT_EQ(Page(t.begin() + 8, t.begin() + 16), (Page{0xEE, 0xEE, 0xFE, 0xFF, 0x00, 0x00, 0xFE, 0x03}));
    EXPECT_EQ(t[8 * 50 + 6], uint8_t(973));
    EXPECT_EQ(t[8 * 51], 0xFF);
    // Socket 2 with block 8 bad: logical 7 on the good pair 9-10.
    EXPECT_EQ(Where(spec.BadOf(2), 7), 9u);
    EXPECT_EQ(r.Socket(2).Page(9, 0), ImagePage(spec, 7, 0));
}

// A programmed device: its table pages show 0xBB 0xBB and block 40 carries the mark at
// byte 512 without a factory mark: the page check finds it.
TEST(MpBbt12Job, PageCheckFindsTheMarks) {
    JobSpec spec = MpJob();
    spec.BadOf(1) = {};
    spec.BadOf(2) = {};
    spec.BadOf(4) = {};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    spec.settings["Check BB Marker In DataFile"] = 0;
    spec.prepare = [&](Bench& b) {
        for (int s = 1; s <= 4; ++s) {
            for (uint32_t blk : {1u, 2u}) {
                b.nand(s).SetByte(blk, 0, 512, 0xBB);
                b.nand(s).SetByte(blk, 0, 513, 0xBB);
            }
        }
        b.nand(3).SetByte(40, 1, 512, 0x00);
    };
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    bool found = false;
    for (const std::string& l : r.eventLog) found = found || l.find("Skt3 bad blocks= < 1> 40,") != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(r.eventLog);
}

struct MpRefusal {
    const char* name;
    bool thisDevice;
    std::map<std::string, uint32_t> change;
    std::string error;
};
void PrintTo(const MpRefusal& r, std::ostream* os) { *os << r.name; }

class MpBbt12Refusal : public ::testing::TestWithParam<MpRefusal> {};

TEST_P(MpBbt12Refusal, SetUpErrors) {
    JobSpec spec = MpJob();
    if (GetParam().thisDevice) {
        spec.geometry = Geometry{};
        spec.image = PatternImage(spec.geometry, 4, 1);
    }
    for (const auto& [k, v] : GetParam().change) spec.settings[k] = v;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MpBbt12Refusal,
    ::testing::Values(
        MpRefusal{"ThisDevice", true, {}, "553: Current only support 2048+128 8bit."},
        MpRefusal{"TotalBelowFive", false, {{"MP BBT Totoal Partition:", 4}}, "553: Unexpected setting for MP BBT Totoal Partition:"},
        MpRefusal{"TotalAboveDevice", false, {{"MP BBT Totoal Partition:", 1025}}, "553: Unexpected setting for MP BBT Totoal Partition:"},
        MpRefusal{"EndPastDevice", false, {{"MP BBT Partition 4 End", 1025}}, "553: Partition End Address exceeds device size."},
        MpRefusal{"StartAboveEnd", false, {{"MP BBT Partition 4 Start", 300}}, "553: Partition Start Address is invalid value."},
        MpRefusal{"LengthPastEnd", false, {{"MP BBT Partition 3 Length", 18}}, "553: Partition Length is invalid value."}),
    [](const auto& info) { return std::string(info.param.name); });

// Partition 3's data may not reach its End: with 15 data blocks in 3 .. 19, three bad
// blocks there fail the socket.
TEST(MpBbt12Job, ShortPartitionThreeFailsTheSocket) {
    JobSpec spec = MpJob();
    spec.BadOf(1) = {};
    spec.BadOf(2) = {4, 6, 15};
    spec.BadOf(4) = {};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    spec.prepare = [&](Bench& b) { MarkAt512(b, spec); };
    const JobResult r = RunJob(spec);
    bool line = false;
    for (const std::string& l : r.eventLog) line = line || l.find("Not enough blocks in partition 2 on DUT2") != std::string::npos;
    EXPECT_TRUE(line) << ::testing::PrintToString(r.eventLog);
    EXPECT_TRUE(r.Failed(2));
    EXPECT_FALSE(r.Failed(1));
}

}  // namespace
