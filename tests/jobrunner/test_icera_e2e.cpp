// BBM ICERA (0x98) and BBM ICERA 4bit ECC (0xf0) end to end on the FMND1G08U3B: the header
// and bitmap pages of every copy on four sockets against pages built here (checksum, boot
// slots, bitmap bits, chunk codes computed by their definitions), the boot copies and the
// partition blocks past bad blocks; the bitmaps read back over a second power-up with one
// copy corrupted; blank devices refused; the set-up errors.
#include <gtest/gtest.h>

#include <cstring>

#include "RunnerRows.h"
#include "include/ByteOrder.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kIcera = 0x98;
constexpr uint32_t kIcera4 = 0xF0;
constexpr uint32_t kImageBlocks = 24;

// Each group of four bytes adds its second byte times 65536, its first times 256 and its third
// once; the fourth byte and any bytes past the last full group do not count. The sum is at most
// 0xFFFF when it is inverted, so the upper half of the result is 0xFFFF.
uint32_t Checksum(const uint8_t* d, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= n; i += 4) sum += (uint32_t(d[i + 1]) << 16) + (uint32_t(d[i]) << 8) + d[i + 2];
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}

// Bits 4 to 13 are the XOR of the indices of all bytes with odd parity, the low four bits a mix of
// the XOR of all bytes. One flipped bit thus changes the upper part by its byte index and the
// lower part by a pattern that differs for each bit position. With only bit 0 of byte 100 set, a
// is 1 and b is 100, which gives 0x64D.
uint16_t Mphal(const uint8_t* d) {
    unsigned a = 0, b = 0;
    for (unsigned i = 0; i < 528; ++i) {
        a ^= d[i];
        if (__builtin_popcount(d[i]) % 2 == 1) b ^= i;
    }
    auto x = [a](int k) { return (a >> k) & 1u; };
    return uint16_t((x(0) ^ x(1) ^ x(5) ^ x(6) ^ x(7)) | (x(1) ^ x(3) ^ x(4) ^ x(7)) << 1 |
                    (x(0) ^ x(1) ^ x(2) ^ x(4) ^ x(6)) << 2 | (x(0) ^ x(2) ^ x(3) ^ x(5)) << 3 | b << 4);
}

// A shift register that starts from zero and takes the low bit of each byte first. The top set bit
// of P is bit 51, so R stays below 2 to the 52: out[7] is 0 and out[6] uses only its low four
// bits. The caller must provide eight bytes for out.
void Bch4(const uint8_t* d, size_t n, uint8_t* out) {
    const uint64_t P = (uint64_t{0x97479} << 32) | 0x8D860000u;
    uint64_t R = 0;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) {
            const uint64_t f = (R & 1u) ^ ((d[i] >> k) & 1u);
            R >>= 1;
            if (f != 0) R ^= P;
        }
    StoreLE32(out, uint32_t(R));
    StoreLE32(out + 4, uint32_t(R >> 32));
}

// Fills in the code of each of the four 528-byte chunks that make up the 2112-byte page. Chunk 3
// starts at 1584 and so contains all four code fields, at 2056, 2072, 2088 and 2104. It has to
// come last, since its code covers the finished fields of the other three.
void Code(Page& p, uint32_t scheme) {
    for (size_t j = 0; j < 4; ++j) {
        uint8_t* field = &p[2048 + 16 * j + 8];
        if (scheme == kIcera) {
            // Chunk 3 covers its own field, which must read as zero while Mphal runs. The six
            // bytes after the code keep what the page had.
            field[0] = field[1] = 0;
            StoreLE16(field, Mphal(&p[528 * j]));
        } else {
            // Chunk 3 stops at 520 bytes because its own field begins there: 1584 + 520 = 2104.
            Bch4(&p[528 * j], j == 3 ? 520 : 528, field);
        }
    }
}

Page ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const size_t bytes = spec.geometry.PageBytes();
    const size_t at = (size_t{block} * spec.geometry.pagesPerBlock + page) * bytes;
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + bytes)};
}

// Expected page 0 of a header block: the image page with the words at 16 to 39 replaced and the
// checksum and chunk codes made anew. boot holds physical block numbers, so the page differs
// between sockets.
Page Header(const JobSpec& spec, uint32_t scheme, uint32_t copy, const std::array<uint32_t, 4>& boot) {
    Page p = ImagePage(spec, copy, 0);
    StoreLE32(&p[16], 1024);
    StoreLE32(&p[20], copy);
    for (size_t j = 0; j < 4; ++j) StoreLE32(&p[24 + 4 * j], boot[j]);
    // The checksum covers bytes 4 to 59, boot slots included, and Code covers the checksum, so the
    // order of these last steps is fixed.
    StoreLE32(&p[0], Checksum(&p[4], 56));
    Code(p, scheme);
    return p;
}

Page Bitmap(uint32_t scheme, const std::set<uint32_t>& bad) {
    Page p(2112, 0x00);
    std::memset(&p[2048], 0xFF, 64);
    for (uint32_t b : bad) p[b / 8] = uint8_t(p[b / 8] | (1u << (b % 8)));
    Code(p, scheme);
    return p;
}

// Partition 1: blocks 16, 17 with a gap of two; partition 2 from 20.
JobSpec Job(uint32_t scheme) {
    JobSpec spec;
    spec.name = "icera";
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.scheme = scheme;
    spec.settings = {{"ICERA: Filesystem 1st Partition Blocks", 2},
                     {"ICERA: Filesystem 2nd Partition Start Block", 20},
                     {"BB: max allowed", 40}};
    spec.image = PatternImage(spec.geometry, kImageBlocks, 21);
    spec.BadOf(1) = {5};     // boot copies on 4, 6, 7, 8
    spec.BadOf(2) = {100};   // bit 4 of bitmap byte 12
    spec.BadOf(3) = {17};    // partition 1's second block in the gap
    // Block 9 lies in the boot reserve above copies 4 to 7, so it shows in the bitmap but moves no
    // data. Block 21 pushes logical 21 to 22 and logical 23 to 24.
    spec.BadOf(4) = {9, 21};
    return spec;
}

struct Placed {
    std::array<uint32_t, 4> boot;
    std::map<uint32_t, uint32_t> blocks;  // logical -> physical, checked
};

// The shift from a bad block ends with its own area. On socket 1 bad block 5 moves logical 7 to 8,
// yet logical 16 still lies on 16; on socket 3 logical 17 moves to 18, yet logical 20 stays on 20.
Placed PlacedOn(int host) {
    switch (host) {
        case 1: return {{4, 6, 7, 8}, {{4, 4}, {5, 6}, {6, 7}, {7, 8}, {16, 16}, {17, 17}, {20, 20}, {23, 23}}};
        case 2: return {{4, 5, 6, 7}, {{5, 5}, {16, 16}, {17, 17}, {22, 22}}};
        case 3: return {{4, 5, 6, 7}, {{16, 16}, {17, 18}, {20, 20}}};
        default: return {{4, 5, 6, 7}, {{7, 7}, {20, 20}, {21, 22}, {23, 24}}};
    }
}

// The expected places come from PlacedOn, so this fits only jobs that keep the bad blocks set in
// Job. bad is indexed from 0 while host sockets count from 1.
void ExpectDevices(const JobResult& r, const JobSpec& spec, const std::array<std::set<uint32_t>, 4>& bad) {
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const Placed placed = PlacedOn(h);
        for (uint32_t copy = 0; copy < 4; ++copy) {
            EXPECT_EQ(r.Socket(h).Page(copy, 0), Header(spec, spec.scheme, copy, placed.boot)) << "copy " << copy;
            EXPECT_EQ(r.Socket(h).Page(copy, 1), Bitmap(spec.scheme, bad[size_t(h - 1)])) << "copy " << copy;
            EXPECT_EQ(r.Socket(h).Page(copy, 2), ImagePage(spec, copy, 2));
        }
        for (auto [l, p] : placed.blocks) EXPECT_EQ(r.Socket(h).Page(p, 3), ImagePage(spec, l, 3)) << "logical " << l;
        // The boot reserve and the partition gap are left out of the job.
        EXPECT_TRUE(r.Socket(h).Erased(12, 0));
        EXPECT_TRUE(r.Socket(h).Erased(19, 0));
    }
}

class IceraJob : public ::testing::TestWithParam<std::tuple<uint32_t, Path>> {};

TEST_P(IceraJob, FourSocketsHeadersBitmapsAndAreas) {
    JobSpec spec = Job(std::get<0>(GetParam()));
    spec.path = std::get<1>(GetParam());
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    // The message after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    ExpectDevices(r, spec, spec.bad);
    EXPECT_EQ(r.Socket(2).Page(0, 1)[12], 0x10);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraJob,
                         ::testing::Combine(::testing::Values(kIcera, kIcera4), ::testing::ValuesIn(kAllPaths)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == kIcera ? "Icera" : "Icera4bit") + "_" +
                                    PathName(std::get<1>(info.param));
                         });

class IceraReadBack : public ::testing::TestWithParam<uint32_t> {};

TEST_P(IceraReadBack, BitmapsRuleTheSecondPowerUpWithOneCopyCorrupted) {
    JobSpec spec = Job(GetParam());
    spec.settings["bad block detection"] = 2;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown,
                Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    // The job has two power-downs; the flag limits the change to the first one, between the two
    // power cycles.
    bool once = false;
    spec.afterOp = [&once](Bench& b, Op op, int) {
        if (op != Op::PowerDown || once) return;
        once = true;
        // A new mark the bitmaps do not list, and one bit flipped in copy 0 of host socket 2
        // (its parity field for the 4-bit layout, its data for the other).
        b.nand(1).MarkFactoryBad(20);
        Page p = b.nand(2).PageContent(0, 1);
        // Byte 2056 is the first byte of chunk 0's code field and also lies in the range that Code
        // covers with chunk 3.
        p[2048 + 8] ^= 0x01;
        b.nand(2).SetPage(0, 1, p);
    };
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "BB_TableAnalyzeResult ECC mismatch!\n"), r.eventLog.end());
    // spec.bad still lacks block 20 of socket 1, so logical 20 is expected on block 20 there; had
    // the new mark counted, the data would have moved up to 21. Copy 0 on socket 2 must be whole
    // again after the second programming.
    ExpectDevices(r, spec, spec.bad);
}

TEST_P(IceraReadBack, BlankDevicesGiveNoTable) {
    JobSpec spec = Job(GetParam());
    spec.settings["bad block detection"] = 1;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, 0x0F);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "BB mark style As error met"), r.eventLog.end());
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraReadBack, ::testing::Values(kIcera, kIcera4),
                         [](const auto& info) { return std::string(info.param == kIcera ? "Icera" : "Icera4bit"); });

TEST(IceraJobs, DefaultsHeadersBootCopiesReserveAndOnePartition) {
    JobSpec spec = Job(kIcera);
    // Replaces the whole map, so none of the ICERA settings from Job remain and the defaults
    // apply.
    spec.settings = {{"BB: max allowed", 40}};
    for (int h = 1; h <= 4; ++h) spec.BadOf(h) = {};
    spec.BadOf(1) = {5, 18};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    for (uint32_t copy = 0; copy < 4; ++copy) {
        EXPECT_EQ(r.Socket(1).Page(copy, 0), Header(spec, kIcera, copy, {4, 6, 7, 8}));
        EXPECT_EQ(r.Socket(2).Page(copy, 0), Header(spec, kIcera, copy, {4, 5, 6, 7}));
        EXPECT_EQ(r.Socket(2).Page(copy, 1), Bitmap(kIcera, {}));
    }
    // Blocks 8 .. 15 are the boot reserve; partition 1 runs from 16 to the image end,
    // skipping 18 on host socket 1.
    for (uint32_t b = 8; b < 16; ++b) EXPECT_TRUE(r.Socket(2).Erased(b, 0)) << b;
    // Socket 1 lost block 5, so logical 7 lies on 8, inside the reserve; the erased check above
    // would not hold there.
    EXPECT_EQ(r.Socket(1).Page(8, 4), ImagePage(spec, 7, 4));
    for (uint32_t l = 16; l < kImageBlocks; ++l) {
        EXPECT_EQ(r.Socket(2).Page(l, 4), ImagePage(spec, l, 4)) << l;
        EXPECT_EQ(r.Socket(1).Page(l < 18 ? l : l + 1, 4), ImagePage(spec, l, 4)) << l;
    }
}

TEST(IceraJobs, ABadBlockInTheHeaderAreaFailsTheSocket) {
    JobSpec spec = Job(kIcera);
    spec.BadOf(3) = {2};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(3));
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(),
                        "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"),
              r.eventLog.end());
}

struct ErrorCase {
    const char* name;
    std::map<std::string, uint32_t> set;
    const char* text;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class IceraErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(IceraErrors, SetUpRefused) {
    const ErrorCase& c = GetParam();
    JobSpec spec = Job(kIcera);
    for (const auto& [k, v] : c.set) spec.settings[k] = v;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), c.text);
}

// In Overlap, six blocks from 16 reach 21, past the start of partition 2 at 20. In
// FsStartInBootCopies, block 7 is the last of the boot copy blocks 4 to 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, IceraErrors,
    ::testing::Values(ErrorCase{"NoHeaderCopies", {{"ICERA: Header Copies", 0}}, "553: 'ICERA: Header Copies' must not be 0"},
                      ErrorCase{"HeaderMax3", {{"ICERA: Max BB in Header Area", 3}}, "553: Too many BB allowed in header area!"},
                      ErrorCase{"FsStartInBootCopies", {{"ICERA: Filesystem Start Block", 7}}, "553: Filesystem start block error"},
                      ErrorCase{"Overlap", {{"ICERA: Filesystem 1st Partition Blocks", 6}}, "553: FS partition settings overlapped!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
