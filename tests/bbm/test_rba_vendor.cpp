// Reserved-block-area tables (RBALGE25 0x113, RBALGE22 0x118, RBALGE14 0x115, BCM 0xc1,
// HYUNDAI 0xda): per case the table page of the socket byte for byte against a page built
// here from the worked pairs, the table copies and the block map; the set-up errors; the
// state after a failed set-up; the buffers.
#include <cstring>

#include "ReservedAreaUtil.h"
#include "codecs/Hamming.h"
#include "codecs/RbaCodes.h"
#include "include/ByteOrder.h"
#include "schemes/rba_vendor/RbaScheme.h"

using namespace bbmtest;

namespace {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// These ids pick the scheme to build, and ExpectedPage and the tests also branch on them, since
// the layouts differ in byte order, sector arrangement and parity code.
constexpr uint32_t kLge25 = 0x113;
constexpr uint32_t kLge22 = 0x118;
constexpr uint32_t kLge14 = 0x115;
constexpr uint32_t kBcm = 0xC1;
constexpr uint32_t kHyundai = 0xDA;

// The bad blocks in order, replaced from `top` down (no bad reserved block among them).
Pairs Descending(const std::set<uint32_t>& bad, uint32_t top) {
    Pairs p;
    // A std::set iterates in ascending order, so the lowest bad block takes the highest
    // replacement: Range(100, 63) with top 1023 gives 100 -> 1023 down to 162 -> 961.
    for (uint32_t b : bad) p.push_back({b, top--});
    return p;
}
// Half-open run of n blocks: Range(10, 20) is 10 to 29, and n = 0 gives an empty set.
std::set<uint32_t> Range(uint32_t lo, uint32_t n) {
    std::set<uint32_t> s;
    for (uint32_t i = 0; i < n; ++i) s.insert(lo + i);
    return s;
}

// One worked example for the first socket. Header and pair values are given outright because they
// do not simply follow from `bad`: Lge25Bad1976 has one bad block and one pair but a count of 0,
// while BcmBad960 has a count of 1 and no pair.
struct RbaCase {
    const char* name;
    uint32_t id;
    uint32_t blocks;
    std::set<uint32_t> bad;
    uint32_t count;
    // Goes to byte 8 of the LGE and BCM header. The HYUNDAI page has no such field, so
    // ExpectedPage does not use the value there.
    uint32_t next;
    // Listed in the page in this order, and also expected of the block map unless the bad block is
    // itself a table block.
    Pairs pairs;
    std::vector<uint32_t> copies;  // physical blocks of the logical table blocks
    Pairs maps;                    // further logical -> physical checks
    // True where the bad block itself fails the socket. One fail report is then expected, but the
    // table is still built and the power-up goes on.
    bool socketFails = false;
    // Must cover the size of `bad`, or the socket fails for the number alone; the case with 63 bad
    // blocks raises it to 64.
    uint32_t maxBad = 20;
};

// The table page as the target reads it, written from the case's numbers.
Bytes ExpectedPage(const RbaCase& c) {
    // 2048 main bytes plus 64 spare bytes, which is the same length as the four 528-byte sectors
    // that RBALGE14 lays end to end.
    Bytes page(kPageBytes, 0x00);
    const size_t slots = c.bad.size();
    if (c.id == kHyundai) {
        // HYUNDAI keeps 0xFF wherever nothing is written. Pairs are two little-endian 16-bit
        // numbers from byte 4 on, so 7 -> 1020 as the first pair reads 07 00 FC 03.
        std::memset(page.data(), 0xFF, kMainBytes);
        page[0] = 0x81, page[1] = 0x7E;
        StoreLE16(&page[2], static_cast<uint16_t>(c.count));
        for (size_t i = 0; i < c.pairs.size(); ++i) {
            StoreLE16(&page[4 + 4 * i], static_cast<uint16_t>(c.pairs[i].first));
            StoreLE16(&page[6 + 4 * i], static_cast<uint16_t>(c.pairs[i].second));
        }
        std::memset(&page[kMainBytes], 0xFF, kSpareBytes);
        // Computed after the pairs are in place, because the code depends on them, and stored
        // inverted at spare bytes 6 to 8.
        const auto h = Hamming512_3B(page.data());
        for (int k = 0; k < 3; ++k) page[kMainBytes + 6 + k] = static_cast<uint8_t>(h[k] ^ 0xFF);
        return page;
    }
    // Room for the header and one 8-byte slot per bad block, with 2048 bytes on top so that the
    // copies of a whole main area below stay inside the buffer even when the table is empty.
    Bytes content(12 + 8 * slots + 2048, 0x00);
    // RBALGE14 alone stores its 32-bit fields little-endian; the other LGE types and BCM are
    // big-endian.
    const bool le = c.id == kLge14;
    auto put = [&](size_t at, uint32_t v) { le ? StoreLE32(&content[at], v) : StoreBE32(&content[at], v); };
    put(0, le ? 0x8192A5A6 : 0x8192A5A7);
    put(4, c.count);
    put(8, c.next);
    // Pair i sits at bytes 12 + 8i and 16 + 8i. In the case with 63 pairs the last one (i = 62)
    // has its bad block at byte 508 and its replacement at byte 512, so it is split between two
    // sectors.
    for (size_t i = 0; i < c.pairs.size(); ++i) put(12 + 8 * i, c.pairs[i].first), put(16 + 8 * i, c.pairs[i].second);
    if (le) {
        // RBALGE14 interleaves data and spare: 512 content bytes, 6 bytes of 0xFF and 10 parity
        // bytes per sector, so content byte 512 lands at page byte 528. The parity comes last
        // because it is worked out over a sector that is already filled.
        for (size_t q = 0; q < 4; ++q) {
            std::memcpy(&page[528 * q], &content[512 * q], 512);
            std::memset(&page[528 * q + 512], 0xFF, 6);
            RS10_T4(&page[528 * q]);
        }
        return page;
    }
    // The other types keep the main area in one piece and gather the spare bytes behind it. Each
    // 512-byte sector has 16 spare bytes, with its 7 parity bytes at offsets 9 to 15.
    std::memcpy(page.data(), content.data(), kMainBytes);
    std::memset(&page[kMainBytes], 0xFF, kSpareBytes);
    for (size_t q = 0; q < 4; ++q)
        RbaSectorParity(c.id == kBcm ? RbaBch::Bch13T4 : RbaBch::Bch14T4, &page[512 * q], &page[kMainBytes + 16 * q + 9]);
    return page;
}

// Replacements run down from the top of the reserved area and pass over bad blocks there. With 5
// and 2047 bad on RBALGE25, 2047 cannot serve, so 5 goes to 2046 and the next free block is 2045;
// the count is 2 although one pair is listed. HYUNDAI starts at 1021, because 1022 and 1023 hold
// the tables.
std::vector<RbaCase> Cases() {
    // The two copies take the lowest and the highest good block of the table range. RBALGE25 uses
    // 1976 to 1983, so a bad 1976 moves the first copy to 1977; BCM uses 960 to 991, so a bad 991
    // moves the second to 990. HYUNDAI keeps 1022 even when it is bad, and the socket fails
    // instead.
    return {
        {"Lge25None", kLge25, 2048, {}, 0, 2047, {}, {1976, 1983}, {{5, 5}, {1975, 1975}}},
        {"Lge25Bad5And9", kLge25, 2048, {5, 9}, 2, 2045, {{5, 2047}, {9, 2046}}, {1976, 1983}, {{5, 2047}, {9, 2046}, {6, 6}}},
        {"Lge25Bad5And2047", kLge25, 2048, {5, 2047}, 2, 2045, {{5, 2046}}, {1976, 1983}, {{5, 2046}}},
        {"Lge25Bad1976", kLge25, 2048, {1976}, 0, 2046, {{1976, 2047}}, {1977, 1983}, {}},
        {"Lge22None", kLge22, 4096, {}, 0, 4095, {}, {3952, 3967}, {}},
        {"Lge22Bad3953And3967", kLge22, 4096, {3953, 3967}, 0, 4093, {{3953, 4095}, {3967, 4094}}, {3952, 3966}, {}},
        {"Lge14Bad5And9", kLge14, 1024, {5, 9}, 2, 1021, {{5, 1023}, {9, 1022}}, {0}, {{5, 1023}, {6, 6}, {9, 1022}}},
        {"Lge14TablePast512Bytes", kLge14, 1024, Range(100, 63), 63, 960, Descending(Range(100, 63), 1023), {0},
         {{100, 1023}, {162, 961}}, false, 64},
        {"BcmNone", kBcm, 1024, {}, 0, 1023, {}, {960, 991}, {{959, 959}}},
        {"BcmBad3And1023", kBcm, 1024, {3, 1023}, 2, 1021, {{3, 1022}}, {960, 991}, {{3, 1022}}},
        {"BcmBad960", kBcm, 1024, {960}, 1, 1022, {}, {961, 991}, {}},
        {"BcmBad991", kBcm, 1024, {991}, 0, 1023, {}, {960, 990}, {}},
        {"HyundaiNone", kHyundai, 1024, {}, 0, 1021, {}, {1022, 1023}, {{1001, 1001}}},
        {"HyundaiBad7And1021", kHyundai, 1024, {7, 1021}, 2, 1019, {{7, 1020}}, {1022, 1023}, {{7, 1020}}},
        {"HyundaiBad1022", kHyundai, 1024, {1022}, 0, 1021, {}, {1022, 1023}, {}, true},
        {"Hyundai20BadUserBlocks", kHyundai, 1024, Range(10, 20), 20, 1001, Descending(Range(10, 20), 1021),
         {1022, 1023}, {{29, 1002}}},
    };
}

class RbaVendor : public ReservedAreaTest {
protected:
    BadBlockMgr::BB_SCHEME_PARAMS GeometryOf(uint32_t blocks, uint32_t maxBad = 20) {
        BadBlockMgr::BB_SCHEME_PARAMS p = Params(blocks);
        // Device and image get the same length here, so the set-up checks on image size pass
        // unless a test changes one of them.
        p.dwDevBlocks = blocks;
        p.dwMaxBadBlks = maxBad;
        return p;
    }
    RbaScheme* Up(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p, const std::set<uint32_t>& bad) {
        // Has to be set before the build: RBALGE14 refuses to set up unless this setting is
        // present and 0.
        if (id == kLge14) host.SetSetting("Check BB Marker In DataFile", 0);
        auto* s = dynamic_cast<RbaScheme*>(BuildReady(id, p));
        // The list holds one set, so the bad blocks belong to the first socket and the other three
        // have none. Tests rely on those as the untouched reference.
        if (s != nullptr) Report(s, {bad});
        return s;
    }
};

class RbaCases : public RbaVendor, public ::testing::WithParamInterface<RbaCase> {};

TEST_P(RbaCases, TablePageCopiesAndMapAsWorkedOut) {
    const RbaCase& c = GetParam();
    RbaScheme* s = Up(c.id, GeometryOf(c.blocks, c.maxBad), c.bad);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    // False means that the power-up continues, which also holds when this socket is reported as
    // failed.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.FailReports().size(), c.socketFails ? 1u : 0u);

    const Bytes want = ExpectedPage(c);
    const Bytes got(s->TablePage(0), s->TablePage(0) + kPageBytes);
    // ASSERT stops at the first differing byte, so a wrong layout gives one message with its
    // position instead of thousands.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "page byte " << i;
    // A socket without bad blocks: the header alone.
    EXPECT_EQ(LoadBE16(s->TablePage(1)), c.id == kHyundai ? 0x817E : c.id == kLge14 ? 0xA6A5 : 0x8192);

    // The scheme's logical table blocks are looked up rather than written down, since a bad block
    // changes the physical place and not the logical number.
    for (size_t t = 0; t < c.copies.size(); ++t)
        EXPECT_EQ(Translate(s, s->Areas().tables[t])[0], c.copies[t]) << "table " << t;
    for (auto [l, ph] : c.maps) EXPECT_EQ(Translate(s, l)[0], ph) << "logical " << l;
    // A table block is left out because it follows `copies` and not its pair. With 1976 bad the
    // page lists 1976 -> 2047, yet logical block 1976 translates to 1977.
    for (auto [bad, repl] : c.pairs)
        if (bad != s->Areas().tables[0] && bad != s->Areas().tables[1]) {
            EXPECT_EQ(Translate(s, bad)[0], repl) << "listed " << bad;
        }
    // Socket 1 has no bad blocks, so block 3 stays in place there even in BcmBad3And1023, where
    // socket 0 moves it to 1022.
    EXPECT_EQ(Translate(s, 3)[1], 3u);
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(Rba, RbaCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Paging ----
TEST_F(RbaVendor, TableBlocksCarryTheTablePageAndTheFillerOrTheImage) {
    // `table` is a logical block number. `filler` tells whether the pages behind the table page
    // come from the scheme's own filler or from the image.
    struct Row {
        uint32_t id, blocks, table;
        bool filler;
    };
    for (const Row& r : {Row{kLge25, 2048, 1977, true}, Row{kLge14, 1024, 0, true}, Row{kBcm, 1024, 991, false},
                         Row{kHyundai, 1024, 1022, false}}) {
        const auto p = GeometryOf(r.blocks);
        ImagePageInfo w = Window(p, r.blocks);
        RbaScheme* s = Up(r.id, p, {});
        ASSERT_NE(s, nullptr) << r.id;
        ASSERT_FALSE(s->BadBlocksReadNotify());
        // Page 0 differs from socket to socket, hence the SET mode with a separate table page for
        // each of the four.
        const Handed t = Pages(s, r.table, 0, w);
        EXPECT_EQ(t.mode, BadBlockMgr::DATA_MODE_SET);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(t.data[k], s->TablePage(k));
        // Any page after the table would do for this check; page 5 stands for the rest of the
        // block.
        const Handed o = Pages(s, r.table, 5, w);
        EXPECT_EQ(o.mode, r.filler ? BadBlockMgr::DATA_MODE_SET : BadBlockMgr::DATA_MODE_GANG);
        if (r.filler) {
            Bytes filler(kPageBytes, 0x00);
            if (r.id == kLge14) {
                for (size_t q = 0; q < 4; ++q) {
                    std::memset(&filler[528 * q + 512], 0xFF, 6);
                    RS10_T4(&filler[528 * q]);
                }
                // Fixed parity bytes for an all-zero sector, so RS10_T4 is held against a known
                // result and not just against itself.
                EXPECT_EQ(Bytes(filler.begin() + 518, filler.begin() + 528),
                          (Bytes{0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA}));
            } else {
                std::memset(&filler[kMainBytes], 0xFF, kSpareBytes);
                for (size_t q = 0; q < 4; ++q) {
                    // Fixed parity for an all-zero sector, placed where ExpectedPage puts the
                    // computed parity.
                    const Bytes ee{0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19};
                    std::memcpy(&filler[kMainBytes + 16 * q + 9], ee.data(), 7);
                }
            }
            ASSERT_NE(o.data[0], nullptr);
            EXPECT_EQ(Bytes(o.data[0], o.data[0] + kPageBytes), filler);
            // The filler is the same for all sockets, so one buffer serves the four pointers
            // although the mode is SET.
            for (int k = 1; k < 4; ++k) EXPECT_EQ(o.data[k], o.data[0]);
        } else {
            ASSERT_NE(o.data[0], nullptr);
            EXPECT_EQ(0, std::memcmp(o.data[0], ImagePage(r.table, 5), kPageBytes));
        }
        // Block 3 is neither bad nor a table block, so its page comes straight from the image and
        // is shared by the sockets.
        const Handed u = Pages(s, 3, 2, w);
        EXPECT_EQ(u.mode, BadBlockMgr::DATA_MODE_GANG);
        ASSERT_NE(u.data[0], nullptr);
        EXPECT_EQ(0, std::memcmp(u.data[0], ImagePage(3, 2), kPageBytes));
        // Ends this row's scheme before the next is built; the check after the loop then covers
        // all four.
        DestroyAll();
    }
    ExpectNoBufferLeft();
}

// `prog` is one past the last logical block to be handled, for example 1978 when the second table
// block is 1977. `in` and `out` are blocks that must and must not stay selected.
struct SelectionRow {
    const char* name;
    uint32_t id, blocks, prog;
    std::vector<uint32_t> in, out;
};

class RbaSelection : public RbaVendor, public ::testing::WithParamInterface<SelectionRow> {};

TEST_P(RbaSelection, KeepsTheTableBlocksAndDropsTheReservedArea) {
    const SelectionRow& r = GetParam();
    RbaScheme* s = Up(r.id, GeometryOf(r.blocks), {});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), r.prog);
    EXPECT_EQ(s->NumBlocksReadGet(), r.prog);
    // The selection is finer than the count. BCM counts 992 blocks but drops 961 to 990 between
    // its table blocks, and HYUNDAI counts all 1024 but drops 1002 to 1021.
    for (uint32_t b : r.in) EXPECT_EQ(host.SectorSelectedGet(1, b), 1) << b;
    for (uint32_t b : r.out) EXPECT_EQ(host.SectorSelectedGet(1, b), 0) << b;
}

INSTANTIATE_TEST_SUITE_P(
    Rba, RbaSelection,
    ::testing::Values(SelectionRow{"Lge25", kLge25, 2048, 1978, {1975, 1976, 1977}, {1978, 1983, 1984, 2047}},
                      SelectionRow{"Lge14", kLge14, 1024, 960, {0, 959}, {960, 1023}},
                      SelectionRow{"Bcm", kBcm, 1024, 992, {959, 960, 991}, {961, 990, 992, 1023}},
                      SelectionRow{"Hyundai", kHyundai, 1024, 1024, {1001, 1022, 1023}, {1002, 1021}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Set-up errors: each ends Initialize; nothing is translated or served afterwards ----
struct ErrorCase {
    const char* name;
    uint32_t id;
    uint32_t blocks;
    // Below `blocks` it becomes a job image that is too short; otherwise it is written into the
    // geometry, which lets 2049 exceed a device of 2048.
    uint32_t imgBlocks;
    int markCheck;  // -1: absent
    const char* text;
};

class RbaErrors : public RbaVendor, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RbaErrors, ReportsAndLeavesNothingUsable) {
    const ErrorCase& c = GetParam();
    auto p = GeometryOf(c.blocks);
    // The length is given in bytes and ends 100 bytes before a block boundary, so the last block
    // of the image is only partly filled.
    if (c.imgBlocks < c.blocks)  // the job's image ends before the device does
        host.SetJobParam(18, std::to_string(uint64_t{c.imgBlocks} * kBlockBytes - 100));
    else
        p.dwImgBlocks = c.imgBlocks;
    // Absent and 1 are separate cases, because a missing setting must be refused just like a wrong
    // one.
    if (c.markCheck >= 0) host.SetSetting("Check BB Marker In DataFile", static_cast<uint32_t>(c.markCheck));
    auto* s = Build(c.id, p);
    ASSERT_NE(s, nullptr);
    // Initialize is called by hand here since it is expected to report an error, and exactly one.
    s->Initialize();
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], std::string("553 ") + c.text);
    // True stops the power-up, so a host that goes on after the error is still held back here.
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(Translate(s, 1), (std::vector<uint32_t>(4, BadBlockMgr::kNoBlock)));
    // The window covers blocks 0 to 3 and therefore holds block 1. A null pointer is then due to
    // the failed set-up and not to the range of the window.
    ImagePageInfo w = Window(GeometryOf(4), 4);
    const Handed h = Pages(s, 1, 0, w);
    for (const uint8_t* d : h.data) EXPECT_EQ(d, nullptr);
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Rba, RbaErrors,
    ::testing::Values(
        ErrorCase{"Lge25OnThisDevice", kLge25, 1024, 1024, -1, "RBA area exceeds device size."},
        ErrorCase{"Lge22On2048", kLge22, 2048, 2048, -1, "RBA area exceeds device size."},
        ErrorCase{"Lge25ImageExceedsDevice", kLge25, 2048, 2049, -1, "Image blks exceed device blks"},
        ErrorCase{"Lge25ShortImage", kLge25, 2048, 1977, -1, "Image blks do not reach the table blocks"},
        ErrorCase{"BcmShortImage", kBcm, 1024, 991, -1, "Image blks do not reach the table blocks"},
        ErrorCase{"HyundaiShortImage", kHyundai, 1024, 1023, -1, "Image blks do not reach the table blocks"},
        ErrorCase{"BcmBelow1024Blocks", kBcm, 1000, 1000, -1, "RBA area exceeds device size."},
        ErrorCase{"Lge14MarkCheckAbsent", kLge14, 1024, 1024, -1,
                  "RBALGE14 needs 'Check BB Marker In DataFile' 0: block 0 holds 0x00 at its bad-block mark"},
        ErrorCase{"Lge14MarkCheckOn", kLge14, 1024, 1024, 1,
                  "RBALGE14 needs 'Check BB Marker In DataFile' 0: block 0 holds 0x00 at its bad-block mark"},
        ErrorCase{"Lge14BelowTheReservedArea", kLge14, 960, 960, 0, "RBA area exceeds device size."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RbaVendor, FailedAllocationIsReportedAndEverythingTakenIsReturned) {
    for (uint32_t id : {kLge25, kLge14, kBcm, kHyundai}) {
        const uint32_t blocks = id == kLge25 ? 2048 : 1024;
        // `ok` allocations succeed before the rest fail, which moves the failure through the
        // set-up one buffer at a time.
        for (int64_t ok = 0; ok < 6; ++ok) {
            const size_t before = host.Errors().size();
            host.FailAllocAfter(ok);
            if (id == kLge14) host.SetSetting("Check BB Marker In DataFile", 0);
            auto* s = Build(id, GeometryOf(blocks));
            if (s != nullptr) s->Initialize();
            host.ClearAllocFailures();
            // The scheme object itself may be what could not be made; then there is nothing to
            // initialize or destroy.
            if (s == nullptr) continue;
            // With a larger `ok` the set-up may get all it needs, so an error is examined only if
            // a new one was added. The log grows over the loop, and `before` is the index of the
            // first new entry.
            if (host.Errors().size() > before) {
                EXPECT_EQ(host.Errors()[before].code, 553u) << id << " " << ok;
                EXPECT_TRUE(s->BadBlocksReadNotify());
            }
            DestroyAll();
            EXPECT_TRUE(host.LiveBuffers().empty()) << id << " " << ok;
        }
    }
}

TEST_F(RbaVendor, ClampsTheBadBlockLimitToTheReservedArea) {
    RbaScheme* s = Up(kHyundai, GeometryOf(1024, 100), Range(10, 21));
    ASSERT_NE(s, nullptr);
    // The geometry asks for 100, but the reserved area 1002 to 1021 has 20 blocks to give.
    EXPECT_EQ(s->m_blk_bad_max, 20u);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);  // 21 bad blocks on a socket that may have 20
    EXPECT_EQ(host.FailReports()[0].mask, 1u);
}

TEST_F(RbaVendor, HostStopOnAFailedSocketEndsThePowerUp) {
    host.SetFailReportAnswer(0);
    // Block 1023 holds a table, so its being bad fails the socket. The answer 0 set above then
    // turns the usual false of BadBlocksReadNotify into true.
    RbaScheme* s = Up(kHyundai, GeometryOf(1024), {1023});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

TEST_F(RbaVendor, BcmWithoutTwoGoodTableBlocksFailsTheSocketOnce) {
    std::set<uint32_t> bad = Range(961, 31);  // 961 .. 991 bad: only 960 is good
    // The limit of 32 lies above the 31 bad blocks, so the single fail report comes from the
    // missing table block and not from the number.
    RbaScheme* s = Up(kBcm, GeometryOf(1024, 32), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_NE(host.EventLogText().find("Not enough blocks for bad block table area 991 on DUT4 \n"), std::string::npos);
    EXPECT_EQ(Translate(s, 960)[0], 960u);
    EXPECT_EQ(Translate(s, 991)[0], BadBlockMgr::kNoBlock);
}

TEST_F(RbaVendor, Lge25BadBlock0FailsTheSocketAndStillBuildsTheTable) {
    RbaScheme* s = Up(kLge25, GeometryOf(2048), {0, 7});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_NE(host.EventLogText().find("0 block is bad block on DUT4 \n"), std::string::npos);
    EXPECT_EQ(host.FailReports().size(), 2u);  // the power-up check and the map step
    // The first pair starts at byte 12, so block 0 is listed like any other bad block and gets the
    // topmost replacement.
    EXPECT_EQ(LoadBE32(s->TablePage(0) + 12), 0u);
    EXPECT_EQ(LoadBE32(s->TablePage(0) + 16), 2047u);
}

}  // namespace

namespace {

constexpr uint32_t kWsp = 0x94;

class WspTest : public RbaVendor {
protected:
    // Both sizes are in bytes. 40 bytes hold 20 two-byte list entries, and the same number sets
    // the reserved blocks: 1024 - 2 - 40 = 982, so they are 982 to 1021. 128 mask bytes give one
    // bit to each of 1024 blocks.
    RbaScheme* Wsp(const std::set<uint32_t>& bad, uint32_t bbtSize = 40, uint32_t maskSize = 128) {
        host.SetSetting("Bad Block Table Size", bbtSize);
        host.SetSetting("Bit Mask Table Size", maskSize);
        return Up(kWsp, GeometryOf(1024, 20), bad);
    }
};

TEST_F(WspTest, Bbt40Bad5OnOneSocket) {
    const auto p = GeometryOf(1024);
    ImagePageInfo w = Window(p, 1024);
    RbaScheme* s = Wsp({5, 1023});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    // Replacements run upwards here, so the first bad user block gets 982. Since 1023 is bad on
    // this socket, both table blocks slip down by one, to 1022 and 1021.
    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{982, 5, 5, 5}));
    EXPECT_EQ(Translate(s, 1023), (std::vector<uint32_t>{1022, 1023, 1023, 1023}));
    EXPECT_EQ(Translate(s, 1022), (std::vector<uint32_t>{1021, 1022, 1022, 1022}));
    EXPECT_EQ(Translate(s, 982)[1], BadBlockMgr::kNoBlock);
    EXPECT_EQ(Translate(s, 1021)[1], BadBlockMgr::kNoBlock);
    EXPECT_EQ(host.SectorSelectedGet(1, 982), 0);
    EXPECT_EQ(host.SectorSelectedGet(1, 1021), 0);
    EXPECT_EQ(host.SectorSelectedGet(1, 1022), 1);

    // Page 0: the image page with the next free reserved block (983) at bytes 12-13.
    auto expectRow = [&](uint32_t blk, uint32_t page, int socket, const Bytes& patch, size_t at) {
        Bytes want(ImagePage(blk, page), ImagePage(blk, page) + kPageBytes);
        std::copy(patch.begin(), patch.end(), want.begin() + long(at));
        WspSpareCode(want.data(), want.data() + kMainBytes);
        const Handed h = Pages(s, blk, page, w);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(Bytes(h.data[socket], h.data[socket] + kPageBytes), want) << blk << "/" << page;
    };
    expectRow(1023, 0, 0, {0xD7, 0x03}, 12);
    expectRow(1023, 0, 1, {0xD6, 0x03}, 12);  // no replacement: the reserved area's start
    Bytes mask(128, 0xFF);
    // 0xDF has bit 5 of byte 0 cleared, which marks block 5. Block 1023 is bad as well but is
    // neither masked nor listed, as it is a table block.
    mask[0] = 0xDF;
    expectRow(1022, 3, 0, mask, 0);
    Bytes list(40, 0xFF);
    list[0] = 0x05, list[1] = 0x00;
    expectRow(1023, 4, 0, list, 0);
    const Handed other = Pages(s, 1023, 5, w);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    ExpectNoBufferLeft();
}

// A 16-bit device (1024 + 32 words): the rows are laid over the image page with the bytes
// of every word exchanged, coded, and exchanged back.
TEST_F(WspTest, SixteenBitDeviceLaysTheRowsOverExchangedWords) {
    auto p = Params(1024, kMainBytes / 2, 16);
    p.dwMaxBadBlks = 20;
    ImagePageInfo w = Window(p, 1024);
    // The settings are made here because the Wsp helper always builds an 8-bit geometry.
    host.SetSetting("Bad Block Table Size", 40);
    host.SetSetting("Bit Mask Table Size", 128);
    auto* s = dynamic_cast<RbaScheme*>(BuildReady(kWsp, p));
    ASSERT_NE(s, nullptr);
    Report(s, {{5}});
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    ASSERT_FALSE(s->BadBlocksReadNotify());
    Bytes list(40, 0xFF);
    list[0] = 0x05, list[1] = 0x00;
    for (auto [page, at, patch] : {std::tuple<uint32_t, size_t, Bytes>{0, 12, {0xD7, 0x03}}, {4, 0, list}}) {
        Bytes want(ImagePage(1023, page), ImagePage(1023, page) + kPageBytes);
        for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
        std::copy(patch.begin(), patch.end(), want.begin() + long(at));
        WspSpareCode(want.data(), want.data() + kMainBytes);
        for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
        const Handed h = Pages(s, 1023, page, w);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(Bytes(h.data[0], h.data[0] + kPageBytes), want) << page;
        // Byte 13 of the device page holds the low byte of 983 (0xD7) after the exchange.
        if (page == 0) {
            EXPECT_EQ(h.data[0][13], 0xD7);
            EXPECT_EQ(h.data[0][12], 0x03);
        }
    }
    ExpectNoBufferLeft();
}

TEST_F(WspTest, OverflowFailsTheSocket) {
    // Four bytes hold two entries, so the third bad block no longer fits and block 3 gets no
    // replacement either.
    RbaScheme* s = Wsp({3, 5, 7}, 4);  // room for two list entries
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_NE(host.EventLogText().find("Bad block Table overflow : 3 bad blocks on DUT4 \n"), std::string::npos);
    EXPECT_EQ(Translate(s, 3)[0], BadBlockMgr::kNoBlock);
}

TEST_F(WspTest, BlockPastTheMaskFailsTheSocket) {
    // Block 100 would need byte 12 of the mask, but this one ends at byte 7.
    RbaScheme* s = Wsp({100}, 40, 8);  // the mask covers blocks 0 .. 63
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.FailReports().size(), 1u);
}

TEST_F(WspTest, SetUpErrors) {
    struct Row {
        uint32_t bbt, mask;
        const char* text;
    };
    // 1024 - 2 - 1022 leaves 0 user blocks, and 2049 is one byte more than the 2048 of the main
    // area.
    for (const Row& r : {Row{1022, 8, "553 'Bad Block Table Size' leaves no blocks below the reserved area"},
                         Row{40, 2049, "553 'Bit Mask Table Size' exceeds the main area of a page"}}) {
        const size_t before = host.Errors().size();
        host.SetSetting("Bad Block Table Size", r.bbt);
        host.SetSetting("Bit Mask Table Size", r.mask);
        auto* s = Build(kWsp, GeometryOf(1024));
        ASSERT_NE(s, nullptr);
        s->Initialize();
        ASSERT_EQ(host.Errors().size(), before + 1);
        EXPECT_EQ(ErrorTexts()[before], r.text);
        EXPECT_TRUE(s->BadBlocksReadNotify());
    }
    uint32_t phys[4];
    const size_t before = host.Errors().size();
    auto* s = Wsp({});
    // 1024 is the first number past the device and gives error 40.
    s->BlockNumTranslate(1024, phys);
    ASSERT_EQ(host.Errors().size(), before + 1);
    EXPECT_EQ(host.Errors()[before].code, 40u);
    ExpectNoBufferLeft();
}

}  // namespace

namespace {

// No two good blocks in 1976 .. 1983: error 553 "." and nothing is translated or served.
TEST_F(RbaVendor, Lge25WithoutTwoGoodTableBlocksReportsAndServesNothing) {
    const auto p = GeometryOf(2048);
    ImagePageInfo w = Window(GeometryOf(4), 4);
    // Unlike BCM, which fails the one socket and goes on, RBALGE25 ends the power-up with an
    // error. The set-up itself succeeded, so this shows up only once the bad blocks are known.
    RbaScheme* s = Up(kLge25, p, Range(1977, 7));  // only 1976 is good
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "553 .");
    EXPECT_EQ(Translate(s, 1), (std::vector<uint32_t>(4, BadBlockMgr::kNoBlock)));
    const Handed h = Pages(s, 1, 0, w);
    for (const uint8_t* d : h.data) EXPECT_EQ(d, nullptr);
    ExpectNoBufferLeft();
}

}  // namespace
