// Reserved-block-area tables end to end: four sockets with different factory bad blocks,
// program and verify, then every socket's table page, the filler pages and the replaced
// blocks read back from the devices against pages built here (RBALGE14 on the
// FMND1G08U3B, HYUNDAI, BCM and RBALGE25 on small-page devices of 1024 and 2048 blocks, where
// the image reaches their table blocks in a short job).
#include <gtest/gtest.h>

#include <cstring>

#include "RunnerRows.h"
#include "codecs/Hamming.h"
#include "codecs/RbaCodes.h"
#include "include/ByteOrder.h"
#include "support/HiffsPages.h"
#include "support/PantechPages.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;

// The WSP, Pantech and HiFFS tests also build one of these, there just to give ImagePage a
// geometry; their empty bad and settings members are not read.
struct E2eRow {
    const char* name;
    uint32_t scheme;
    Geometry geometry;
    uint32_t imageBlocks;
    std::array<std::set<uint32_t>, 4> bad;
    std::map<std::string, uint32_t> settings;
};

// Takes the 512-byte page geometry and changes only the block count, so page and spare sizes stay
// the same for every count.
Geometry SmallPages(uint32_t blocks) {
    Geometry g = Geometry::Small512x8();
    g.blocks = blocks;
    return g;
}

std::vector<E2eRow> Rows() {
    // The bad sets reach both sides of each reserve. Hyundai's 1021 and Bcm's 1023 are the first
    // replacement candidate itself, 1010 lies deeper in the reserve, and Bcm's 960 and Lge25's
    // 1980 lie in the table areas.
    return {
        {"Lge14", 0x115, Geometry::Fmnd1g08u3b(), 8, {{{3}, {5, 9}, {1023, 2}, {}}}, {{"Check BB Marker In DataFile", 0}}},
        {"Hyundai", 0xDA, SmallPages(1024), 1024, {{{3}, {7, 1021}, {1010, 4}, {}}}, {}},
        {"Bcm", 0xC1, SmallPages(1024), 992, {{{3}, {7, 1023}, {960, 5}, {}}}, {}},
        {"Lge25", 0x113, SmallPages(2048), 1978, {{{3}, {5, 2047}, {1980, 6}, {}}}, {}},
    };
}

Page ImagePage(const E2eRow& r, const std::vector<uint8_t>& image, uint32_t block, uint32_t page) {
    const size_t bytes = r.geometry.PageBytes();
    // Image pages are stored with their spare bytes, so the offset steps by whole PageBytes. There
    // is no range check: callers must keep block below the image's block count.
    const size_t at = (size_t{block} * r.geometry.pagesPerBlock + page) * bytes;
    return {image.begin() + long(at), image.begin() + long(at + bytes)};
}

// Replacements from `top` down past the socket's bad blocks, for the bad blocks below
// `below` in ascending order.
std::vector<std::pair<uint32_t, uint32_t>> Pairs(const std::set<uint32_t>& bad, uint32_t top, uint32_t below,
                                                 uint32_t& next, uint32_t& skipped) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t j = top;
    skipped = 0;
    for (uint32_t b : bad) {
        // A bad block at or above the bound needs no replacement; it matters only if the downward
        // walk meets it.
        if (b >= below) continue;
        while (bad.count(j) != 0) --j, ++skipped;
        // The block is used up as it is handed out. With bad blocks 2 and 1023 and top 1023, the
        // walk skips 1023, pairs 2 with 1022 and leaves j at 1021, with skipped at 1.
        out.push_back({b, j--});
    }
    // Bad blocks are passed over just before a block is handed out, so next may itself be bad and
    // skipped leaves out bad blocks below the last replacement. With no bad block below the bound,
    // next is simply top.
    next = j;
    return out;
}

// The table page of a socket, from the layout's definition.
Page TablePage(const E2eRow& r, const std::set<uint32_t>& bad) {
    const Geometry& g = r.geometry;
    const uint32_t D = g.blocks;
    Page page(g.PageBytes(), 0x00);
    uint32_t next = 0, skipped = 0;
    if (r.scheme == 0xDA) {
        // 20 blocks for each full 1024, below the two table blocks: 1024 - 2 - 20 = 1002. The test
        // repeats this result as a literal, so both must change together.
        const uint32_t rba = D - 2 - D / 1024 * 20;
        // The walk starts at D - 3 because the last two blocks hold the table copies.
        const auto pairs = Pairs(bad, D - 3, rba, next, skipped);
        // Unused bytes of this layout are 0xFF, unlike the zero fill the page was created with.
        std::memset(page.data(), 0xFF, page.size());
        page[0] = 0x81, page[1] = 0x7E;
        // Bad blocks passed over in the reserve count as used. For bad blocks 7 and 1021 the
        // single pair is 7 to 1020, yet the count is 2.
        StoreLE16(&page[2], static_cast<uint16_t>(pairs.size() + skipped));
        // Four bytes a pair, from byte 4, both halves little-endian: 7 replaced by 1020 gives 07
        // 00 FC 03.
        for (size_t i = 0; i < pairs.size(); ++i) {
            StoreLE16(&page[4 + 4 * i], static_cast<uint16_t>(pairs[i].first));
            StoreLE16(&page[6 + 4 * i], static_cast<uint16_t>(pairs[i].second));
        }
        // The code is computed last because it depends on the finished table bytes.
        EccGen_S(page.data(), &page[g.mainBytes + 6]);
        return page;
    }
    const bool lge14 = r.scheme == 0x115;
    const bool bcm = r.scheme == 0xC1;
    // The bound is exclusive, so 961 lets a bad block 960 take a replacement in the BCM layout,
    // while 960 keeps it out for scheme 0x115.
    const uint32_t rba = lge14 ? 960 : bcm ? 961 : 1984;
    auto pairs = Pairs(bad, D - 1, rba, next, skipped);
    Page content(4096, 0x00);
    uint32_t counted = 0;
    // Counting and pairing use different bounds in scheme 0x113. Bad blocks 6 and 1980 give two
    // pairs, 6 to 2047 and 1980 to 2046, but the count is 1 because 1980 is not below 1976.
    for (uint32_t b : bad) counted += b < (lge14 ? 960u : 1976u) ? 1 : 0;
    if (bcm) {  // every replacement counts; the first table block gets no pair
        counted = static_cast<uint32_t>(pairs.size());
        // Pairs come in ascending order under the bound 961, so 960 can only be the last one. For
        // bad blocks 5 and 960 the count stays 2 and next stays 1021, while the list shows just 5
        // to 1023.
        if (!pairs.empty() && pairs.back().first == 960) pairs.pop_back();
    }
    // Scheme 0x115 stores its words little-endian, the other two big-endian; every field below
    // goes through here so that the layouts differ in one place.
    auto put = [&](size_t at, uint32_t v) { lge14 ? StoreLE32(&content[at], v) : StoreBE32(&content[at], v); };
    put(0, lge14 ? 0x8192A5A6 : 0x8192A5A7);
    put(4, counted + skipped);
    put(8, next);
    // Eight bytes a pair after the 12-byte header, bad block first and then its replacement.
    for (size_t i = 0; i < pairs.size(); ++i) put(12 + 8 * i, pairs[i].first), put(16 + 8 * i, pairs[i].second);
    if (lge14) {
        // The large page is four 528-byte pieces, each 512 table bytes followed by its own spare
        // bytes, so the table is cut at every 512 bytes. RS10_T4 gets only the piece's start, so
        // data and the six 0xFF bytes must be in place before it runs.
        for (size_t q = 0; q < 4; ++q) {
            std::memcpy(&page[528 * q], &content[512 * q], 512);
            std::memset(&page[528 * q + 512], 0xFF, 6);
            RS10_T4(&page[528 * q]);
        }
    } else {
        std::memcpy(page.data(), content.data(), g.mainBytes);
        // The spare is filled before the code is laid into it; the other order would wipe the
        // code.
        std::memset(&page[g.mainBytes], 0xFF, g.spareBytes);
        RbaSpareCode(bcm ? RbaBch::Bch13T4 : RbaBch::Bch14T4, page.data(), g.mainBytes, &page[g.mainBytes],
                     g.spareBytes);
    }
    return page;
}

class RbaJob : public ::testing::TestWithParam<std::tuple<E2eRow, Path>> {};

// Runs one job per layout and path, then reads the simulated devices directly, so a mistake shared
// by program and verify still shows up against the pages built here.
TEST_P(RbaJob, TablesAndReplacementsOnFourSockets) {
    const E2eRow& row = std::get<0>(GetParam());
    JobSpec spec;
    spec.path = std::get<1>(GetParam());
    spec.name = row.name;
    spec.geometry = row.geometry;
    spec.scheme = row.scheme;
    spec.settings = row.settings;
    spec.image = PatternImage(row.geometry, row.imageBlocks, 5);
    spec.bad = row.bad;
    spec.windowBlocks = 256;
    spec.ops = {Op::PowerUp, Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // entry, so it does not touch an empty vector.
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    // An assertion rather than an expectation: after a job error the page comparisons below would
    // only add noise.
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);

    const Geometry& g = row.geometry;
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const std::set<uint32_t>& bad = spec.BadOf(h);
        const Page table = TablePage(row, bad);
        // Filled by Pairs and not read here; the table comparison already covers both values.
        uint32_t next = 0, skipped = 0;
        if (row.scheme == 0x115) {
            EXPECT_EQ(r.Socket(h).Page(0, 0), table);
            // The page after the table has zero data but the same spare layout and code as a table
            // page, so it is not an erased page.
            Page filler(g.PageBytes(), 0x00);
            for (size_t q = 0; q < 4; ++q) {
                std::memset(&filler[528 * q + 512], 0xFF, 6);
                RS10_T4(&filler[528 * q]);
            }
            EXPECT_EQ(r.Socket(h).Page(0, 1), filler);
            // Top and bound must match those in TablePage. The image has 8 blocks, so bad block 9
            // gets a table pair but has no image page to compare, which the check on b leaves out.
            for (auto [b, repl] : Pairs(bad, g.blocks - 1, 960, next, skipped))
                if (b < row.imageBlocks) {
                    EXPECT_EQ(r.Socket(h).Page(repl, 2), ImagePage(row, spec.image, b, 2)) << "bad " << b;
                }
            // Block 7 is good on every socket of this row, so its data must stay in place.
            EXPECT_EQ(r.Socket(h).Page(7, 3), ImagePage(row, spec.image, 7, 3));
        } else if (row.scheme == 0xDA) {
            EXPECT_EQ(r.Socket(h).Page(g.blocks - 2, 0), table);
            EXPECT_EQ(r.Socket(h).Page(g.blocks - 1, 0), table);
            // Only page 0 of the table block is replaced by the table; the following page still
            // carries the image's data for that block.
            EXPECT_EQ(r.Socket(h).Page(g.blocks - 1, 1), ImagePage(row, spec.image, g.blocks - 1, 1));
            for (auto [b, repl] : Pairs(bad, g.blocks - 3, 1002, next, skipped))
                if (b < row.imageBlocks) {
                    EXPECT_EQ(r.Socket(h).Page(repl, 2), ImagePage(row, spec.image, b, 2)) << "bad " << b;
                }
        } else if (row.scheme == 0xC1) {
            // The two copies close in from both ends of 960 to 991 past bad blocks. With 960 bad,
            // the first copy moves to 961.
            uint32_t first = 960, second = 991;
            while (bad.count(first) != 0) ++first;
            while (bad.count(second) != 0) --second;
            EXPECT_EQ(r.Socket(h).Page(first, 0), table);
            EXPECT_EQ(r.Socket(h).Page(second, 0), table);
            EXPECT_EQ(r.Socket(h).Page(second, 1), ImagePage(row, spec.image, 991, 1));
            // The bound is 960 here, not 961: a bad 960 moves the table instead of having its
            // image data copied. Since 960 would come last, leaving it out does not shift the
            // other replacements. Every block below 960 is within the 992-block image, so no range
            // check is needed.
            for (auto [b, repl] : Pairs(bad, g.blocks - 1, 960, next, skipped))
                EXPECT_EQ(r.Socket(h).Page(repl, 2), ImagePage(row, spec.image, b, 2)) << "bad " << b;
            // With 960 good, 961 stays erased although the image covers it; with 960 bad, 961
            // holds the table and this check cannot apply.
            if (bad.count(960) == 0) {
                EXPECT_TRUE(r.Socket(h).Erased(961, 0));  // table area left out
            }
        } else {
            // Looks just one block ahead, which is enough while no socket of this row has both
            // 1976 and 1977 bad.
            const uint32_t first = bad.count(1976) != 0 ? 1977 : 1976;
            uint32_t second = 1983;
            while (bad.count(second) != 0) --second;
            EXPECT_EQ(r.Socket(h).Page(first, 0), table);
            EXPECT_EQ(r.Socket(h).Page(second, 0), table);
            Page filler(g.PageBytes(), 0x00);
            std::memset(&filler[g.mainBytes], 0xFF, g.spareBytes);
            RbaSpareCode(RbaBch::Bch14T4, filler.data(), g.mainBytes, &filler[g.mainBytes], g.spareBytes);
            // The image ends at block 1977, so the second copy in 1983 has filler after its table
            // page.
            EXPECT_EQ(r.Socket(h).Page(second, 1), filler);
            for (auto [b, repl] : Pairs(bad, g.blocks - 1, 1984, next, skipped))
                if (b < row.imageBlocks) {
                    EXPECT_EQ(r.Socket(h).Page(repl, 2), ImagePage(row, spec.image, b, 2)) << "bad " << b;
                }
        }
    }
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// Every layout runs on every path; the path is part of the name to keep test names unique.
INSTANTIATE_TEST_SUITE_P(Rba, RbaJob, ::testing::Combine(::testing::ValuesIn(Rows()), ::testing::ValuesIn(kAllPaths)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + PathName(std::get<1>(info.param));
                         });

}  // namespace

namespace {

// RBALGE14's table block 0 holds 0x00 at the factory mark position: at the next power-up
// the mark scan finds block 0 bad on every socket, and the map step fails each of them.
TEST(RbaLge14Job, ProgrammedDevicesShowBlock0BadAtTheNextPowerUp) {
    JobSpec spec;
    spec.scheme = 0x115;
    spec.settings["Check BB Marker In DataFile"] = 0;
    // Six blocks put the bad block 5 inside the image, so the first cycle also has a replacement
    // to make.
    spec.image = PatternImage(spec.geometry, 6, 5);
    spec.BadOf(2) = {5};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_EQ(r.Rc(Op::Program), 0);
    // Index 0 picks the verify of the first power cycle, before the new scan rejects the sockets.
    EXPECT_EQ(r.Rc(Op::Verify, 0), 0);
    int lines = 0;
    // rfind with position 0 matches only at the start of a line, so the socket number after the
    // text does not matter.
    for (const std::string& l : r.eventLog) lines += l.rfind("0 block is bad block on DUT", 0) == 0 ? 1 : 0;
    EXPECT_EQ(lines, 4);
    for (int h = 1; h <= 4; ++h) EXPECT_TRUE(r.Failed(h)) << h;
}

}  // namespace

namespace {

// WSP on a 1024-block small-page device, "Bad Block Table Size" 40: per socket the
// special blocks (the last two good blocks) carry the image pages with the next free
// reserved block, the bit mask and the list laid over them; bad blocks go to 982 upward.
TEST(WspJob, SpecialBlocksAndReplacementsOnFourSockets) {
    // The paths share one test, so a failed assertion on one path ends the loop before the later
    // ones.
    for (Path path : kAllPaths) {
        SCOPED_TRACE(PathName(path));
        JobSpec spec;
        spec.path = path;
        spec.geometry = SmallPages(1024);
        spec.scheme = 0x94;
        spec.settings["Bad Block Table Size"] = 40;
        spec.settings["Bit Mask Table Size"] = 128;
        spec.image = PatternImage(spec.geometry, 1024, 9);
        spec.bad = {{{5}, {3, 982}, {1023, 700}, {}}};
        spec.windowBlocks = 256;
        spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
        const JobResult r = RunJob(spec);
        EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
        ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
        EXPECT_TRUE(r.fails.empty());
        EXPECT_EQ(r.Rc(Op::Program), 0);
        EXPECT_EQ(r.Rc(Op::Verify), 0);
        const Geometry& g = spec.geometry;
        const E2eRow row{"Wsp", 0x94, g, 1024, {}, {}};
        for (int h = 1; h <= 4; ++h) {
            SCOPED_TRACE("host socket " + std::to_string(h));
            const std::set<uint32_t>& bad = spec.BadOf(h);
            // With 1023 bad, the special blocks move down to 1022 and 1021. The replacement walk
            // starts at 982 and goes up.
            uint32_t sp0 = 1023, next = 982;
            while (bad.count(sp0) != 0) --sp0;
            uint32_t sp1 = sp0 - 1;
            while (bad.count(sp1) != 0) --sp1;
            // 128 bytes give one mask bit for each of 1024 blocks, and 40 bytes give 20 list
            // entries of 16 bits; what is not used stays 0xFF.
            Page mask(128, 0xFF), list(40, 0xFF);
            size_t n = 0;
            for (uint32_t b : bad) {
                // Bad blocks in the reserve appear in neither mask nor list; they are just passed
                // over. For bad blocks 3 and 982, block 3 goes to 983 and next ends at 984.
                if (b >= 982) continue;
                while (bad.count(next) != 0) ++next;
                EXPECT_EQ(r.Socket(h).Page(next, 1), ImagePage(row, spec.image, b, 1)) << "bad " << b;
                ++next;
                // A bad block is a cleared bit, lowest bit first: block 700 is byte 87, bit 4,
                // which turns 0xFF into 0xEF.
                mask[b / 8] = static_cast<uint8_t>(mask[b / 8] & ~(1u << (b % 8)));
                StoreLE16(&list[2 * n++], static_cast<uint16_t>(b));
            }
            // Image data follows the logical number even when the physical block moves: with 1023
            // bad, logical 1023 lies on 1022 and logical 1022 on 1021.
            for (auto [logical, phys] : {std::pair<uint32_t, uint32_t>{1023, sp0}, {1022, sp1}}) {
                Page p0 = ImagePage(row, spec.image, logical, 0);
                // Must follow the loop above, since the field holds next after all replacements:
                // 982, stored as D6 03, on a socket without bad blocks.
                StoreLE16(&p0[12], static_cast<uint16_t>(next));
                EXPECT_EQ(r.Socket(h).Page(phys, 0), p0);
                Page p3 = ImagePage(row, spec.image, logical, 3);
                std::copy(mask.begin(), mask.end(), p3.begin());
                EXPECT_EQ(r.Socket(h).Page(phys, 3), p3);
                Page p4 = ImagePage(row, spec.image, logical, 4);
                std::copy(list.begin(), list.end(), p4.begin());
                EXPECT_EQ(r.Socket(h).Page(phys, 4), p4);
                EXPECT_EQ(r.Socket(h).Page(phys, 5), ImagePage(row, spec.image, logical, 5));
            }
            EXPECT_TRUE(r.Socket(h).Erased(990, 0));  // the unused reserved area
        }
        EXPECT_EQ(r.liveBuffers, 0u);
    }
}

}  // namespace

namespace {

// Pantech H9 on the FMND1G08U3B, boot partition of 8 blocks: per socket pages 0..7 of the
// boot partition's first block hold the system block with the bad blocks the boot
// partition's walk passed over; the image blocks follow on the good blocks in order.
TEST(PantechJob, SystemBlockAndBootPartitionOnFourSockets) {
    for (Path path : kAllPaths) {
        SCOPED_TRACE(PathName(path));
        JobSpec spec;
        spec.path = path;
        spec.scheme = 0x76;
        spec.settings["Pantech_Skip: Boot and DMSS Size (in blocks)"] = 8;
        spec.image = PatternImage(spec.geometry, 12, 3);
        spec.bad = {{{3}, {5, 200}, {1, 2, 9}, {}}};
        spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
        const JobResult r = RunJob(spec);
        EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
        ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
        EXPECT_TRUE(r.fails.empty());
        EXPECT_EQ(r.Rc(Op::Program), 0);
        EXPECT_EQ(r.Rc(Op::Verify), 0);
        const E2eRow row{"Pantech", 0x76, spec.geometry, 12, {}, {}};
        for (int h = 1; h <= 4; ++h) {
            SCOPED_TRACE("host socket " + std::to_string(h));
            const std::set<uint32_t>& bad = spec.BadOf(h);
            // The helper takes three lists; only the first is filled, the other two stay empty.
            std::vector<uint32_t> lists[3];
            uint32_t phys = 0;
            // Walks logical blocks over good physical ones. For bad blocks 1, 2 and 9, logical 1
            // lands on 3 and logical 7 on 10, the list becomes 1, 2, 9 and phys ends at 11. Bad
            // block 200 is never reached, so it is not listed.
            for (uint32_t l = 0; l < 8; ++l, ++phys) {
                while (bad.count(phys) != 0) lists[0].push_back(phys++);
                // Page 2 of logical block 0 belongs to the system block and is compared below
                // instead.
                if (l > 0) {
                    EXPECT_EQ(r.Socket(h).Page(phys, 2), ImagePage(row, spec.image, l, 2)) << "logical " << l;
                }
            }
            const auto src = pantechtest::SourceBlock(lists);
            for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.Socket(h).Page(0, i), pantechtest::SystemPage(src, i)) << i;
            EXPECT_EQ(r.Socket(h).Page(0, 8), ImagePage(row, spec.image, 0, 8));
            EXPECT_TRUE(r.Socket(h).Erased(phys, 0));  // logical 8..11 are out of the job
        }
        EXPECT_EQ(r.liveBuffers, 0u);
    }
}

}  // namespace

namespace {

// ADI HiFFS on a 1024-block small-page device, R 20, two map copies (logical 1002 and 1003):
// per socket the boot blocks on the good blocks from 0, the main area's bad blocks on the
// good blocks from 1023 down and both map copies on the two lowest good blocks from 1002,
// read back against map pages built here from the worked entries.
TEST(HiffsJob, MapCopiesBootAreaAndReplacementsOnFourSockets) {
    for (Path path : kAllPaths) {
        SCOPED_TRACE(PathName(path));
        JobSpec spec;
        spec.path = path;
        spec.scheme = 0xA3;
        spec.settings["HiFFS Version"] = 0;
        spec.settings["BootCode SizeBlock"] = 4;
        spec.geometry = SmallPages(1024);
        spec.image = PatternImage(spec.geometry, 1004, 7);
        spec.windowBlocks = 256;
        spec.bad = {{{3}, {12, 1023}, {9, 1002}, {}}};
        spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
        const JobResult r = RunJob(spec);
        EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
        ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
        EXPECT_TRUE(r.fails.empty());
        EXPECT_EQ(r.Rc(Op::Program), 0);
        EXPECT_EQ(r.Rc(Op::Verify), 0);
        const Geometry& g = spec.geometry;
        const E2eRow row{"Hiffs", 0xA3, g, 1004, {}, {}};
        for (int h = 1; h <= 4; ++h) {
            SCOPED_TRACE("host socket " + std::to_string(h));
            const std::set<uint32_t>& bad = spec.BadOf(h);
            // Keyed by the offset from block 1002, so the 22 reserved blocks are entries 0 to 21.
            std::map<uint32_t, uint32_t> entries;
            for (uint32_t b : bad)
                if (b >= 1002) entries[b - 1002] = 0x00FFFFF9;
            std::vector<uint32_t> maps;
            // With 1002 bad, the copies lie on 1003 and 1004. Both blocks must be known before the
            // map pages are built, because each copy lists them.
            for (uint32_t b = 1002; maps.size() < 2; ++b)
                if (bad.count(b) == 0) maps.push_back(b), entries[b - 1002] = 0x00FFFFFC;
            uint32_t cand = 1023;
            for (uint32_t b : bad) {
                // Blocks below 8 are handled by shifting, not by the map. Bad blocks 1002 to 1004
                // still take a replacement: for 9 and 1002, entry 21 holds 9 and entry 20 holds
                // 1002, while entry 0 keeps its bad mark.
                if (b < 8 || b > 1004) continue;
                while (bad.count(cand) != 0) --cand;
                entries[cand - 1002] = b;
                // Blocks from 1002 up have no main-area image data to find on the replacement.
                if (b < 1002) {
                    EXPECT_EQ(r.Socket(h).Page(cand, 1), ImagePage(row, spec.image, b, 1)) << "bad " << b;
                }
                --cand;
            }
            for (uint32_t copy = 0; copy < 2; ++copy) {
                EXPECT_EQ(r.Socket(h).Page(maps[copy], 0),
                          hiffstest::MapPage(entries, 22, copy, 0, g.mainBytes, g.spareBytes))
                    << copy;
                EXPECT_EQ(r.Socket(h).Page(maps[copy], 1), Page(g.PageBytes(), 0xFF)) << copy;
            }
            // Boot blocks slide past bad ones: with block 3 bad, logical 3 lies on block 4.
            uint32_t phys = 0;
            for (uint32_t l = 0; l < 4; ++l, ++phys) {
                while (bad.count(phys) != 0) ++phys;
                EXPECT_EQ(r.Socket(h).Page(phys, 2), ImagePage(row, spec.image, l, 2)) << "boot " << l;
            }
            EXPECT_EQ(r.Socket(h).Page(17, 0), ImagePage(row, spec.image, 17, 0));
            // Block 4 is in use only when block 3 is bad, so the erased check is waived on that
            // socket.
            EXPECT_TRUE(r.Socket(h).Erased(4, 0) || bad.count(3) != 0);  // logical 4..7 out of the job
        }
        EXPECT_EQ(r.liveBuffers, 0u);
    }
}

}  // namespace
