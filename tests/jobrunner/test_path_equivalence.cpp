// The same job on the word, batch and streaming paths, for every registered scheme: the
// devices must end up holding the same bytes, and the host must see the same job
// (results, failed sockets, reports, the image read back).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunnerRows.h"

using namespace jobrun;
using namespace runnertest;

namespace {

// Six image blocks; factory bad blocks inside the image, beyond it and at the device end,
// different on every socket; two power cycles, the second verifying and reading back.
JobSpec EquivalenceJob(uint32_t scheme, Path path, const Geometry& geometry = {}) {
    JobSpec spec;
    spec.name = "scheme " + std::to_string(scheme) + " on the " + PathName(path) + " path";
    spec.geometry = geometry;
    spec.path = path;
    spec.scheme = scheme;
    spec.image = PatternImage(geometry, 6, 3);
    const SchemeNeeds needs = NeedsOf(scheme, geometry.blocks);
    if (needs.image) needs.image(spec.image);
    for (const auto& [name, value] : needs.settings) spec.settings[name] = value;
    const uint32_t b = needs.firstBadAllowed;  // the bad blocks move up past blocks that must be good
    spec.BadOf(1) = {b + 1};
    spec.BadOf(2) = {b + 2, b + 5};
    spec.BadOf(3) = {b + 3, b + 4, b + 9};
    spec.BadOf(4) = {b + 6, geometry.blocks - 1};
    spec.selectBlocks = 16;
    spec.windowBlocks = 4;  // two windows
    spec.ops = WithSecondPowerCycle(StandardOps());
    spec.readSockets = {1, 2, 3, 4};
    return spec;
}

// Reports compared across paths: a word-path blank check names the failing word of the
// page, the batch path the page, so blank-check addresses are left out.
std::vector<std::string> ReportLines(const JobResult& r) {
    std::vector<std::string> out;
    for (const SimHost::FailReport& f : r.fails) {
        std::string line = "op " + std::to_string(f.op) + " mask " + std::to_string(f.mask);
        if (f.op != AlgorithmTypes::DEV_OP_BLANKCHECK) line += " address " + std::to_string(f.address);
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> OpLines(const JobResult& r) {
    std::vector<std::string> out;
    for (const OpResult& o : r.ops) out.push_back(std::string(OpName(o.op)) + " " + std::to_string(o.rc));
    return out;
}

void ExpectSameJob(const JobResult& want, const JobResult& got, Path path) {
    SCOPED_TRACE(std::string(PathName(path)) + " path against the word path");
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(FirstDifference(want.Socket(s), got.Socket(s)), "") << "host socket " << s;
        EXPECT_EQ(want.Failed(s), got.Failed(s)) << "host socket " << s;
        EXPECT_TRUE(want.ReadOf(s) == got.ReadOf(s)) << "read of host socket " << s;
    }
    EXPECT_EQ(OpLines(want), OpLines(got));
    EXPECT_EQ(ReportLines(want), ReportLines(got));
    EXPECT_EQ(want.ErrorTexts(), got.ErrorTexts());
}

// The word path's job, then the batch and streaming paths' against it.
void ExpectEveryPathAlike(uint32_t scheme, const Geometry& geometry) {
    const JobResult word = RunJob(EquivalenceJob(scheme, Path::Word, geometry));
    EXPECT_EQ(Objections(word, Path::Word), std::vector<std::string>{});
    // The job wrote the image somewhere: a comparison of untouched devices proves nothing.
    size_t written = 0;
    for (int s = 1; s <= 4; ++s) written += word.Socket(s).pages.size();
    const char* refusal = NeedsOf(scheme).refusesThisDevice;
    if (refusal != nullptr && geometry == Geometry{}) {
        // Only the factory marks: two pages of each of the eight bad blocks.
        EXPECT_EQ(written, size_t{8 * 2});
        const std::vector<std::string> errors = word.ErrorTexts();
        EXPECT_NE(std::find(errors.begin(), errors.end(), refusal), errors.end());
        EXPECT_TRUE(word.ops.empty());  // the set-up error ends the job before it starts
    } else {
        EXPECT_GT(written, size_t{4 * 6 * 2});  // more than the factory marks
    }
    for (Path path : {Path::Batch, Path::Streaming}) {
        const JobResult other = RunJob(EquivalenceJob(scheme, path, geometry));
        EXPECT_EQ(Objections(other, path), std::vector<std::string>{}) << PathName(path);
        ExpectSameJob(word, other, path);
        if (path == Path::Streaming) ::testing::Test::RecordProperty("StreamLoads", static_cast<int>(other.streamLoads));
    }
}

class PathEquivalence : public ::testing::TestWithParam<SchemeRow> {};

// A scheme with a short-device row runs on that device, with the default's pages.
TEST_P(PathEquivalence, DevicesHoldTheSameBytesOnEveryPath) {
    Geometry geometry;
    if (const uint32_t blocks = EquivalenceBlocks(GetParam().id); blocks != 0) geometry.blocks = blocks;
    ExpectEveryPathAlike(GetParam().id, geometry);
}

INSTANTIATE_TEST_SUITE_P(Registered, PathEquivalence, ::testing::ValuesIn(RegisteredSchemes()),
                         [](const ::testing::TestParamInfo<SchemeRow>& i) { return RowName(i.param); });

// The same for the skip and None schemes on devices of other geometries: a 16-bit
// small-page device, 4096-byte pages of 128 pages a block on 4096 blocks, 8192-byte pages.
struct GeometrySchemeRow {
    std::string name;
    Geometry geometry;
    uint32_t scheme;
};

void PrintTo(const GeometrySchemeRow& r, std::ostream* os) { *os << r.name; }

std::vector<GeometrySchemeRow> GeometrySchemeRows() {
    Geometry large8192 = Geometry::Large8192x256();
    large8192.pagesPerBlock = 64;
    const std::pair<const char*, Geometry> geometries[] = {
        {"Small512x16", Geometry::Small512x16()},
        {"Large4096x128", Geometry::Large4096x128()},
        {"Large8192x64", large8192},
    };
    const std::pair<const char*, uint32_t> schemes[] = {{"Skip", 0x1}, {"None", 0x0}};
    std::vector<GeometrySchemeRow> rows;
    for (const auto& [gname, g] : geometries)
        for (const auto& [sname, id] : schemes) rows.push_back({std::string(gname) + "_" + sname, g, id});
    // None_IgnoreBB on the small pages; on the large ones its jobs are rows of the
    // geometry tests (batch and streaming paths).
    rows.push_back({"Small512x16_NoneIgnoreBB", Geometry::Small512x16(), 0x111});
    // The paired-plane partition table, refused on the default device, on the geometry it
    // is defined for.
    Geometry paired = Geometry::Large4096x128();
    paired.spareBytes = 128;
    rows.push_back({"Large4096x128s128_PartitionTable", paired, 0xB7});
    return rows;
}

class GeometryPathEquivalence : public ::testing::TestWithParam<GeometrySchemeRow> {};

TEST_P(GeometryPathEquivalence, DevicesHoldTheSameBytesOnEveryPath) {
    ExpectEveryPathAlike(GetParam().scheme, GetParam().geometry);
}

INSTANTIATE_TEST_SUITE_P(Geometries, GeometryPathEquivalence, ::testing::ValuesIn(GeometrySchemeRows()),
                         [](const ::testing::TestParamInfo<GeometrySchemeRow>& i) { return i.param.name; });

// The skip scheme goes the streaming path; with streaming switched off, or a host that
// does not stream its image, the streaming build takes the batch path instead, with the
// same devices.
struct Fallback {
    const char* name;
    bool disableStreaming;  // "Disable Zoomwell"
    bool hostStreams;
};

void PrintTo(const Fallback& f, std::ostream* os) { *os << f.name; }

class StreamingFallback : public ::testing::TestWithParam<Fallback> {};

TEST_P(StreamingFallback, GivesTheDevicesOfTheOtherPaths) {
    const JobResult batch = RunJob(EquivalenceJob(0x1, Path::Batch));
    JobSpec spec = EquivalenceJob(0x1, Path::Streaming);
    if (GetParam().disableStreaming) spec.settings["Disable Zoomwell"] = 1;
    if (!GetParam().hostStreams) spec.prepare = [](Bench& b) { b.StreamImage(false); };
    const JobResult stream = RunJob(spec);
    ExpectSameJob(batch, stream, Path::Streaming);
    const bool streams = !GetParam().disableStreaming && GetParam().hostStreams;
    EXPECT_EQ(stream.streamLoads != 0, streams);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamingFallback,
                         ::testing::Values(Fallback{"Streams", false, true}, Fallback{"DisableZoomwell", true, true},
                                           Fallback{"HostDoesNotStream", false, false}),
                         [](const ::testing::TestParamInfo<Fallback>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Faults give the same reports on every path: host socket 3 cannot program block 6
// (image block 4 there: blocks 3 and 4 are bad) and host socket 2 reads one bit of
// block 0, page 9 wrong (the job has no blank check, which would see it first). Each is
// reported once, page-exact at the image block and page, and that socket is out of the
// job; the others are laid out to the end.
TEST(FaultEquivalence, EveryPathReportsTheSameFailuresAndKeepsTheOtherSockets) {
    std::vector<JobResult> results;
    for (Path path : kAllPaths) {
        JobSpec spec = EquivalenceJob(0x1, path);
        spec.faults = {Fault::ProgramFails(3, 6), Fault::ReadFlip(2, 0, 9, 100, 0x10)};
        spec.ops.erase(std::find(spec.ops.begin(), spec.ops.end(), Op::BlankCheck));
        results.push_back(RunJob(spec));
        const JobResult& r = results.back();
        SCOPED_TRACE(PathName(path));
        EXPECT_EQ(Objections(r, path), std::vector<std::string>{});
        EXPECT_EQ(ReportLines(r), (std::vector<std::string>{"op 3 mask 2 address " + std::to_string(4u << 12),
                                                              "op 5 mask 4 address 9"}));
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 2 || s == 3) << "host socket " << s;
        // Socket 3 holds image blocks 0 to 3 and nothing on the good blocks from 6 on.
        EXPECT_FALSE(r.Socket(3).Erased(5, 0));
        for (uint32_t b : {6u, 7u, 8u, 10u})
            for (uint32_t p = 0; p < 64; ++p) ASSERT_TRUE(r.Socket(3).Erased(b, p)) << "block " << b << " page " << p;
    }
    ExpectSameJob(results[0], results[1], Path::Batch);
    ExpectSameJob(results[0], results[2], Path::Streaming);
}

}  // namespace
