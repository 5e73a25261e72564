// The Voicemate2 product maps end to end on a 4096-block device with 512 + 16-byte pages
// (32 a block): the regions each socket's blocks land in, the management pages built here
// slot by slot with their Hamming codes written from the code's definition, and the pointer
// tables rebased only on the sockets whose blocks moved. On the 1024-block default device
// both maps are refused.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "include/ByteOrder.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;

const Geometry kGeometry = Geometry::Small512x8();
constexpr uint32_t D = 4096;
constexpr uint32_t kA = 512 * 32;  // main bytes a block: the unit of the addresses
constexpr uint32_t kPage = 528;
constexpr uint32_t kImageBlocks = 3438;  // the last block fetched is 3437 (region 2's base + 69)

// The code from its definition: line pairs per index bit, column parities of the XOR of
// all bytes; stored 00, CP5..CP0, LP13..LP8, LP7..LP0.
uint32_t RefCode(const uint8_t* d, size_t n) {
    auto par = [](unsigned v) { return static_cast<uint32_t>(__builtin_popcount(v) & 1); };
    uint32_t lp = 0;
    unsigned all = 0;
    for (size_t i = 0; i < n; ++i) all ^= d[i];
    for (unsigned k = 0; (1u << k) < n; ++k) {
        unsigned clear = 0, set = 0;
        for (size_t i = 0; i < n; ++i) ((i >> k) & 1 ? set : clear) ^= d[i];
        lp |= par(clear) << (2 * k) | par(set) << (2 * k + 1);
    }
    const unsigned masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    uint32_t cp = 0;
    for (unsigned j = 0; j < 6; ++j) cp |= par(all & masks[j]) << j;
    return cp << 16 | ((lp >> 8) & 0x3F) << 8 | (lp & 0xFF);
}

uint32_t Good(const std::set<uint32_t>& bad, uint32_t b) {
    while (bad.count(b) != 0) ++b;
    return b;
}
// The first b' >= b with n good blocks in a row.
uint32_t GoodRun(const std::set<uint32_t>& bad, uint32_t b, uint32_t n) {
    for (;; ++b) {
        bool ok = true;
        for (uint32_t i = 0; i < n; ++i) ok = ok && bad.count(b + i) == 0;
        if (ok) return b;
    }
}

// The management page of the three-region map for a socket with these bad blocks.
Page MgmtPage(const std::set<uint32_t>& bad) {
    Page p(kPage, 0xFF);
    const char magic[] = "Voicemate2";
    std::copy(magic, magic + 10, p.begin());
    auto slot = [&](uint32_t n, uint32_t block) {
        const uint32_t at = n < 100 ? 10 + 4 * n : n < 200 ? 128 + 4 * (n - 100) : 256 + 4 * (n - 200);
        StoreBE32(&p[at], block * kA);
    };
    slot(0, Good(bad, 1));
    slot(1, 65);
    uint32_t b = 65;
    for (uint32_t q = 0; q < 7; ++q) {
        b = GoodRun(bad, b, 2);
        slot(2 + 2 * q, b);
        slot(3 + 2 * q, b + 2);
        b += 2;
    }
    const uint32_t triple = GoodRun(bad, b, 3);
    slot(16, triple);
    slot(17, triple + 3);
    slot(18, triple + 3);
    slot(19, 193);
    slot(20, Good(bad, 193));
    slot(21, 449);
    slot(22, Good(bad, 449));
    slot(23, 513);
    slot(24, D - 330);
    slot(25, D);
    StoreBE32(&p[124], RefCode(&p[0], 128));
    for (uint32_t r = 0; r < 3; ++r) {
        const uint32_t base = D - 1524 + 398 * r;
        const uint32_t first = GoodRun(bad, base, 2);
        const uint32_t c = Good(bad, base + 68);
        slot(100 + 6 * r, first);
        slot(101 + 6 * r, GoodRun(bad, first + 2, 2));
        slot(102 + 6 * r, base + 68);
        slot(103 + 6 * r, c);
        slot(104 + 6 * r, Good(bad, c + 1));
        slot(105 + 6 * r, base + 398);
    }
    StoreBE32(&p[252], RefCode(&p[128], 128));
    uint32_t i = 0;
    for (uint32_t x : bad) slot(200 + i++, x);
    return p;
}

Page ImagePage(const std::vector<uint8_t>& img, uint32_t L, uint32_t p) {
    const size_t at = (size_t{L} * 32 + p) * kPage;
    return Page(img.begin() + long(at), img.begin() + long(at + kPage));
}

// Pointers: image block 2572 (dynamic region 0's first pointer block) at byte 0 names
// logical 2600; image block 79 at byte 8 names logical 81. Both blocks hold nothing else.
constexpr uint32_t kDynPointer = 2600 * kA + 100, kTriplePointer = 81 * kA + 4;

std::vector<uint8_t> Voicemate2Image() {
    std::vector<uint8_t> img = PatternImage(kGeometry, kImageBlocks, 9);
    const size_t block = kGeometry.BlockBytes();
    auto erase = [&](uint32_t b) { std::fill_n(img.begin() + long(b * block), block, 0xFF); };
    erase(63);  // logical 63 and 64 share block 64 when 5 and 6 are bad
    erase(64);
    for (uint32_t b = 83; b <= 192; ++b) erase(b);  // 82 .. 192 share block 192
    erase(2639);  // with 2600 bad, 2638 and 2639 share the first part's last block
    erase(2572);
    erase(2573);
    erase(2640);
    erase(79);
    StoreBE32(&img[2572 * block], kDynPointer);
    StoreBE32(&img[79 * block + 8], kTriplePointer);
    return img;
}

JobSpec Voicemate2Spec() {
    JobSpec spec;
    spec.name = "voicemate2";
    spec.scheme = 0x33;
    spec.geometry = kGeometry;
    spec.settings["BB: max allowed"] = 20;
    spec.image = Voicemate2Image();
    spec.BadOf(2) = {66};
    spec.BadOf(3) = {5, 6};
    spec.BadOf(4) = {2600};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.prepare = [](Bench& b) {
        b.host().SetWorkspace(100 * kGeometry.BlockBytes());
        std::set<uint32_t> blocks = {192, 2600, 2601, 2602, 2638, 2639, 2640, 2641};
        for (uint32_t x = 0; x < 100; ++x) blocks.insert(x);
        for (uint32_t x = 2572; x < 2576; ++x) blocks.insert(x);
        for (int kind = 0; kind < 2; ++kind) {
            b.host().SelectAll(kind, false);
            for (uint32_t x : blocks) b.host().SetUserSelection(kind, x, true);
        }
    };
    return spec;
}

class Voicemate2Job : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        spec_ = new JobSpec(Voicemate2Spec());
        result_ = new JobResult(RunJob(*spec_));
    }
    static void TearDownTestSuite() {
        delete spec_;
        delete result_;
    }
    static const JobSpec& spec() { return *spec_; }
    static const JobResult& r() { return *result_; }
    // Logical block L's page p as the image has it.
    static Page Image(uint32_t L, uint32_t p) { return ImagePage(spec_->image, L, p); }

private:
    static JobSpec* spec_;
    static JobResult* result_;
};
JobSpec* Voicemate2Job::spec_ = nullptr;
JobResult* Voicemate2Job::result_ = nullptr;

TEST_F(Voicemate2Job, RunsClean) {
    for (const std::string& e : r().ErrorTexts()) ADD_FAILURE() << e;
    for (const OpResult& o : r().ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    EXPECT_EQ(r().liveBuffers, 0u);
    for (int s = 1; s <= 4; ++s) EXPECT_FALSE(r().Failed(s)) << s;
}

TEST_F(Voicemate2Job, ManagementPagesInBlocksZeroAndSixtyFive) {
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const Page want = MgmtPage(spec().BadOf(s));
        EXPECT_EQ(r().Socket(s).Page(0, 0), want);
        const uint32_t at65 = GoodRun(spec().BadOf(s), 65, 2);
        EXPECT_EQ(r().Socket(s).Page(at65, 0), want);
    }
    // By hand, no bad blocks: slots 2, 3 name 65 and 67, 14 and 15 name 77 and 79, 16
    // names 79 and 17, 18 name 82; slots 100 to 105 name 2572, 2574, 2640, 2640, 2641, 2970.
    const Page p = r().Socket(1).Page(0, 0);
    auto slot = [&](uint32_t at) { return LoadBE32(&p[at]) / kA; };
    EXPECT_EQ(slot(10 + 8), 65u);
    EXPECT_EQ(slot(10 + 12), 67u);
    EXPECT_EQ(slot(10 + 56), 77u);
    EXPECT_EQ(slot(10 + 60), 79u);
    EXPECT_EQ(slot(10 + 64), 79u);
    EXPECT_EQ(slot(10 + 68), 82u);
    EXPECT_EQ(slot(10 + 72), 82u);
    const uint32_t dyn[6] = {2572, 2574, 2640, 2640, 2641, 2970};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(slot(128 + 4 * i), dyn[i]) << i;
    // Bad block 66: slot 2 holds 67 x A.
    EXPECT_EQ(LoadBE32(&r().Socket(2).Page(0, 0)[18]), 67 * kA);
}

struct Placement {
    const char* name;
    int socket;
    uint32_t logical, physical;
};
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class Voicemate2Placement : public Voicemate2Job, public ::testing::WithParamInterface<Placement> {};

TEST_P(Voicemate2Placement, TheLogicalBlockIsOnItsPhysicalBlock) {
    const Placement& c = GetParam();
    for (uint32_t p : {1u, 5u}) EXPECT_EQ(r().Socket(c.socket).Page(c.physical, p), Image(c.logical, p)) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Regions, Voicemate2Placement,
    ::testing::Values(Placement{"NoBad65", 1, 65, 65}, Placement{"NoBad78", 1, 78, 78},
                      Placement{"NoBadTriple81", 1, 81, 81}, Placement{"NoBad82On192", 1, 82, 192},
                      Placement{"Bad66Pair0First", 2, 65, 67}, Placement{"Bad66Pair0Second", 2, 66, 68},
                      Placement{"Bad66Pair6", 2, 78, 80}, Placement{"Bad66Triple", 2, 81, 83},
                      Placement{"Bad5And6Logical4", 3, 4, 4}, Placement{"Bad5And6Logical5", 3, 5, 7},
                      Placement{"Bad5And6Logical62", 3, 62, 64}, Placement{"Dyn2600Skipped", 4, 2600, 2601},
                      Placement{"Dyn2601Skipped", 4, 2601, 2602}, Placement{"DynTailClamped", 4, 2638, 2639}),
    [](const auto& info) { return std::string(info.param.name); });

// Logical 63 and 64 share block 64 with 62 when 5 and 6 are bad: they are not written.
TEST_F(Voicemate2Job, SharedBlocksAreWrittenOnce) {
    EXPECT_EQ(r().Socket(3).Page(64, 1), Image(62, 1));
    for (uint32_t b = 83; b < 192; ++b) EXPECT_TRUE(r().Socket(1).Erased(b, 1)) << b;
}

// The region pointer names logical 2600, which moved on host socket 4 only; the triple's
// names 81, which moved (by two) on host socket 2 only.
TEST_F(Voicemate2Job, PointersRebasedOnlyWhereTheirBlockMoved) {
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        Page table = Image(2572, 0), codes = Image(2574, 0);
        if (s == 4) {
            StoreBE32(&table[0], kDynPointer + kA);
            StoreBE32(&codes[0], RefCode(&table[0], 4));
        }
        EXPECT_EQ(r().Socket(s).Page(2572, 0), table);
        EXPECT_EQ(r().Socket(s).Page(2574, 0), codes);
        const uint32_t at79 = s == 2 ? 81 : 79;
        Page t79 = Image(79, 0), c80 = Image(80, 0);
        if (s == 2) {
            StoreBE32(&t79[8], kTriplePointer + 2 * kA);
            StoreBE32(&c80[8], RefCode(&t79[8], 4));
        }
        EXPECT_EQ(r().Socket(s).Page(at79, 0), t79);
        EXPECT_EQ(r().Socket(s).Page(at79 + 1, 0), c80);
    }
}

TEST(Voicemate2Code, TheStoredBytesOfTheWorkedCases) {
    const std::vector<uint8_t> ff(128, 0xFF);
    EXPECT_EQ(RefCode(ff.data(), 128), 0u);
    std::vector<uint8_t> one(128, 0x00);
    one[0] = 0x01;  // bit 0 of byte 0: every LP(2k), CP0, CP2, CP4
    EXPECT_EQ(RefCode(one.data(), 128), 0x00150000u | 0x15u << 8 | 0x55u);
}

// ---- The language-region map (0x41), four regions ----

// Its management page: the single block, seven pairs, two quads and the language regions.
Page MgmtPage41(const std::set<uint32_t>& bad) {
    Page p(kPage, 0xFF);
    const char magic[] = "Voicemate2";
    std::copy(magic, magic + 10, p.begin());
    auto slot = [&](uint32_t n, uint32_t block) {
        const uint32_t at = n < 100 ? 10 + 4 * n : n < 200 ? 128 + 4 * (n - 100) : 256 + 4 * (n - 200);
        StoreBE32(&p[at], block * kA);
    };
    slot(0, Good(bad, 1));
    slot(1, 65);
    const uint32_t single = Good(bad, 65);
    slot(2, single);
    uint32_t b = single + 1;
    for (uint32_t q = 0; q < 7; ++q) {
        b = GoodRun(bad, b, 2);
        slot(3 + 2 * q, b);
        slot(4 + 2 * q, b + 2);
        b += 2;
    }
    const uint32_t quad0 = GoodRun(bad, b, 4), quad1 = GoodRun(bad, quad0 + 4, 4);
    slot(17, quad0);
    slot(18, quad0 + 4);
    slot(19, quad1);
    slot(20, quad1 + 4);
    slot(21, quad1 + 4);
    slot(22, 129);
    slot(23, Good(bad, 129));
    slot(24, 385);
    slot(25, Good(bad, 385));
    slot(26, 449);
    StoreBE32(&p[124], RefCode(&p[0], 128));
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t base = D - 398 * 4 + 398 * r;
        const uint32_t first = GoodRun(bad, base, 2);
        const uint32_t c = Good(bad, base + 68);
        slot(100 + 6 * r, first);
        slot(101 + 6 * r, GoodRun(bad, first + 2, 2));
        slot(102 + 6 * r, base + 68);
        slot(103 + 6 * r, c);
        slot(104 + 6 * r, Good(bad, c + 1));
        slot(105 + 6 * r, base + 398);
    }
    StoreBE32(&p[252], RefCode(&p[128], 128));
    uint32_t i = 0;
    for (uint32_t x : bad) slot(200 + i++, x);
    return p;
}

// Image block 80 (quad 0's pointer block) at byte 12 names logical 82.
constexpr uint32_t kQuadPointer = 82 * kA + 20;

TEST(Voicemate2LanguageJob, ManagementPagesPlacementAndTheQuadPointer) {
    JobSpec spec;
    spec.name = "voicemate2 languages";
    spec.scheme = 0x41;
    spec.geometry = kGeometry;
    spec.settings["BB: max allowed"] = 20;
    spec.settings["Voicemate2 - language cnt"] = 4;
    spec.image = PatternImage(kGeometry, 3768, 4);  // the last block fetched: 2504 + 3 x 398 + 69
    const size_t block = kGeometry.BlockBytes();
    for (uint32_t b = 89; b <= 128; ++b) std::fill_n(spec.image.begin() + long(b * block), block, 0xFF);
    std::fill_n(spec.image.begin() + long(80 * block), block, 0xFF);
    StoreBE32(&spec.image[80 * block + 12], kQuadPointer);
    spec.BadOf(2) = {65};  // the single block on 66, every later region one up
    spec.BadOf(3) = {82};  // quad 0 on 83 .. 86
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.prepare = [](Bench& b) {
        b.host().SetWorkspace(140 * kGeometry.BlockBytes());
        for (int kind = 0; kind < 2; ++kind) {
            b.host().SelectAll(kind, false);
            for (uint32_t x = 0; x < 130; ++x) b.host().SetUserSelection(kind, x, true);
        }
    };
    const JobResult r = RunJob(spec);
    for (const std::string& e : r.ErrorTexts()) ADD_FAILURE() << e;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        EXPECT_EQ(r.Socket(s).Page(0, 0), MgmtPage41(bad));
        EXPECT_EQ(r.Socket(s).Page(Good(bad, 65), 0), MgmtPage41(bad));
        // Quad 0 starts at 80, 81 or 83: its pointer is rebased onto quad 0 + 2.
        const uint32_t quad0 = s == 2 ? 81 : s == 3 ? 83 : 80;
        Page table = ImagePage(spec.image, 80, 0), codes = ImagePage(spec.image, 81, 0);
        if (quad0 != 80) {
            StoreBE32(&table[12], kQuadPointer + (quad0 - 80) * kA);
            StoreBE32(&codes[12], RefCode(&table[12], 4));
        }
        EXPECT_EQ(r.Socket(s).Page(quad0, 0), table);
        EXPECT_EQ(r.Socket(s).Page(quad0 + 1, 0), codes);
    }
    // By hand: logical 65 on 66 with 65 bad; logical 83 on 86 with 82 bad; 88 on 128.
    EXPECT_EQ(r.Socket(2).Page(66, 1), ImagePage(spec.image, 65, 1));
    EXPECT_EQ(r.Socket(3).Page(86, 1), ImagePage(spec.image, 83, 1));
    EXPECT_EQ(r.Socket(1).Page(128, 1), ImagePage(spec.image, 88, 1));
}

// ---- Refusals ----

struct Vm2Refusal {
    const char* name;
    uint32_t id;
    std::function<void(JobSpec&)> change;
    uint32_t code;
    std::string text;
};
void PrintTo(const Vm2Refusal& r, std::ostream* os) { *os << r.name; }

class Voicemate2Refusal : public ::testing::TestWithParam<Vm2Refusal> {};

TEST_P(Voicemate2Refusal, OneErrorReport) {
    const Vm2Refusal& row = GetParam();
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.id;
    spec.geometry = kGeometry;
    spec.settings["BB: max allowed"] = 20;
    spec.settings["Voicemate2 - language cnt"] = 4;
    spec.image = PatternImage(kGeometry, 8, 1);
    spec.ops = {Op::PowerUp, Op::Program, Op::PowerDown};
    spec.prepare = [](Bench& b) { b.host().SetWorkspace(170 * kGeometry.BlockBytes()); };
    row.change(spec);
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), std::to_string(row.code) + ": " + row.text);
}

const std::vector<uint8_t>& FullImage() {
    static const std::vector<uint8_t> img = Voicemate2Image();
    return img;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, Voicemate2Refusal,
    ::testing::Values(
        Vm2Refusal{"Map33ThisDevice", 0x33, [](JobSpec& s) { s.geometry = Geometry{}; s.image = PatternImage(s.geometry, 4, 1); },
                   553, "Device too small for the Voicemate2 map"},
        Vm2Refusal{"Map41ThisDevice", 0x41, [](JobSpec& s) { s.geometry = Geometry{}; s.image = PatternImage(s.geometry, 4, 1); },
                   553, "Device too small for the Voicemate2 map"},
        Vm2Refusal{"Map41LanguageCount", 0x41, [](JobSpec& s) { s.settings["Voicemate2 - language cnt"] = 6; }, 553,
                   "Parameter out of range: Voicemate2 - language cnt "},
        Vm2Refusal{"Map41FiveLanguagesSmallDevice", 0x41,
                   [](JobSpec& s) {
                       s.geometry.blocks = 2438;  // below 449 + 5 x 398
                       s.settings["Voicemate2 - language cnt"] = 5;
                   },
                   553, "Device too small for the Voicemate2 map"},
        Vm2Refusal{"Map33SmallWorkspace", 0x33,
                   [](JobSpec& s) { s.prepare = [](Bench& b) { b.host().SetWorkspace(100 * kGeometry.BlockBytes() - 1); }; },
                   545, "Work Space not large enough, check Database !!!"},
        Vm2Refusal{"Map41SmallWorkspace", 0x41,
                   [](JobSpec& s) { s.prepare = [](Bench& b) { b.host().SetWorkspace(140 * kGeometry.BlockBytes() - 1); }; },
                   545, "Work Space not large enough, check Database !!!"},
        Vm2Refusal{"Map33ImageShort", 0x33, [](JobSpec&) {}, 40, ""},
        Vm2Refusal{"Map33DataInASharedBlock", 0x33,
                   [](JobSpec& s) {
                       s.image = FullImage();
                       s.image[size_t{100} * kGeometry.BlockBytes() + 7] = 0x00;
                   },
                   40, "Image block 100 has no physical block of its own on SKT4"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
