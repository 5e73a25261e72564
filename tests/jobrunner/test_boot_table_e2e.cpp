// The block-map boot layout and the BTSS records end to end: four sockets with different
// factory bad blocks, each partition skipping its own bad blocks, and every page of every
// device compared with the placement and the generated pages derived here (boot page with
// a bit-serial SmartMedia reference; list and status records with a bit-serial CRC and a
// long-division BCH).
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/BootTablePages.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::PartitionRange;

namespace {

constexpr uint32_t kImageBlocks = 14;
constexpr int64_t kNowhere = -1;

void SetBad(JobSpec& spec) {
    spec.BadOf(1) = {3};
    spec.BadOf(2) = {5, 12};
    spec.BadOf(3) = {};
    spec.BadOf(4) = {8, 15, 16};
}

JobSpec Job(uint32_t scheme) {
    JobSpec spec;
    spec.name = "boot table 0x" + std::to_string(scheme);
    spec.scheme = scheme;
    spec.image = PatternImage(spec.geometry, kImageBlocks, 11);
    SetBad(spec);
    spec.selectBlocks = 20;
    spec.windowBlocks = 8;
    return spec;
}

// Physical block of logical block L on a socket: the (L - Start + 1)-th good block from
// the Start of the partition whose range holds L.
int64_t Walk(const std::vector<PartitionRange>& parts, const std::set<uint32_t>& bad, uint32_t L, uint32_t devBlocks) {
    for (const PartitionRange& r : parts)
        if (L >= r.start && L <= r.end) {
            const uint32_t p = testsupport::KthUnlisted(r.start, devBlocks - r.start, bad, L - r.start, false);
            return p == testsupport::kNoReplacement ? kNowhere : int64_t(p);
        }
    return kNowhere;
}

// Physical blocks holding image data: image block L of a partition's data range.
std::map<uint32_t, uint32_t> Holders(const std::vector<PartitionRange>& parts, const std::set<uint32_t>& bad,
                                     uint32_t devBlocks) {
    std::map<uint32_t, uint32_t> holder;
    for (uint32_t L = 0; L < kImageBlocks; ++L)
        for (const PartitionRange& r : parts)
            if (L >= r.start && L < r.start + r.length) {
                const int64_t b = Walk(parts, bad, L, devBlocks);
                if (b != kNowhere) holder.emplace(uint32_t(b), L);
            }
    return holder;
}

// The devices as the factory left them: the job's bad blocks' marks and nothing else.
JobResult FactoryState(const JobSpec& job) {
    JobSpec spec = Job(0x0);
    spec.bad = job.bad;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    return RunJob(spec);
}

std::vector<uint8_t> ImagePage(const JobSpec& spec, uint32_t L, uint32_t p) {
    const Geometry& g = spec.geometry;
    const size_t at = (size_t{L} * g.pagesPerBlock + p) * g.PageBytes();
    return std::vector<uint8_t>(spec.image.begin() + long(at), spec.image.begin() + long(at + g.PageBytes()));
}

// Every page of every device: the factory's, image pages where the walk puts data, and
// generated(s, block, page) where it gives one.
template <class Generated>
void CheckDevices(const JobSpec& spec, const JobResult& r, const std::vector<PartitionRange>& parts, Generated generated) {
    const JobResult factory = FactoryState(spec);
    const Geometry& g = spec.geometry;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::map<uint32_t, uint32_t> holder = Holders(parts, spec.BadOf(s), g.blocks);
        for (uint32_t blk = 0; blk < g.blocks; ++blk)
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                std::vector<uint8_t> want = factory.Socket(s).Page(blk, p);
                const auto h = holder.find(blk);
                if (h != holder.end()) want = ImagePage(spec, h->second, p);
                generated(s, blk, p, want);
                ASSERT_EQ(r.Socket(s).Page(blk, p), want) << "block " << blk << " page " << p;
            }
    }
}

void ExpectCleanJob(const JobSpec& spec, const JobResult& r) {
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (const std::string& l : r.eventLog) EXPECT_EQ(l.find("Inconsistent"), std::string::npos) << l;
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// ---- Skip ECC BL ----

const std::vector<PartitionRange> kEccBlParts = {{0, 9, 6}, {10, 19, 4}};

JobSpec EccBlSpec() {
    JobSpec spec = Job(0x105);
    spec.settings = testsupport::PartitionSettings(kEccBlParts);
    spec.settings["Check BB Marker In DataFile"] = 0;
    return spec;
}

// The factory bad blocks by host socket: different on every socket, or block 5 on one.
struct BadCase {
    const char* name;
    std::array<std::set<uint32_t>, 4> bad;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
class EccBlJob : public ::testing::TestWithParam<BadCase> {};

TEST_P(EccBlJob, EachSocketsBootPageCarriesItsBlockBytesAndCodes) {
    JobSpec spec = EccBlSpec();
    spec.bad = GetParam().bad;
    const JobResult r = RunJob(spec);
    ExpectCleanJob(spec, r);
    const Geometry& g = spec.geometry;
    bool markByteWritten = false;
    CheckDevices(spec, r, kEccBlParts, [&](int s, uint32_t blk, uint32_t p, std::vector<uint8_t>& want) {
        if (blk != 0 || p != 0) return;
        uint8_t bytes[32];
        for (uint32_t L = 1; L <= 32; ++L) {
            const int64_t b = Walk(kEccBlParts, spec.BadOf(s), L, g.blocks);
            bytes[L - 1] = b == kNowhere ? 0xFF : uint8_t(b);
        }
        want = testsupport::EccBlBootPage(ImagePage(spec, 0, 0).data(), bytes, g.spareBytes);
        markByteWritten = markByteWritten || want[g.mainBytes] != 0xFF;
    });
    // The codes did cover the mark byte, and the power-down raised no inconsistency.
    EXPECT_TRUE(markByteWritten);
}

INSTANTIATE_TEST_SUITE_P(Sockets, EccBlJob,
                         ::testing::Values(BadCase{"different on every socket", {{{3}, {5, 12}, {}, {8, 15, 16}}}},
                                           BadCase{"block 5 on socket 2 only", {{{}, {5}, {}, {}}}}),
                         testsupport::PrintedName());

// While the engine checks the image for marks (the setting absent or on) the layout is
// refused before anything is written.
TEST(EccBlRefusal, RefusedWhileTheEngineChecksImageMarks) {
    for (int value : {-1, 1}) {
        SCOPED_TRACE(value);
        JobSpec spec = EccBlSpec();
        if (value < 0)
            spec.settings.erase("Check BB Marker In DataFile");
        else
            spec.settings["Check BB Marker In DataFile"] = uint32_t(value);
        const JobResult r = RunJob(spec);
        const std::vector<std::string> errors = r.ErrorTexts();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(),
                  "553: Skip ECC BL needs 'Check BB Marker In DataFile' 0: its boot page puts ECC at the bad-block "
                  "mark");
        EXPECT_EQ(r.Socket(3).Page(0, 0), std::vector<uint8_t>(spec.geometry.PageBytes(), 0xFF));
    }
}

// ---- Skip MPF BTSS ----

// No partition starts at block 0: logical block 0 still lands there on every socket.
const std::vector<PartitionRange> kBtssParts = {{1, 9, 5}, {10, 19, 4}};

TEST(BtssJob, EachSocketsBlockZeroCarriesItsListAndStatusRecords) {
    JobSpec spec = Job(0xED);
    spec.settings = testsupport::PartitionSettingsWithAttributes(kBtssParts, 3);
    const JobResult r = RunJob(spec);
    ExpectCleanJob(spec, r);
    CheckDevices(spec, r, kBtssParts, [&](int s, uint32_t blk, uint32_t p, std::vector<uint8_t>& want) {
        if (blk != 0) return;
        const std::vector<uint32_t> bad(spec.BadOf(s).begin(), spec.BadOf(s).end());
        if (p < 3)
            want = testsupport::BtssListPage(bad);
        else if (p == 3)
            want = testsupport::BtssStatusPage(uint32_t(bad.size()));
        else
            want = ImagePage(spec, 0, p);
    });
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(r.Socket(s).Page(0, 0), r.Socket(s).Page(0, 1));
        EXPECT_EQ(r.Socket(s).Page(0, 0), r.Socket(s).Page(0, 2));
    }
}

}  // namespace
