// "BBM ZIMG" (0x4b) end to end on 64-block devices and on the full device: the main and
// mirror table pages on the two highest good blocks, read as Linux nand_bbt reads them
// (pattern at OOB 8, version at OOB 12, 2 bits a block) with the spare chunks built here
// from the terms taken bit by bit; the block heads of partitions 2 and 3 with their word
// CRC; and the tables read back at later power-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "RunnerRows.h"
#include "codecs/ReferenceHamming.h"
#include "support/BbtPages.h"
#include "support/PartitionSettings.h"

using namespace jobrun;

namespace {

// With 64 blocks the top of the device is block 63, so table positions read as 63, 62, 61 and so
// on, and the 2-bit entries fill only bytes 0..15 of a table page. The tests on the full device
// replace the geometry and the image after calling Job().
constexpr uint32_t kBlocks = 64;
constexpr uint32_t kScheme = 0x4b;

Geometry Dev() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = kBlocks;
    return g;
}

// One row for each of the three check bytes. A sector of 512 = 2^9 bytes gives 9 pairs of line
// parities, LP0..LP17, and with CP0..CP5 that makes the 24 terms that fill the three bytes.
const codectest::Layout kPlain = {
    {"LP0", "LP1", "LP2", "LP3", "LP4", "LP5", "LP6", "LP7"},
    {"LP8", "LP9", "LP10", "LP11", "LP12", "LP13", "LP14", "LP15"},
    {"LP16", "LP17", "CP0", "CP1", "CP2", "CP3", "CP4", "CP5"},
};

// Chunk s of the spare area: code, "AFM", parities of the sector's halves.
void Chunks(std::vector<uint8_t>& p) {
    for (int s = 0; s < 4; ++s) {
        // Sector s covers main bytes 512*s..512*s+511, and its chunk starts at 2048 + 16*s. Sector
        // 2, for instance, has its chunk at 2080. The main bytes must be final before this runs,
        // because the codes and parities are taken from them.
        const uint8_t* d = p.data() + 512 * s;
        const codectest::Bytes c = codectest::PackByLayout(codectest::TermsByDefinition(d, 512, 9), kPlain);
        uint8_t* o = p.data() + 2048 + 16 * s;
        std::copy(c.begin(), c.end(), o);
        o[3] = 'A';
        o[4] = 'F';
        o[5] = 'M';
        int lo = 0, hi = 0;
        for (int i = 0; i < 512; ++i)
            for (int j = 0; j < 8; ++j) (i < 256 ? lo : hi) ^= (d[i] >> j) & 1;
        // Bit 0 is the parity of bytes 0..255 and bit 1 that of bytes 256..511; the upper six bits
        // become 0. Chunk bytes 7..15 are left as they were, which keeps OOB 8..12 free for the
        // table pattern and version.
        o[6] = static_cast<uint8_t>(hi << 1 | lo);
    }
}

// Builds the expected page 0 of a table block. Entries start as 11 pairs (good) in the 0xFF page
// and those of the bad blocks are cleared, so two devices with the same bad blocks get the same
// page wherever the table lies.
std::vector<uint8_t> TablePage(const std::set<uint32_t>& bad, bool main, uint8_t version = 1) {
    std::vector<uint8_t> p(2112, 0xFF);
    bbttest::ClearLinearEntries(p, bad);
    // Must follow the clearing of the entries, since the codes cover them. The pattern and version
    // written next lie in bytes 8..12 of chunk 0, which Chunks does not touch.
    Chunks(p);
    std::memcpy(p.data() + 2056, main ? "Bbt0" : "1tbB", 4);
    p[2060] = version;
    return p;
}

// Page `page` of a head table of 32768 little-endian words.
std::vector<uint8_t> HeadPage(const std::vector<uint32_t>& words, uint32_t page) {
    std::vector<uint8_t> p(2112, 0xFF);
    for (uint32_t i = 0; i < 512; ++i) {
        // A page holds 2048 / 4 = 512 words, so 32768 words fill the 64 pages of one block. Page
        // must be 0..63; page 63 ends with word 32767, the CRC.
        const uint32_t w = words[512 * page + i];
        for (int k = 0; k < 4; ++k) p[4 * i + k] = static_cast<uint8_t>(w >> (8 * k));
    }
    Chunks(p);
    return p;
}

// Version, entries, zeros, CRC.
std::vector<uint32_t> Head(uint32_t version, const std::vector<uint32_t>& entries, uint32_t crc) {
    std::vector<uint32_t> w(32768, 0);
    w[0] = version;
    std::copy(entries.begin(), entries.end(), w.begin() + 1);
    w[32767] = crc;
    return w;
}

// Counts log entries equal to the whole text, including its closing newline, so a line with
// another socket or block number does not count.
int Lines(const JobResult& r, const std::string& text) {
    return static_cast<int>(std::count(r.eventLog.begin(), r.eventLog.end(), text));
}

// The common job: three partitions at blocks 0..9, 10..29 and 30..49, which leave the top blocks
// free for the tables. Tests change single settings on the returned copy.
JobSpec Job() {
    JobSpec spec;
    spec.geometry = Dev();
    spec.scheme = kScheme;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {10, 29, 16}, {30, 49, 10}});
    spec.settings["bad block detection"] = 2;
    spec.settings["Debug Messages in Eventlog"] = 0;
    // Spare byte 0 of a generated page is check byte 0 of its first sector.
    spec.settings["Check BB Marker In DataFile"] = 0;
    spec.settings["BB: max allowed"] = 8;
    // The image covers the whole 64-block device, so even the top blocks have image pages to
    // compare with.
    spec.image = PatternImage(spec.geometry, kBlocks, 11);
    spec.windowBlocks = 16;
    return spec;
}

std::vector<uint8_t> ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    // The block is widened to size_t before multiplying, so the byte offset is not computed in 32
    // bits. Block and page are positions in the image; on a device with bad blocks the data may
    // sit on a higher block.
    const size_t at = (size_t{block} * 64 + page) * 2112;
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + 2112)};
}

TEST(ZimgJob, FourSocketsCarryTablesAndHeads) {
    JobSpec spec = Job();
    spec.settings["ZIMG: TotalBlocks"] = 5;
    spec.BadOf(1) = {63};
    spec.BadOf(2) = {14, 3};
    spec.BadOf(3) = {62, 40};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    // The streamed text is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 0), 0);
    // Main and mirror block of each host socket, the two highest good ones. Socket 1 has 63 bad
    // and gets 62 and 61; socket 3 has 62 bad and gets 63 and 61.
    const std::map<int, std::pair<uint32_t, uint32_t>> at = {{1, {62, 61}}, {2, {63, 62}}, {3, {63, 61}}, {4, {63, 62}}};
    for (const auto& [s, where] : at) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(where.first, 0), TablePage(spec.BadOf(s), true));
        EXPECT_EQ(r.Socket(s).Page(where.second, 0), TablePage(spec.BadOf(s), false));
        // Only page 0 of the main table block is replaced. The following page holds the data of
        // image block 63 even on socket 1, where the table itself moved to block 62.
        EXPECT_EQ(r.Socket(s).Page(where.first, 1), ImagePage(spec, 63, 1));
        for (const char* pattern : {"Bbt0", "1tbB"}) {
            const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, pattern, 2056, false);
            ASSERT_TRUE(t.found) << pattern;
            EXPECT_EQ(t.block, pattern[0] == 'B' ? where.first : where.second);
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.factoryBad, spec.BadOf(s));
            EXPECT_TRUE(t.worn.empty());
        }
    }
    // Host socket 2's bad block 14 = S0 + 4 pushes the entries from the second on.
    const std::vector<uint32_t> moved = Head(0, {3, 5, 6, 7, 8}, 0xCDB5A21Bu);
    // Entries are offsets from the partition's first block, behind three head blocks: 3..7 name
    // blocks 13..17. Bad block 14 is offset 4, so the second entry becomes 5 and the last 8.
    // Socket 2's other bad block, 3, lies in partition 1 and shifts nothing here. The pages cover
    // the entries, the zeros between and the CRC.
    for (uint32_t blk = 10; blk < 13; ++blk)
        for (uint32_t page : {0u, 5u, 63u}) EXPECT_EQ(r.Socket(2).Page(blk, page), HeadPage(moved, page)) << blk << " " << page;
    // The CRC is given as 0 because only page 0 is compared, and the CRC word lies on page 63.
    const std::vector<uint32_t> straight = Head(0, {3, 4, 5, 6, 7}, 0);
    EXPECT_EQ(r.Socket(1).Page(10, 0), HeadPage(straight, 0));
    // KFS1 of partition 3 on blocks 30..32; socket 3's bad block 40 lies in its entries.
    const std::vector<uint8_t> kfs1 = r.Socket(3).Page(30, 0);
    // The version word 0, then the entries 3..7 as little-endian words. They name blocks 33..37,
    // and bad block 40 is offset 10, beyond the last of them, so they stay unshifted.
    EXPECT_EQ(std::vector<uint8_t>(kfs1.begin(), kfs1.begin() + 24),
              (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(r.Socket(3).Page(32, 7), r.Socket(3).Page(30, 7));
    EXPECT_EQ(r.liveBuffers, 0u);
}

TEST(ZimgJob, DefaultHeadsCarryTheEmptyTableCrc) {
    for (uint32_t version : {0u, 1u}) {
        JobSpec spec = Job();
        spec.settings["ZIMG: SwVersion"] = version;
        spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
        const JobResult r = RunJob(spec);
        EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
        // Without a "ZIMG: TotalBlocks" setting the table has no entries, yet the CRC word is not
        // zero. It covers the version word too, so the two versions need different constants.
        const std::vector<uint32_t> w = Head(version, {}, version == 0 ? 0xEF433FF2u : 0x6EC7E792u);
        for (uint32_t blk : {10u, 12u, 30u, 32u}) {
            EXPECT_EQ(r.Socket(1).Page(blk, 0), HeadPage(w, 0)) << blk;
            EXPECT_EQ(r.Socket(1).Page(blk, 63), HeadPage(w, 63)) << blk;
        }
        // Block 13 follows the three head blocks and must hold plain image data, which shows that
        // no fourth head is written.
        EXPECT_EQ(r.Socket(4).Page(13, 0), ImagePage(spec, 13, 0));
    }
}

TEST(ZimgJob, ThreeBadTopBlocksFailOneSocketOnce) {
    JobSpec spec = Job();
    spec.BadOf(1) = {63, 62, 61};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    // A device with too many bad top blocks ends up in fails, while errors stays empty; the
    // refused settings further down are reported in errors instead.
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(1));
    EXPECT_EQ(r.fails[0].address, 63u);
    // The address is the last block of the device and the data is the block the mirror would need:
    // with 63..61 bad the main table falls on 60 and the mirror on 59.
    EXPECT_EQ(r.fails[0].data, 59u);
    // "Dut 3" is host socket 1 here. This line numbers the sockets differently from the "found in
    // device" lines of the read-back tests, which use the host numbers.
    EXPECT_EQ(Lines(r, "Dut 3 BB in the BBT area exceed 2, cause BBT to block 59\n"), 1);
}

// On the full device: 1023 bad moves the tables to 1022 and 1021; 1023..1021 bad fail
// that socket alone, with the mirror on 1019.
TEST(ZimgJob, FullDeviceTopBlocks) {
    JobSpec spec = Job();
    spec.geometry = Geometry::Fmnd1g08u3b();
    // Thirty image blocks are enough because this job only powers up and down.
    spec.image = PatternImage(spec.geometry, 30, 11);
    spec.BadOf(1) = {1023, 1022, 1021};
    spec.BadOf(2) = {1023};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(1));
    EXPECT_EQ(r.fails[0].address, 1023u);
    EXPECT_EQ(r.fails[0].data, 1019u);
    EXPECT_EQ(Lines(r, "Dut 3 BB in the BBT area exceed 2, cause BBT to block 1019\n"), 1);
}

// On the full device with an image over all of it: a bad 1023 puts the main table on 1022
// and the mirror on 1021, and the table's last byte (blocks 1020-1023, two bits each from
// bit 0) reads 0x3F; 1022 or 1021 bad clear bits 4-5 (0xCF) or 2-3 (0xF3).
TEST(ZimgJob, FullDeviceTablesStepDownPastTheTopBadBlocks) {
    JobSpec spec = Job();
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.image = PatternImage(spec.geometry, 1024, 11);
    spec.BadOf(1) = {1023};
    spec.BadOf(2) = {};
    spec.BadOf(3) = {5, 1022};
    spec.BadOf(4) = {1021};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 0), 0);
    struct Where {
        uint32_t main, mirror;
        uint8_t last;
    };
    const std::map<int, Where> at = {
        {1, {1022, 1021, 0x3F}}, {2, {1023, 1022, 0xFF}}, {3, {1023, 1021, 0xCF}}, {4, {1023, 1022, 0xF3}}};
    for (const auto& [s, w] : at) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::vector<uint8_t> mainPage = r.Socket(s).Page(w.main, 0);
        EXPECT_EQ(mainPage, TablePage(spec.BadOf(s), true));
        EXPECT_EQ(r.Socket(s).Page(w.mirror, 0), TablePage(spec.BadOf(s), false));
        // The assertion stops the test before byte 255 of a shorter page could be read. 1024
        // blocks at four to a byte make 256 entry bytes, so 255 is the last.
        ASSERT_EQ(mainPage.size(), 2112u);
        EXPECT_EQ(mainPage[255], w.last);
        const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "Bbt0", 2056, false);
        ASSERT_TRUE(t.found);
        EXPECT_EQ(t.block, w.main);
        EXPECT_EQ(t.factoryBad, spec.BadOf(s));
    }
    EXPECT_EQ(r.liveBuffers, 0u);
}

// A partition reaching the top: the block a table would take is programmed data.
TEST(ZimgJob, ATableBlockTakenByDataFailsTheSocket) {
    JobSpec spec = Job();
    // Partition 3 now spans 30..63 with 32 blocks of data. On a device without bad blocks they
    // fill 30..61 and leave 62 and 63 for the tables; bad block 35 pushes the last one onto 62,
    // which the mirror needs.
    for (const auto& [name, value] : testsupport::PartitionSettings({{0, 9, 6}, {10, 29, 16}, {30, 63, 32}}))
        spec.settings[name] = value;
    spec.BadOf(2) = {35};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(2));

    EXPECT_EQ(Lines(r, "Dut 2 BB in the BBT area exceed 2, cause BBT to block 62\n"), 1);
}

struct RefusedCase {
    const char* name;
    const char* setting;
    uint32_t value;
    const char* error;
};
// Lets gtest print a case by its name and not as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class ZimgRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ZimgRefused, IsReportedAtInitialize) {
    JobSpec spec = Job();
    spec.settings[GetParam().setting] = GetParam().value;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    // Ends the test when no error was reported, so that front() below has an element to read.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), GetParam().error);
}

// A head table has 32768 - 2 = 32766 words for entries, one fewer than AboveTable asks for.
// PastPartitions needs 3 head blocks + 18 = 21 blocks, where partitions 2 and 3 have 20 each.
// NextUnused starts at the last of the three partitions in use, with none behind it for the second
// head.
INSTANTIATE_TEST_SUITE_P(
    Settings, ZimgRefused,
    ::testing::Values(
        RefusedCase{"PartitionZero", "ZIMG: BlockHeadStartPartition", 0, "553: ZIMG: BlockHeadStartPartition out of range"},
        RefusedCase{"Partition16", "ZIMG: BlockHeadStartPartition", 16, "553: ZIMG: BlockHeadStartPartition out of range"},
        RefusedCase{"NextUnused", "ZIMG: BlockHeadStartPartition", 3, "553: ZIMG: BlockHeadStartPartition out of range"},
        RefusedCase{"AboveTable", "ZIMG: TotalBlocks", 32767, "553: ZIMG: TotalBlocks out of range"},
        RefusedCase{"PastPartitions", "ZIMG: TotalBlocks", 18, "553: ZIMG: TotalBlocks out of range"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- Reading tables back ----

// Program, then `between` after the first power-down, then a second power-up with a
// program pass.
JobSpec TwoPowerUps(JobSpec spec, std::function<void(Bench&)> between) {
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown,
                Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    // The counter is shared by pointer because the hook may be copied along with the spec; copies
    // holding their own counter could run the callback again.
    auto downs = std::make_shared<int>(0);
    spec.afterOp = [downs, between](Bench& b, Op op, int) {
        // Runs once, between the two passes, so the second power-up sees the changed devices while
        // the first pass has already written the tables.
        if (op == Op::PowerDown && ++*downs == 1) between(b);
    };
    return spec;
}

// Keeps the order of the log. The tests that use it set the debug level to 2, so that an empty
// result there means no table was found.
std::vector<std::string> Found(const JobResult& r) {
    std::vector<std::string> v;
    for (const std::string& l : r.eventLog)
        if (l.rfind("BB-Signature found in device: ", 0) == 0) v.push_back(l);
    return v;
}

TEST(ZimgReadBack, TablesRuleOverNewMarks) {
    JobSpec spec = Job();
    spec.settings["Debug Messages in Eventlog"] = 2;
    spec.BadOf(1) = {3};
    spec.BadOf(3) = {63, 62};
    // The marks are set after the tables were written, so a scan of the marks and a read of the
    // tables would now give different bad blocks.
    const JobResult r = RunJob(TwoPowerUps(spec, [](Bench& b) {
        b.nand(1).MarkFactoryBad(2);
        b.nand(2).MarkFactoryBad(4);
    }));
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    // Blocks 2 and 4 are good by the tables: logical 2 stays there.
    EXPECT_EQ(r.Socket(1).Page(2, 1), ImagePage(spec, 2, 1));
    EXPECT_EQ(r.Socket(2).Page(4, 1), ImagePage(spec, 4, 1));
    // Bad block 3 from the table still counts, so logical 3 sits on block 4. Had the new mark on
    // block 2 counted as well, logical 2 and 3 would both lie one block higher.
    EXPECT_EQ(r.Socket(1).Page(4, 1), ImagePage(spec, 3, 1));
    // Host socket 3's main table lies on N-3: the scan reads down to it.
    const std::vector<std::string> found = Found(r);
    // The index is the distance from the top block: 63 gives 0 and 61 gives 2. Socket 3 comes last
    // because its table turns up two steps further down.
    EXPECT_EQ(found, (std::vector<std::string>{"BB-Signature found in device: 4  block: 63  index: 0",
                                               "BB-Signature found in device: 2  block: 63  index: 0",
                                               "BB-Signature found in device: 1  block: 63  index: 0",
                                               "BB-Signature found in device: 3  block: 61  index: 2"}));
    EXPECT_EQ(r.Socket(3).Page(61, 0), TablePage({63, 62}, true));
}

TEST(ZimgReadBack, ASocketWithTheMirrorOnlyTakesIt) {
    JobSpec spec = Job();
    spec.settings["Debug Messages in Eventlog"] = 2;
    spec.BadOf(2) = {15};
    const JobResult r = RunJob(TwoPowerUps(spec, [](Bench& b) {
        // Overwrites the main table with zeros, so its pattern is gone and the scan has to go on
        // to block 62.
        b.nand(2).SetPage(63, 0, std::vector<uint8_t>(2112, 0x00));
        b.nand(2).MarkFactoryBad(17);
    }));
    EXPECT_TRUE(r.fails.empty());
    const std::vector<std::string> found = Found(r);
    EXPECT_NE(std::find(found.begin(), found.end(), "BB-Signature found in device: 2  block: 62  index: 1"), found.end());
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const std::string& l) { return l.find("index: 1") != std::string::npos; }), 1);
    // Block 17 is good by the mirror, 15 bad.
    EXPECT_EQ(r.Socket(2).Page(16, 1), ImagePage(spec, 15, 1));
    // If the new mark on 17 had counted, logical 16 would have moved on to block 18.
    EXPECT_EQ(r.Socket(2).Page(17, 1), ImagePage(spec, 16, 1));
    // Block 63 went into the second pass with a zero spare byte 0, but the mirror lists only block
    // 15 as bad, so the main table is written there again.
    EXPECT_EQ(r.Socket(2).Page(63, 0), TablePage({15}, true));

}

TEST(ZimgReadBack, VersionTwoIsNoTable) {
    JobSpec spec = Job();
    spec.settings["Debug Messages in Eventlog"] = 2;
    spec.prepare = [](Bench& b) {
        for (int s = 1; s <= 4; ++s) {
            // Both tables name block 5 as bad, so logical 5 staying on block 5 shows that neither
            // was used.
            b.nand(s).SetPage(63, 0, TablePage({5}, true, 2));
            b.nand(s).SetPage(62, 0, TablePage({5}, false, 2));
        }
    };
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(Found(r).empty());
    EXPECT_EQ(r.Socket(1).Page(5, 1), ImagePage(spec, 5, 1));
    // The marks are scanned instead: spare byte 0 of those pages (check byte 0 of an even
    // sector) reads as a factory mark, so both blocks are bad and the tables move down.
    EXPECT_EQ(r.Socket(1).Page(61, 0), TablePage({62, 63}, true));
    EXPECT_EQ(r.Socket(1).Page(60, 0), TablePage({62, 63}, false));
}

TEST(ZimgReadBack, AFreshDeviceAmongReprogrammedOnesFails) {
    JobSpec spec = Job();
    // Clearing the array removes both tables from socket 4 while the other three keep theirs. The
    // single failure expected below covers the whole second pass.
    const JobResult r = RunJob(TwoPowerUps(spec, [](Bench& b) { b.nand(4).ClearArray(); }));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    EXPECT_EQ(r.fails[0].address, 0x4242u);
    // The tables were found at index 0 (block N-1).
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Fresh and Reprogram devices are mixed 0"), r.eventLog.end());
}

// Pairs 01 and 10 are not bad: only 00 is.
TEST(ZimgReadBack, OnlyZeroPairsAreBad) {
    JobSpec spec = Job();
    std::vector<uint8_t> old = TablePage({7}, true);
    // The byte becomes 0x27, and block 4 in its lowest pair stays 11. The check bytes in the spare
    // area are still those of the page before this edit.
    old[1] = 0xE7 & 0x3F;  // block 5 01, block 6 10, block 7 00
    spec.prepare = [old](Bench& b) {
        for (int s = 1; s <= 4; ++s) b.nand(s).SetPage(63, 0, old);
    };
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    // The table written back has plain 11 pairs for blocks 5 and 6; the odd pairs are not carried
    // over.
    EXPECT_EQ(r.Socket(1).Page(63, 0), TablePage({7}, true));
    EXPECT_EQ(r.Socket(1).Page(5, 1), ImagePage(spec, 5, 1));
}

// The debug level of the read-back is kept from job to job while the setting is absent.
TEST(ZimgReadBack, AnAbsentDebugLevelKeepsTheLastOne) {
    // The table names block 63, the block it lies on, as bad. That is the case in which the
    // "Enabling Erase & Program" line is logged.
    const std::vector<uint8_t> old = TablePage({5, 63}, true);
    const auto run = [&](std::optional<uint32_t> level) {
        JobSpec spec = Job();
        // Job() sets the level to 0, so it has to be removed for the setting to be really absent.
        spec.settings.erase("Debug Messages in Eventlog");
        if (level) spec.settings["Debug Messages in Eventlog"] = *level;
        spec.prepare = [old](Bench& b) {
            for (int s = 1; s <= 4; ++s) b.nand(s).SetPage(63, 0, old);
        };
        spec.ops = {Op::PowerUp, Op::PowerDown};
        return RunJob(spec);
    };
    const auto enabling = [](const JobResult& r) {
        return std::count_if(r.eventLog.begin(), r.eventLog.end(), [](const std::string& l) {
            return l.find("Enabling Erase & Program for BBTABLE block.") != std::string::npos;
        });
    };
    // The order of these four runs matters, because the level outlives a job: 2 gives one line for
    // each of the four sockets, the absent setting repeats that, 0 silences it, and the absent
    // setting then stays silent.
    EXPECT_EQ(enabling(run(2u)), 4);
    EXPECT_EQ(enabling(run(std::nullopt)), 4);
    EXPECT_EQ(enabling(run(0u)), 0);
    EXPECT_EQ(enabling(run(std::nullopt)), 0);
}

// Says whether the table block that its own table calls bad is written again at the given debug
// level.
struct OwnCase {
    const char* name;
    uint32_t level;
    bool reprogrammed;
};
void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }
class ZimgOwnBlock : public ::testing::TestWithParam<OwnCase> {};

TEST_P(ZimgOwnBlock, FollowsTheDebugLevel) {
    const OwnCase& c = GetParam();
    JobSpec spec = Job();
    spec.settings["Debug Messages in Eventlog"] = c.level;
    const std::vector<uint8_t> old = TablePage({5, 63}, true);
    spec.prepare = [old](Bench& b) {
        for (int s = 1; s <= 4; ++s) b.nand(s).SetPage(63, 0, old);
    };
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        // Block 5 counts as bad at each of the tested levels, so logical 5 lies on block 6; only
        // the handling of block 63 differs.
        EXPECT_EQ(r.Socket(s).Page(6, 1), ImagePage(spec, 5, 1));
        // When block 63 is taken back, the new table drops it from the bad blocks and keeps 5. At
        // level 1 the old page stays on the device byte for byte.
        if (c.reprogrammed)
            EXPECT_EQ(r.Socket(s).Page(63, 0), TablePage({5}, true));
        else
            EXPECT_EQ(r.Socket(s).Page(63, 0), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ZimgOwnBlock,
                         ::testing::Values(OwnCase{"Level0", 0, true}, OwnCase{"Level1", 1, false},
                                           OwnCase{"Level2", 2, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
