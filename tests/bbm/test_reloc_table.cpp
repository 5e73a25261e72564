// Reserved-area replacement with the "NR" relocation table (Boot Rom 0xe1 and
// BBM_Reserve_BBT 0x11e): the table writer's byte order and bound, the rank iteration
// against the k-th-unlisted oracle, the table page of each socket byte for byte with its
// ECC, the settings and their errors, translation, paging and the buffers.
#include <cstring>
#include <random>

#include "SkipSchemeUtil.h"
#include "bbm/RelocTableNR.h"
#include "codecs/Hamming6B.h"
#include "codecs/Monahans_BCH.h"
#include "schemes/reserved/RelocTableScheme.h"
#include "support/RelocTablePage.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kBootRom = 0xE1;
constexpr uint32_t kReserveBbt = 0x11E;
constexpr uint32_t kLastPage = kPagesPerBlock - 1;
using Bytes = std::vector<uint8_t>;

// The two schemes read their reserved count from differently named settings, so tests that run
// over both IDs get the name here.
const char* RsvName(uint32_t id) {
    return id == kBootRom ? "RBA area: Number of blocks" : "MON: Number of Reserved blocks";
}

// Takes two digits per byte, so "8DAA" gives 8D and AA. The first test in the condition stops the
// second from reading past the terminator, and an odd last digit is dropped.
Bytes FromHex(const char* hex) {
    Bytes b;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        const char t[3] = {hex[i], hex[i + 1], 0};
        b.push_back(static_cast<uint8_t>(std::strtoul(t, nullptr, 16)));
    }
    return b;
}

using reloctable::Ecc;
using reloctable::OracleReplacement;

// Fixes the page sizes to those of the fixture, so callers pass only what differs from case to
// case.
Bytes ExpectedTablePage(const uint8_t* imagePage, const std::vector<uint32_t>& list,
                        const std::vector<uint32_t>& repl, uint32_t R, uint32_t bound, int wordSize, Ecc ecc) {
    return reloctable::ExpectedTablePage(imagePage, kMainBytes, kPageBytes, list, repl, R, bound, wordSize, ecc);
}

class RelocTable : public SkipSchemeTest {
protected:
    // The window points into the fixture's image, so a further call to Window refills the image
    // and leaves pointers from an earlier window unusable. A negative fill numbers the bytes
    // instead of repeating one value.
    ImagePageInfo Window(uint32_t blocks, int fill = -1) {
        image.assign(size_t{kBlockBytes} * blocks, 0);
        // The i / 2112 term shifts the pattern from page to page: byte 0 is 1, and byte 2112 is
        // 27456 + 1 + 1, which is 66 in eight bits. A page taken from the wrong place therefore
        // shows up in a comparison.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = fill >= 0 ? uint8_t(fill) : static_cast<uint8_t>(i * 13 + i / 2112 + 1);
        ImagePageInfo w{};
        w.beg_data_p = image.data();
        // The end pointer is inclusive: it addresses the last byte of the image, not the one after
        // it.
        w.end_data_p = image.data() + image.size() - 1;
        w.num_sectors = 1;
        return w;
    }
    // Pages lie one after another with their spare bytes included, so the step is kPageBytes. The
    // size_t cast keeps the product from being computed in 32 bits on a 64-bit build.
    const uint8_t* ImagePage(uint32_t blk, uint32_t page) const {
        return image.data() + (size_t{blk} * kPagesPerBlock + page) * kPageBytes;
    }
    // Holds the mode and one pointer per socket as PageDataGet left them. The bytes aren't copied,
    // so the pointers are good only while the scheme and the image live.
    struct Pages {
        BadBlockMgr::DATA_MODE_E mode;
        std::vector<unsigned char*> data;
    };
    // The mode goes in as DATA_MODE_SET and may come back changed, so callers check p.mode as well
    // as the pointers.
    Pages Get(BadBlockMgr* s, uint32_t blk, uint32_t page, ImagePageInfo& w) {
        Pages p{BadBlockMgr::DATA_MODE_SET, {}};
        unsigned char* data[4];
        for (auto& d : data) d = image.data();  // stale values that must be overwritten
        s->PageDataGet(blk, page, p.mode, data, w);
        p.data.assign(data, data + 4);
        return p;
    }
    BadBlockMgr* BuildWith(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p,
                           const std::vector<std::pair<std::string, uint32_t>>& settings) {
        // The settings go in before the build, so that they are in place when the scheme sets up
        // its reserved area.
        for (const auto& [n, v] : settings) host.SetSetting(n, v);
        return BuildReady(id, p);
    }
    // Destroys the schemes first, so whatever the host still lists was not given back. Table pages
    // fetched earlier must not be read after this call. ADD_FAILURE doesn't stop the test, so each
    // leftover buffer and each violation is named.
    void ExpectNoBufferLeft() {
        DestroyAll();
        for (const auto& b : host.LiveBuffers()) ADD_FAILURE() << b.bytes << "-byte buffer #" << b.seq << " left";
        for (const auto& v : host.Violations()) ADD_FAILURE() << v;
    }
    // Gives access to the table functions that BadBlockMgr doesn't offer. The result is null if
    // the scheme isn't a RelocTableScheme.
    static RelocTableScheme* Core(BadBlockMgr* s) { return dynamic_cast<RelocTableScheme*>(s); }
    std::vector<uint8_t> image;
};

// ---- The table writer ----

TEST(RelocTableNRWriter, FieldsInEachByteOrderWithTheBound) {
    for (int ws : {1, 2}) {
        SCOPED_TRACE(ws);
        // The page starts as zeros, so each 0xFF found later must have been written by the table
        // writer.
        Bytes page(64, 0x00);
        RelocTableNR t(page.data(), 64, uint32_t(ws));
        ASSERT_TRUE(t.Begin(2));
        ASSERT_TRUE(t.Entry(0, 0x10005, 0x1234, 0x20000));  // blocks stored as their low 16 bits
        // The last argument is the bound. Block 1004 isn't below it, so the replacement 1003 is
        // dropped and 0xFFFF stored, while the block number itself is kept.
        ASSERT_TRUE(t.Entry(1, 1004, 1003, 1004));       // at the bound: 0xFFFF
        // Each field has 16 bits. With one-byte words the low byte comes first, so 1004 = 0x03EC
        // becomes EC 03; with two-byte words each pair is swapped, the signature and the count
        // included.
        const Bytes want8 = {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0x34, 0x12, 0xEC, 0x03, 0xFF, 0xFF};
        const Bytes want16 = {0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x12, 0x34, 0x03, 0xEC, 0xFF, 0xFF};
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 12), ws == 1 ? want8 : want16);
        for (size_t i = 12; i < page.size(); ++i) EXPECT_EQ(page[i], 0xFF) << i;
        // Nothing past the page.
        EXPECT_FALSE(t.Entry(15, 1, 2, 100));
        EXPECT_TRUE(t.Entry(14, 1, 2, 100));
    }
    Bytes page(16, 0x00);
    RelocTableNR wide(page.data(), 16, 4);
    // A word size of 4 is refused before anything is written, which the unchanged page confirms.
    EXPECT_FALSE(wide.Begin(0));
    EXPECT_EQ(page, Bytes(16, 0x00));
    EXPECT_FALSE(RelocTableNR(nullptr, 16, 1).Begin(0));
}

// ---- Rank iteration against the oracle ----

TEST(RankIteration, EqualsTheKthUnlistedBlockOnRandomLists) {
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    std::mt19937 rng(0x5EED);
    for (int round = 0; round < 300; ++round) {
        const uint32_t dev = 64 + rng() % 200;
        const uint32_t R = 1 + rng() % (dev / 4);
        // n never exceeds R. That is what guarantees a good block in the reserved area for each
        // bad block below it.
        const uint32_t n = rng() % (R + 1);
        // The set drops duplicates and keeps the blocks ascending, the order in which ranks are
        // counted. Block 0 is never drawn.
        std::set<uint32_t> pick;
        while (pick.size() < n) pick.insert(1 + rng() % (dev - 1));
        const std::vector<uint32_t> list(pick.begin(), pick.end());
        std::vector<BadBlockMgr::BadBlkTable> table;
        for (uint32_t b : list) table.push_back({b, 0});
        const bool down = (round & 1) == 0;
        // Going down, the end may move below the device end by up to dev / 4 - R blocks. The + 1
        // keeps the modulus from being zero when R equals dev / 4.
        const uint32_t end = down ? dev - rng() % (dev / 4 - R + 1) : dev;
        // Going up, start is at most dev - R, so R blocks always remain between it and the end of
        // the device.
        const uint32_t start = down ? 0 : dev - R - rng() % (dev / 4);
        for (uint32_t B : list) {
            const uint32_t got =
                RelocTableScheme::RankReplacement(table.data(), n, B, down, start, end);
            EXPECT_EQ(got, OracleReplacement(list, B, down, start, end))
                << "dev " << dev << " R " << R << " B " << B << (down ? " down" : " up");
            // A block below the area is replaced inside it.
            if (down && B < end - R) {
                EXPECT_GE(got, end - R);
                EXPECT_LT(got, end);
            }
            if (!down && B < start) {
                EXPECT_GE(got, start);
                EXPECT_LT(got, start + R);
            }
        }
    }
}

// One hand-counted case: want[j] replaces list[j], and list must be ascending. end is exclusive,
// so a downward search begins at end - 1; an upward one begins at start itself.
struct RankRow {
    const char* name;
    std::vector<uint32_t> list;
    bool down;
    uint32_t start, end;
    std::vector<uint32_t> want;  // hand-counted
};
// GoogleTest finds PrintTo by argument-dependent lookup and prints the row's name instead of its
// raw bytes. It has to stay in the namespace of the type.
void PrintTo(const RankRow& r, std::ostream* os) { *os << r.name; }
class RankExamples : public ::testing::TestWithParam<RankRow> {};

// Taking MovedEnd as the example, the search goes down from 999. Block 2 has rank 0 and gets 999;
// 998 is itself listed and is passed over, so block 9 gets 997 and block 998 gets 996.
TEST_P(RankExamples, HandCountedReplacements) {
    const RankRow& r = GetParam();
    std::vector<BadBlockMgr::BadBlkTable> table;
    for (uint32_t b : r.list) table.push_back({b, 0});
    for (size_t j = 0; j < r.list.size(); ++j) {
        const uint32_t got = RelocTableScheme::RankReplacement(table.data(), uint32_t(table.size()), r.list[j], r.down,
                                                               r.start, r.end);
        EXPECT_EQ(got, r.want[j]) << j;
        // The oracle is held to the same hand counts, which supports its use as the reference in
        // the random test and the page tests.
        EXPECT_EQ(got, OracleReplacement(r.list, r.list[j], r.down, r.start, r.end)) << j;
    }
}

// The row names become part of the test names, where GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Examples, RankExamples,
    ::testing::Values(RankRow{"Blocks5And1023Down", {5, 1023}, true, 0, 1024, {1022, 1021}},
                      RankRow{"Blocks5And1023Up", {5, 1023}, false, 1004, 1024, {1004, 1005}},
                      RankRow{"RunOfBadAtTheEnd", {3, 7, 1020, 1021, 1022, 1023}, true, 0, 1024, {1019, 1018, 1017, 1016, 1015, 1014}},
                      RankRow{"RunOfBadAtTheStartUp", {3, 7, 1004, 1005, 1007}, false, 1004, 1024, {1006, 1008, 1009, 1010, 1011}},
                      RankRow{"MovedEnd", {2, 9, 998}, true, 0, 1000, {999, 997, 996}}),
    [](const ::testing::TestParamInfo<RankRow>& i) { return std::string(i.param.name); });

// ---- Table pages, byte for byte ----

struct PageRow {
    const char* name;
    uint32_t id;
    uint8_t bus;
    std::vector<std::pair<std::string, uint32_t>> settings;
    // A std::set keeps the blocks ascending, so position j in the list is also the rank used for
    // the replacement.
    std::vector<std::set<uint32_t>> bad;  // by socket index
    int fill;                             // image byte, -1 = numbered
    bool down;
    // These values feed the oracle, not the scheme. They have to agree by hand with what the row's
    // settings lead to.
    uint32_t start, end, R;
    Ecc ecc;
    // A socket named here has more bad blocks than R and must come out without a table page.
    std::vector<int> failed;  // socket indexes failed by their count
};
void PrintTo(const PageRow& r, std::ostream* os) { *os << r.name; }
// RelocTable already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TablePages : public RelocTable, public ::testing::WithParamInterface<PageRow> {};

TEST_P(TablePages, EachSocketGetsItsTable) {
    const PageRow& r = GetParam();
    // Params takes words, so the main area is divided by the bus width: 2048 bytes are 2048 words
    // at 8 bits and 1024 at 16. The page size in bytes stays the same.
    const auto p = Params(4, kMainBytes * 8 / r.bus, r.bus);
    BadBlockMgr* s = BuildWith(r.id, p, r.settings);
    ASSERT_NE(s, nullptr);
    Report(s, r.bad);
    // False lets power-up go on. That also holds for the row in which one socket fails.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(4, r.fill);
    const Pages got = Get(s, 0, kLastPage, w);
    EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_SET);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const bool failed = std::count(r.failed.begin(), r.failed.end(), k) != 0;
        if (failed) {
            EXPECT_EQ(got.data[k], nullptr);
            continue;
        }
        ASSERT_NE(got.data[k], nullptr);
        const std::vector<uint32_t> list(r.bad[k].begin(), r.bad[k].end());
        std::vector<uint32_t> repl;
        for (uint32_t b : list) repl.push_back(OracleReplacement(list, b, r.down, r.start, r.end));
        // The bound is the first block of the reserved area, 1024 - 20 = 1004 in most rows. A bad
        // block at or above it is listed with 0xFFFF, since it is not in use as a data block.
        const Bytes want = ExpectedTablePage(ImagePage(0, kLastPage), list, repl, r.R, r.end - r.R,
                                             r.bus / 8, r.ecc);
        const Bytes have(got.data[k], got.data[k] + kPageBytes);
        // Stops at the first byte that differs, because one wrong field can change the ECC bytes
        // too and flood the output.
        for (size_t i = 0; i < kPageBytes; ++i)
            if (have[i] != want[i]) {
                ADD_FAILURE() << "byte " << i << ": 0x" << std::hex << int(have[i]) << " instead of 0x" << int(want[i]);
                break;
            }
        // Replacement gives the computed block even where the page shows 0xFFFF: for block 1023 in
        // the list {5, 1023} it is 1021.
        for (size_t j = 0; j < list.size(); ++j) EXPECT_EQ(Core(s)->Replacement(k, uint32_t(j)), repl[j]) << j;
    }
    // The streamed part is evaluated only when the check fails, so the [0] is never applied to an
    // empty list.
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    ExpectNoBufferLeft();
}

// Without a direction setting the search runs downward from the end; the value 0 in kBoot20Up
// turns it upward.
const std::vector<std::pair<std::string, uint32_t>> kBoot20 = {{"RBA area: Number of blocks", 20}};
const std::vector<std::pair<std::string, uint32_t>> kBoot20Up = {{"RBA area: Number of blocks", 20},
                                                                 {"Reserved block direction", 0}};
// The value 4 is what turns the six-byte ECC on for the rows with kReserveBbt; those with 0 or no
// value expect none.
const std::vector<std::pair<std::string, uint32_t>> kRsv20Ecc = {{"MON: Number of Reserved blocks", 20},
                                                                 {"Spare area", 4}};

// BootRomStartMoved covers blocks 1000 to 1009, so block 2 goes to 1009 and 1005 to 1008. With a
// reserve of 3, the socket with three bad blocks still gets its table and the one with four fails.
// ReserveBbtNextMoved searches down from 899, which is bad: block 3 gets 898, 899 gets 897 and
// 1000 gets 896. Block 1000 lies above the moved area but still takes a rank.
INSTANTIATE_TEST_SUITE_P(
    Pages, TablePages,
    ::testing::Values(
        PageRow{"BootRomNoBadBlocks", kBootRom, 8, kBoot20, {{}, {}, {}, {}}, 0xFF, true, 0, 1024, 20, Ecc::BootRom, {}},
        PageRow{"BootRom5And1023Down", kBootRom, 8, kBoot20, {{5, 1023}, {}, {7}, {5, 6, 7, 8}}, -1, true, 0, 1024, 20,
                Ecc::BootRom, {}},
        PageRow{"BootRom5And1023Up", kBootRom, 8, kBoot20Up, {{5, 1023}, {1004}, {}, {1, 1010, 1011}}, -1, false, 1004,
                1024, 20, Ecc::BootRom, {}},
        PageRow{"BootRom16Bit", kBootRom, 16, kBoot20, {{5, 1023}, {}, {300}, {}}, -1, true, 0, 1024, 20, Ecc::BootRom, {}},
        PageRow{"BootRomStartMoved", kBootRom, 8, {{"RBA area: Number of blocks", 10}, {"RBA area: Start block", 1000}},
                {{2, 1005}, {}, {}, {}}, -1, true, 1000, 1010, 10, Ecc::BootRom, {}},
        PageRow{"BootRomCountEqualsReserveAndOneAbove", kBootRom, 8, {{"RBA area: Number of blocks", 3}},
                {{1, 2, 3}, {1, 2, 3, 4}, {}, {1022}}, -1, true, 0, 1024, 3, Ecc::BootRom, {1}},
        PageRow{"ReserveBbtSpareEcc", kReserveBbt, 8, kRsv20Ecc, {{}, {5, 1023}, {9}, {}}, 0xFF, true, 0, 1024, 20,
                Ecc::SixByte, {}},
        PageRow{"ReserveBbtSpareEcc16Bit", kReserveBbt, 16, kRsv20Ecc, {{}, {5, 1023}, {9}, {}}, -1, true, 0, 1024, 20,
                Ecc::SixByte, {}},
        PageRow{"ReserveBbtNoEcc", kReserveBbt, 8, {{"MON: Number of Reserved blocks", 20}, {"Spare area", 0}},
                {{3}, {}, {}, {}}, -1, true, 0, 1024, 20, Ecc::None, {}},
        PageRow{"ReserveBbtNextMoved", kReserveBbt, 8,
                {{"MON: Number of Reserved blocks", 8}, {"MON: Next Block of Reserved Area", 900}},
                {{3, 899, 1000}, {}, {}, {}}, -1, true, 0, 900, 8, Ecc::None, {}},
        PageRow{"ReserveBbtDefaultSixteen", kReserveBbt, 8, {{"MON: Number of Reserved blocks", 16}},
                {{}, {}, {1, 2}, {}}, -1, true, 0, 1024, 16, Ecc::None, {}}),
    [](const ::testing::TestParamInfo<PageRow>& i) { return std::string(i.param.name); });

// The expected bytes are constants here, so an error shared by the scheme and the
// ExpectedTablePage helper would still be noticed.
TEST_F(RelocTable, KnownCodeVectors) {
    // 8-bit Boot Rom page without bad blocks over an erased image: the parity bytes.
    {
        BadBlockMgr* s = BuildWith(kBootRom, Params(2), kBoot20);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->BadBlocksReadNotify());
        ImagePageInfo w = Window(2, 0xFF);
        const Pages got = Get(s, 0, kLastPage, w);
        ASSERT_NE(got.data[2], nullptr);
        const Bytes want = {0x4E, 0x52, 0x00, 0x00};
        EXPECT_EQ(Bytes(got.data[2], got.data[2] + 4), want);
        // An empty table is just the signature and a zero count. The rest of the main area and the
        // first 32 spare bytes stay erased.
        for (uint32_t i = 4; i < 2048 + 32; ++i) ASSERT_EQ(got.data[2][i], 0xFF) << i;
        // The parity takes 30 bytes, spare offsets 32 to 61, which leaves the last two spare bytes
        // at 0xFF.
        EXPECT_EQ(Bytes(got.data[2] + 2048 + 32, got.data[2] + 2048 + 62),
                  FromHex("ee514680447ba834d18abb011034e9a6799431d34f6b95c8bcc0d043f790"));
        EXPECT_EQ(got.data[2][2048 + 62], 0xFF);
        EXPECT_EQ(got.data[2][2048 + 63], 0xFF);
        // The first scheme is torn down before a second one is built on the same host with other
        // settings.
        DestroyAll();
    }
    // Reserve_BBT sector 0 of 4E 52 00 00 and 0xFF: 8D AA EA 09 00 00; the other sectors
    // are erased (six zero bytes).
    BadBlockMgr* s = BuildWith(kReserveBbt, Params(2), kRsv20Ecc);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(2, 0xFF);
    const Pages got = Get(s, 0, kLastPage, w);
    ASSERT_NE(got.data[0], nullptr);
    const uint8_t* spare = got.data[0] + 2048;
    // Four sectors with six code bytes each take 24 bytes, the last ones of the spare area:
    // offsets 40 to 63. The table's header lies in sector 0, so only that sector has a code other
    // than zero.
    EXPECT_EQ(Bytes(spare + 40, spare + 46), FromHex("8DAAEA090000"));
    EXPECT_EQ(Bytes(spare + 46, spare + 64), Bytes(18, 0x00));
    EXPECT_EQ(Bytes(spare, spare + 40), Bytes(40, 0xFF));
    // The 6-byte code's own vector: "abc" then zeros.
    Bytes abc(512, 0);
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    uint8_t e[6];
    ECC_Monahans_6BYTE(abc.data(), e, 1);
    EXPECT_EQ(Bytes(e, e + 6), FromHex("E2FF7F070000"));
    ECC_Monahans_6BYTE(abc.data(), e, 2);
    EXPECT_EQ(Bytes(e, e + 6), FromHex("D2FF7F0B0000"));
}

// ---- Failed sockets ----

TEST_F(RelocTable, TooManyBadBlocksFailTheSocketOnly) {
    BadBlockMgr* s = BuildWith(kBootRom, Params(8), {{"RBA area: Number of blocks", 2}});
    ASSERT_NE(s, nullptr);
    // The reserve is 2, so socket 1 with three blocks is over it, while socket 2 with two uses it
    // up exactly.
    Report(s, {{}, {3, 4, 5}, {3, 4}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
    // The mask has one bit per socket, so socket 1 is 1 << 1.
    EXPECT_EQ(fails[0].mask, 0x2);
    EXPECT_EQ(fails[0].address, 0u);
    EXPECT_EQ(fails[0].data, 1u);
    EXPECT_NE(host.EventLogText().find("Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"), std::string::npos)
        << host.EventLogText();
    EXPECT_EQ(Core(s)->TablePage(1), nullptr);
    EXPECT_NE(Core(s)->TablePage(2), nullptr);
    // Listed blocks of the failed socket get no block, without error 40.
    uint32_t phys[4] = {};
    // Block 4 is good on sockets 0 and 3 and maps to itself. On socket 2 block 3 has taken 1023,
    // so block 4 gets 1022. Socket 1 lists block 4 but has no table to replace it from.
    s->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[0], 4u);
    EXPECT_EQ(phys[1], 0xFFFFFFFFu);
    EXPECT_EQ(phys[2], 1022u);
    EXPECT_EQ(phys[3], 4u);
    s->BlockNumTranslate(6, phys);
    // A block that isn't listed still maps to itself on the failed socket.
    EXPECT_EQ(phys[1], 6u);
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 0u);
    // The host answering 0 stops power-up.
    host.SetFailReportAnswer(0);
    // NewDevicesNotify comes before each new report, so the lists of the previous scan don't add
    // to the new ones.
    s->NewDevicesNotify();
    Report(s, {{}, {3, 4, 5}});
    EXPECT_TRUE(s->BadBlocksReadNotify());
    // The next scan rebuilds the tables.
    s->NewDevicesNotify();
    Report(s, {{}, {3}});
    // The host would still answer 0, but with one bad block on socket 1 there is no failure to
    // report, so the scan passes.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_NE(Core(s)->TablePage(1), nullptr);
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[1], 1023u);
    ExpectNoBufferLeft();
}

TEST_F(RelocTable, Block4015FailsTheSocketAndKeepsItsTable) {
    auto p = Params(8);
    // The area now ends at 4096, so 4015 lies below the reserved blocks, which start at 4076, and
    // needs a real replacement.
    p.dwDevBlocks = 4096;
    BadBlockMgr* s = BuildWith(kReserveBbt, p, {{"MON: Number of Reserved blocks", 20}});
    ASSERT_NE(s, nullptr);
    // The neighbouring block 4014 on socket 3 shows that only 4015 itself is reported: a single
    // failure is expected, with the bit of socket 2.
    Report(s, {{}, {}, {7, 4015}, {4014}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x4);
    EXPECT_NE(host.EventLogText().find("Block 4015 is bad on Skt2 \n"), std::string::npos) << host.EventLogText();
    ASSERT_NE(Core(s)->TablePage(2), nullptr);
    // Block 7 goes to 4095 (FF 0F) and block 4015 (AF 0F) to 4094 (FE 0F). The entry is complete
    // although the socket was reported as failed.
    const Bytes want = {0x4E, 0x52, 0x02, 0x00, 0x07, 0x00, 0xFF, 0x0F, 0xAF, 0x0F, 0xFE, 0x0F};
    EXPECT_EQ(Bytes(Core(s)->TablePage(2), Core(s)->TablePage(2) + 12), want);
    host.SetFailReportAnswer(0);
    // The same scan is evaluated again; with the host now answering 0 the report of block 4015
    // stops power-up.
    EXPECT_TRUE(s->BadBlocksReadNotify());
    ExpectNoBufferLeft();
}

TEST_F(RelocTable, BaseChecksComeFirst) {
    BadBlockMgr* s = BuildWith(kBootRom, Params(8), kBoot20);
    ASSERT_NE(s, nullptr);
    host.SetFailReportAnswer(0);
    // Block 0 is bad on socket 0, which the base class checks for. As the host answers 0, the work
    // ends there, and even the clean socket 1 has no table.
    Report(s, {{0}, {}, {}, {}});
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(Core(s)->TablePage(1), nullptr);  // nothing built after the stop
    ExpectNoBufferLeft();
}

// ---- Settings and their errors ----

struct ErrorRow {
    const char* name;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> settings;
    // Sizes are in words. The rows with a 32-bit bus use 512 and 16 words, which again make 2048
    // and 64 bytes.
    uint32_t mainWords, spareWords;
    uint8_t bus;
    const char* text;   // the 553 text, "" for none
    bool sized;         // the reserved area was set up (selection and buffers)
    uint32_t reserved;  // the reserved count afterwards
    int times = 1;      // reports of the text (once per socket for a table error)
};
void PrintTo(const ErrorRow& r, std::ostream* os) { *os << r.name; }
class SettingErrors : public RelocTable, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(SettingErrors, ReportAndSizeNothingFromABadValue) {
    const ErrorRow& r = GetParam();
    // The image takes 900 blocks. The rows that move the reserved area test their limits against
    // this number.
    auto p = Params(900, r.mainWords, r.bus);
    p.dwSpareWords = r.spareWords;
    const size_t buffersBefore = host.LiveBuffers().size();
    BadBlockMgr* s = BuildWith(r.id, p, r.settings);
    ASSERT_NE(s, nullptr);
    // The base lists and scratch list, and with the reserved area four replacement
    // arrays and four table pages.
    EXPECT_EQ(host.LiveBuffers().size(), buffersBefore + 5 + (r.sized ? 8 : 0));
    EXPECT_EQ(Core(s)->ReservedBlocks(), r.reserved);
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        // For the first argument 1 the last reserved blocks of the device are left out, 1004 to
        // 1023 for a reserve of 20. This holds even where a row moves the area to block 900. For
        // the argument 0 each block stays selected.
        const bool reserved = r.sized && b >= kDevBlocks - r.reserved;
        ASSERT_EQ(host.Selected(1, b), !reserved) << b;
        ASSERT_TRUE(host.Selected(0, b)) << b;
    }
    EXPECT_EQ(host.PendingSelections(), 0u);
    // A scan and the table page after the error: nothing written from the bad value.
    Report(s, {{3}, {}, {}, {}});
    // The result isn't checked: the rows differ in how set-up ended, and what matters here is the
    // errors and the page that follow.
    s->BadBlocksReadNotify();
    std::vector<std::string> want;
    // A row with an empty text gives an empty list, so the comparison then demands that no error
    // at all was reported.
    for (int i = 0; r.text[0] != '\0' && i < r.times; ++i) want.push_back("553 " + std::string(r.text));
    EXPECT_EQ(ErrorTexts(), want);
    ImagePageInfo w = Window(1);
    const Pages got = Get(s, 0, kLastPage, w);
    // Without a reserved area there are no table pages, and the last page of block 0 must come
    // back as null for each socket instead of as image data.
    if (!r.sized) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got.data[k], nullptr);
    }
    ExpectNoBufferLeft();
}

// The rows sit on both sides of each limit. A table takes 4 + 4 * R bytes: 511 fills the 2048-byte
// main area and is refused, while 510 passes that check and fails only on its start block, 513,
// which is inside the image. Going up, 1004 + 20 reaches 1024 exactly and 1005 is one too many.
// For the next block, 920 - 20 = 900 just clears the image and 919 doesn't. A missing count falls
// back to 20 or 16.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingErrors,
    ::testing::Values(
        ErrorRow{"BootRomMissing", kBootRom, {}, 2048, 64, 8, "Missed Special Feature 'RBA area: Number of blocks'", true, 20},
        ErrorRow{"BootRomOverRange", kBootRom, {{"RBA area: Number of blocks", 1025}}, 2048, 64, 8,
                 "the value of 'RBA area: Number of blocks' is over range!", false, 1025},
        ErrorRow{"BootRomAllBlocksNoSpace", kBootRom, {{"RBA area: Number of blocks", 1024}}, 2048, 64, 8,
                 "No Enough space for the BB table\n", false, 1024},
        ErrorRow{"BootRomTableFillsMain", kBootRom, {{"RBA area: Number of blocks", 511}}, 2048, 64, 8,
                 "No Enough space for the BB table\n", false, 511},
        ErrorRow{"BootRomLargestTable", kBootRom, {{"RBA area: Number of blocks", 510}, {"RBA area: Start block", 513}},
                 2048, 64, 8, "the value of 'RBA area: Start block' is over range!", false, 510},
        ErrorRow{"BootRomStartBelowImage", kBootRom, {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 100}},
                 2048, 64, 8, "the value of 'RBA area: Start block' is over range!", false, 20},
        ErrorRow{"BootRomStartPastEndUp", kBootRom,
                 {{"RBA area: Number of blocks", 20}, {"Reserved block direction", 0}, {"RBA area: Start block", 1005}},
                 2048, 64, 8, "the value of 'RBA area: Start block' is over range!", false, 20},
        ErrorRow{"BootRomStartAtEndUp", kBootRom,
                 {{"RBA area: Number of blocks", 20}, {"Reserved block direction", 0}, {"RBA area: Start block", 1004}},
                 2048, 64, 8, "", true, 20},
        ErrorRow{"BootRomStartAtImageEnd", kBootRom, {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 900}},
                 2048, 64, 8, "", true, 20},
        ErrorRow{"BootRomSmallSpare", kBootRom, {{"RBA area: Number of blocks", 20}}, 2048, 32, 8,
                 "Only Large page devices supportted by this BBM now", false, 20},
        ErrorRow{"BootRomLargeMain", kBootRom, {{"RBA area: Number of blocks", 20}}, 4096, 64, 8,
                 "Only Large page devices supportted by this BBM now", false, 20},
        ErrorRow{"BootRomWordOf4", kBootRom, {{"RBA area: Number of blocks", 20}}, 512, 16, 32, "Not Supportted A\n", true,
                 20, 4},
        ErrorRow{"ReserveMissing", kReserveBbt, {}, 2048, 64, 8, "Missed Special Feature 'MON: Number of Reserved blocks'",
                 true, 16},
        ErrorRow{"ReserveOverRange", kReserveBbt, {{"MON: Number of Reserved blocks", 1025}}, 2048, 64, 8,
                 "the value of 'MON: Number of Reserved blocks' is over range!", false, 1025},
        ErrorRow{"ReserveNoSpace", kReserveBbt, {{"MON: Number of Reserved blocks", 511}}, 2048, 64, 8,
                 "No Enough space for the BB table\n", false, 511},
        ErrorRow{"ReserveNextBelowReserve", kReserveBbt,
                 {{"MON: Number of Reserved blocks", 20}, {"MON: Next Block of Reserved Area", 10}}, 2048, 64, 8,
                 "the value of 'MON: Next Block of Reserved Area' is over range!", false, 20},
        ErrorRow{"ReserveNextIntoImage", kReserveBbt,
                 {{"MON: Number of Reserved blocks", 20}, {"MON: Next Block of Reserved Area", 919}}, 2048, 64, 8,
                 "the value of 'MON: Next Block of Reserved Area' is over range!", false, 20},
        ErrorRow{"ReserveNextPastEnd", kReserveBbt,
                 {{"MON: Number of Reserved blocks", 20}, {"MON: Next Block of Reserved Area", 1025}}, 2048, 64, 8,
                 "the value of 'MON: Next Block of Reserved Area' is over range!", false, 20},
        ErrorRow{"ReserveNextAtImageEnd", kReserveBbt,
                 {{"MON: Number of Reserved blocks", 20}, {"MON: Next Block of Reserved Area", 920}}, 2048, 64, 8, "", true,
                 20},
        ErrorRow{"ReserveSmallSpare", kReserveBbt, {{"MON: Number of Reserved blocks", 20}}, 2048, 16, 8,
                 "Only Large page devices supportted by this BBM now", false, 20},
        ErrorRow{"ReserveWordOf4", kReserveBbt, {{"MON: Number of Reserved blocks", 20}}, 512, 16, 32, "", true, 20}),
    [](const ::testing::TestParamInfo<ErrorRow>& i) { return std::string(i.param.name); });

TEST_F(RelocTable, WordSizeWithoutOrderOnReserveBbtGoesToTheConsole) {
    // 512 words of 4 bytes still pass the page size check, so the run gets as far as writing the
    // table, where a 4-byte word has no byte order.
    auto p = Params(4, 512, 32);
    p.dwSpareWords = 16;
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = BuildWith(kReserveBbt, p, {{"MON: Number of Reserved blocks", 20}});
    ASSERT_NE(s, nullptr);
    s->BadBlocksReadNotify();
    EXPECT_NE(Console().find("Not Supportted A\n"), std::string::npos);
    EXPECT_TRUE(host.Errors().empty());
    ExpectNoBufferLeft();
}

TEST_F(RelocTable, AllocationFailureIsReported) {
    for (uint32_t id : {kBootRom, kReserveBbt}) {
        SCOPED_TRACE(id);
        host.SetSetting(RsvName(id), 20);
        host.SetSetting("Bad block handling type", id);
        const auto p = Params(4);
        // Build and Initialize are called separately here, because the allocation failure has to
        // be armed between them.
        BadBlockMgr* s = Build(id, p);
        ASSERT_NE(s, nullptr);
        host.FailAllocAfter(5 + 6);  // base lists, then two of the eight
        s->Initialize();
        host.ClearAllocFailures();
        bool seen = false;
        // The list is searched for the text, so the test doesn't depend on which other errors come
        // with it.
        for (const auto& t : ErrorTexts()) seen = seen || t == "553 No Enough memory allocated\n";
        EXPECT_TRUE(seen);
        Report(s, {{3}});
        // Without table memory the scan still lets power-up go on; only the table pages are
        // missing.
        EXPECT_FALSE(s->BadBlocksReadNotify());
        ImagePageInfo w = Window(1);
        const Pages got = Get(s, 0, kLastPage, w);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got.data[k], nullptr);
        // The buffers obtained before the failure must be released as well.
        ExpectNoBufferLeft();
    }
}

// ---- Translation, counts and paging ----

TEST_F(RelocTable, WorkedExampleTranslatesBlock5To1022) {
    for (uint32_t id : {kBootRom, kReserveBbt}) {
        SCOPED_TRACE(id);
        // The image asks for 1010 blocks, but 1024 - 20 leaves 1004, and that is what both counts
        // must give.
        BadBlockMgr* s = BuildWith(id, Params(1010), {{RsvName(id), 20}});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
        EXPECT_EQ(s->NumBlocksReadGet(), 1004u);
        Report(s, {{5, 1023}, {}, {5}, {}});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        uint32_t phys[4] = {};
        s->BlockNumTranslate(5, phys);
        // On socket 0 the top block 1023 is bad, so block 5 gets 1022. On socket 2 it is good and
        // is taken first.
        EXPECT_EQ(phys[0], 1022u);
        EXPECT_EQ(phys[1], 5u);
        EXPECT_EQ(phys[2], 1023u);
        // Block 1003 is the last one below the reserved area and maps to itself.
        s->BlockNumTranslate(1003, phys);
        for (uint32_t b : phys) EXPECT_EQ(b, 1003u);
        EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 0u);
        s->BlockNumTranslate(1024, phys);  // past the device: error 40 on all four
        EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 4u);
        // Block 5 is paired with 1022 (FE 03). Block 1023 (FF 03) lies inside the reserved area,
        // so its replacement field is FF FF.
        const Bytes table = {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xFE, 0x03, 0xFF, 0x03, 0xFF, 0xFF};
        EXPECT_EQ(Bytes(Core(s)->TablePage(0), Core(s)->TablePage(0) + 12), table);
        DestroyAll();
        // The second pass expects four errors again, so those of the first have to go.
        host.ClearLogs();
    }
    // Fewer image blocks than the device keeps.
    BadBlockMgr* s = BuildWith(kBootRom, Params(12), kBoot20);
    EXPECT_EQ(s->NumBlocksProgGet(), 12u);
    ExpectNoBufferLeft();
}

TEST_F(RelocTable, UpwardStartDefaultsBelowTheReserve) {
    // With only 10 reserved blocks the area starts at 1014, not at the 2% preset 1004.
    BadBlockMgr* s = BuildWith(kBootRom, Params(900), {{"RBA area: Number of blocks", 10}, {"Reserved block direction", 0}});
    ASSERT_NE(s, nullptr);
    // The first block of the area is bad, so block 5 moves on to 1015. A start at 1004 would have
    // given 1004 instead.
    Report(s, {{5, 1014}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(Core(s)->Replacement(0, 0), 1015u);
    ExpectNoBufferLeft();
}

TEST_F(RelocTable, PagingErrorsAndForcedFF) {
    BadBlockMgr* s = BuildWith(kReserveBbt, Params(4),
                               {{"MON: Number of Reserved blocks", 20},
                                {"MON: Force filling FF to reserved bad block tables", 1}});
    ASSERT_NE(s, nullptr);
    Report(s, {{3}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(4);
    for (uint32_t page = 0; page < kPagesPerBlock; ++page) {
        SCOPED_TRACE(page);
        const Pages got = Get(s, 0, page, w);
        if (page == kLastPage) {
            EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_SET);
            EXPECT_NE(got.data[0], nullptr);
        } else if (page >= kPagesPerBlock - 24) {
            EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(got.data[k], nullptr);
        } else {
            EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(got.data[k], ImagePage(0, page));
        }
    }
    // Other blocks are the image's pages; a read hands out the image's page everywhere.
    for (uint32_t page : {40u, 62u, 63u}) {
        // Block 1 keeps its image data at the same page numbers, so the table and the blank pages
        // concern block 0 only.
        const Pages got = Get(s, 1, page, w);
        EXPECT_EQ(got.data[3], ImagePage(1, page));
        unsigned char* read = nullptr;
        // The read path hands out the image even for the pages of block 0 that programming
        // replaces or blanks.
        s->PageDataGetRead(0, page, read, w);
        EXPECT_EQ(read, ImagePage(0, page));
    }
    EXPECT_TRUE(host.Errors().empty());
    // Past the image's blocks or the block: error 40 and null pointers.
    for (auto [blk, page] : {std::pair<uint32_t, uint32_t>{4, 0}, {0, kPagesPerBlock}, {1004, 63}}) {
        const Pages got = Get(s, blk, page, w);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got.data[k], nullptr);
    }
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 3u);
    ExpectNoBufferLeft();
}

TEST_F(RelocTable, BootRomNeverLeavesPagesErased) {
    BadBlockMgr* s = BuildWith(kBootRom, Params(2), {{"RBA area: Number of blocks", 20},
                                                     {"MON: Force filling FF to reserved bad block tables", 1}});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(2);
    // The setting is turned on, yet each page before the table still comes from the image: this
    // scheme doesn't act on it.
    for (uint32_t page = 40; page < kLastPage; ++page) EXPECT_EQ(Get(s, 0, page, w).data[0], ImagePage(0, page));
    ExpectNoBufferLeft();
}

// ---- End of the scheme ----

struct DtorRow {
    uint32_t id;
    const char* line;
};
class SchemeDtor : public RelocTable, public ::testing::WithParamInterface<DtorRow> {};

TEST_P(SchemeDtor, FreesEveryBufferThenWritesItsLine) {
    BadBlockMgr* s = BuildWith(GetParam().id, Params(4), {{RsvName(GetParam().id), 20}});
    ASSERT_NE(s, nullptr);
    s->Initialize();  // a second set-up takes no second set of buffers
    // The 13 are the five buffers of the base set-up plus four replacement arrays and four table
    // pages.
    EXPECT_EQ(host.LiveBuffers().size(), 13u);
    Report(s, {{3}, {4}});
    s->BadBlocksReadNotify();
    // Clearing the console here leaves only what is written while the scheme is being destroyed.
    SimProgrammer::ClearConsole();
    ExpectNoBufferLeft();
    const std::string c = Console();
    const size_t own = c.find(GetParam().line);
    ASSERT_NE(own, std::string::npos) << c;
    // C++ runs the derived destructor before the base one, so the scheme's own line has to come
    // first.
    EXPECT_LT(own, c.find("BadBlockMgr: dtor\n"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeDtor,
                         ::testing::Values(DtorRow{kBootRom, "BBMgr_BootRom: dtor\n"},
                                           DtorRow{kReserveBbt, "BBMgr_Monahans_AtmelECC: dtor\n"}),
                         [](const ::testing::TestParamInfo<DtorRow>& i) { return IdName(i.param.id); });

}  // namespace
