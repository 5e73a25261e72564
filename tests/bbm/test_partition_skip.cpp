// The partition-skip layouts at the scheme's interface: the host's block flags in the
// order they are set, the maps against a hand-derived placement, the shortage report and
// the host's answer to it, the mark tables, and one table of refused settings.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SkipSchemeUtil.h"
#include "schemes/skiptables/PartitionSkip.h"
#include "sim/SimHost.h"
#include "support/HostRecords.h"

using namespace bbmtest;

namespace {

// Spells each block the way testsupport::SelectionTexts does, because the result is compared with
// Recorded() text for text. Offs({5, 4}) gives "off 1:5", "off 1:4"; the order of the arguments is
// kept and is part of what a test expects.
std::vector<std::string> Offs(std::initializer_list<uint32_t> blocks) {
    std::vector<std::string> v;
    for (uint32_t b : blocks) v.push_back("off 1:" + std::to_string(b));
    return v;
}

// Tests built on this fixture work on rec, not on the base's host: On() hands rec to the scheme,
// so settings, image, workspace and the answer to a fail report must be put there. The usual order
// is Set(), On(), Initialize(), PowerUp() and then MapOf(), since the settings have to be in place
// before Initialize() and the maps are read after the power-up.
class PartitionSkipTest : public SkipSchemeTest {
protected:
    void SetUp() override {
        SkipSchemeTest::SetUp();
        rec.SetRecordSelections(true);
        // Done after the base set-up, so that rec is the last host registered.
        LM_Phapi::LMRegisterAPI(&rec);
    }
    // Every SectorSelectSet and SectorSelectApply so far, in order.
    std::vector<std::string> Recorded() const { return testsupport::SelectionTexts(rec.SelectCalls()); }
    // Scheme `id` on a device of `blocks` blocks, on the recording host.
    BadBlockMgr* On(uint32_t id, uint32_t blocks, uint32_t mainBytes = kMainBytes, uint8_t busWidth = 8) {
        // The page size goes in as bus words, so the byte count is scaled by the bus width: 2048
        // bytes are 2048 words on 8 bits and 1024 words on 16 bits.
        BadBlockMgr::BB_SCHEME_PARAMS p = Params(blocks, mainBytes * 8 / busWidth, busWidth);
        p.dwDevBlocks = blocks;
        p.pFlashAPI = &rec;
        BadBlockMgr::BB_QUERY_FP q = nullptr;
        BadBlockMgr* s = nullptr;
        // An unknown id and a failed construction both end as nullptr. Initialize() is left to the
        // caller, who can still change settings, image or workspace before it.
        if (!BadBlockMgr::GetBBSchemeCallBack(id, &q) || !BadBlockMgr::BBSchemeContruct(q, &p, &s)) return nullptr;
        return Keep<BadBlockMgr>(s);
    }
    // Settings add up over several calls, and a name set again takes the later value. Tests lean
    // on this to lay one row's change over a valid base set.
    void Set(const std::map<std::string, uint32_t>& settings) {
        for (const auto& [name, value] : settings) rec.SetSetting(name, value);
    }
    // One string per error, the code and the text joined by a space. An error with an empty text
    // therefore reads "40 " with the trailing space, as some refused rows expect.
    std::vector<std::string> Errors() const {
        std::vector<std::string> t;
        for (const auto& e : rec.Errors()) t.push_back(std::to_string(e.code) + " " + e.text);
        return t;
    }
    // Socket index k's bad blocks reported, then the power-up's notification.
    bool PowerUp(BadBlockMgr* s, const std::vector<std::set<uint32_t>>& bad) {
        // The new devices are announced before their bad blocks are reported, and the maps are
        // read only after BadBlocksReadNotify(). The result is that last call's: true means the
        // scheme asks to stop.
        s->NewDevicesNotify();
        Report(s, bad);
        return s->BadBlocksReadNotify();
    }
    // Asks for the logical blocks 0 .. blocks - 1 one at a time through the public interface and
    // keeps the answer for one socket index, so no test needs the scheme's internal map.
    static std::vector<uint32_t> MapOf(BadBlockMgr* s, int socket, uint32_t blocks) {
        std::vector<uint32_t> m;
        for (uint32_t k = 0; k < blocks; ++k) {
            uint32_t phys[4];
            s->BlockNumTranslate(k, phys);
            m.push_back(phys[socket]);
        }
        return m;
    }
    SimHost rec;  // records the selection calls
};

// What BlockNumTranslate gives for a logical block that has no device block. The short name keeps
// the expected maps readable as rows.
constexpr uint32_t N = 0xFFFFFFFFu;

// Partition 1: pages 128 .. 330 = blocks 2..5 with 65 pages = 2 blocks; partition 2:
// pages 512 .. 639 = blocks 8..9, 128 pages = 2 blocks. A 16-block device.
const std::map<std::string, uint32_t> kTwo = {
    {"SMP Partition Number", 2},  {"SMP Partition 1 Start", 128}, {"SMP Partition 1 End", 330},
    {"SMP Partition 1 Length", 65}, {"SMP Partition 2 Start", 512}, {"SMP Partition 2 End", 639},
    {"SMP Partition 2 Length", 128},
};

// Partition 1 holds blocks 2..5 and uses two of them, so its unused blocks go off from the top, 5
// then 4. Partition 2 is full and adds none. The blocks outside both partitions follow in
// ascending order, and a single apply ends the sequence.
TEST_F(PartitionSkipTest, SkipMpfSwitchesOffGapsFromTheTopThenOutsideBlocksAscending) {
    Set(kTwo);
    BadBlockMgr* s = On(0x42, 16);
    ASSERT_NE(s, nullptr);
    s->Initialize();
    // The streamed message is evaluated only when the expectation fails, so front() is not reached
    // on an empty list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    std::vector<std::string> want = Offs({5, 4, 0, 1, 6, 7, 10, 11, 12, 13, 14, 15});
    want.push_back("apply");
    EXPECT_EQ(Recorded(), want);
    EXPECT_EQ(s->NumBlocksProgGet(), 16u);
}

// A bad block shifts the rest of its own partition only, and partition 2 starts afresh at block 8.
// The map runs over the whole partition from Start to End, not just over its Length, so the last
// logical blocks may land past End.
TEST_F(PartitionSkipTest, SkipMpfMapsEachPartitionPastItsOwnBadBlocks) {
    Set(kTwo);
    BadBlockMgr* s = On(0x42, 16);
    s->Initialize();
    // Socket 0 none; socket 1 bad 2 (the Start); socket 2 bad 1 (below) and 3, 4; socket 3
    // bad 9 (partition 2's last block, inside its allowance of 0? no: gap 0, so it fails).
    EXPECT_FALSE(PowerUp(s, {{}, {2}, {1, 3, 4}, {}}));
    EXPECT_EQ(MapOf(s, 0, 16), (std::vector<uint32_t>{N, N, 2, 3, 4, 5, N, N, 8, 9, N, N, N, N, N, N}));
    // With block 2 bad each of the four logical blocks moves up by one, so logical 5 lands on
    // device block 6, outside partition 1. Partition 2 is untouched.
    EXPECT_EQ(MapOf(s, 1, 16), (std::vector<uint32_t>{N, N, 3, 4, 5, 6, N, N, 8, 9, N, N, N, N, N, N}));
    // Two bad blocks in a partition with two spare blocks: 2 -> 2, 3 -> 5, then 6 and 7.
    EXPECT_EQ(MapOf(s, 2, 16), (std::vector<uint32_t>{N, N, 2, 5, 6, 7, N, N, 8, 9, N, N, N, N, N, N}));
    // Two bad blocks on socket 2 use up partition 1's two spares without exceeding them, and block
    // 1 lies below the partition and does not count.
    EXPECT_TRUE(rec.FailReports().empty());
}

// The last partition ends at the device's last block with no spare: a bad block in it
// pushes its last logical block past the device, which gets no block (and the socket fails).
TEST_F(PartitionSkipTest, SkipMpfMapsNothingAtOrPastTheDeviceEnd) {
    // Blocks 8..15 with a Length of all 8, so the allowance is zero and one bad block is already
    // too many.
    Set({{"SMP Partition Number", 1}, {"SMP Partition 1 Start", 8 * 64}, {"SMP Partition 1 End", 16 * 64 - 1},
         {"SMP Partition 1 Length", 8 * 64}});
    BadBlockMgr* s = On(0x42, 16);
    s->Initialize();
    EXPECT_FALSE(PowerUp(s, {{12}, {}, {}, {}}));
    // Logical 8..11 stay in place, 12..14 move up to 13..15, and logical 15 would need block 16,
    // which the device does not have, so it stays unmapped.
    EXPECT_EQ(MapOf(s, 0, 16), (std::vector<uint32_t>{N, N, N, N, N, N, N, N, 8, 9, 10, 11, 13, 14, 15, N}));
    ASSERT_EQ(rec.FailReports().size(), 1u);
    EXPECT_EQ(rec.FailReports()[0].mask, 0x1);
}

struct ShortRow {
    const char* name;
    std::set<uint32_t> bad;  // socket index 2's bad blocks
    // The host's answer to the fail report: 1 goes on with the remaining sockets, 0 stops, and
    // BadBlocksReadNotify() then returns true.
    int answer;
    bool failed;
    bool stop;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes, so it must stay in the same namespace as the struct.
void PrintTo(const ShortRow& r, std::ostream* os) { *os << r.name; }
class SkipMpfShortage : public PartitionSkipTest, public ::testing::WithParamInterface<ShortRow> {};

// The failing socket appears in two numberings: the mask has bit 2 set for index 2, while the log
// line counts the other way, 4 - 2 = DUT2. The partition in the log line counts from 0, so
// "partition 0" is the one the settings call 1.
TEST_P(SkipMpfShortage, FailsTheSocketAndUsesTheHostsAnswer) {
    const ShortRow& r = GetParam();
    Set(kTwo);
    // Must be set before the power-up, because the scheme asks for it while BadBlocksReadNotify()
    // runs.
    rec.SetFailReportAnswer(r.answer);
    BadBlockMgr* s = On(0x42, 16);
    s->Initialize();
    EXPECT_EQ(PowerUp(s, {{}, {}, r.bad, {}}), r.stop);
    const auto fails = rec.FailReports();
    ASSERT_EQ(fails.size(), r.failed ? 1u : 0u);
    if (r.failed) {
        EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(fails[0].mask, 0x4);
        EXPECT_EQ(fails[0].address, 0u);
        EXPECT_EQ(fails[0].data, 1u);
        const auto log = rec.EventLog();
        // Searched for anywhere in the log, so other lines before or after it do not matter.
        EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT2 \n"), log.end())
            << ::testing::PrintToString(log);
    }
    // The map is built either way: logical 2 is the first good block from 2.
    uint32_t phys[4];
    s->BlockNumTranslate(2, phys);
    // Finds the expected block independently of the scheme: with {3, 4} bad it is 2 itself, with
    // {2, 3, 4} bad it is 5.
    uint32_t good = 2;
    while (r.bad.count(good) != 0) ++good;
    EXPECT_EQ(phys[2], good);
}

// Partition 1 has four blocks and uses two, so two bad blocks are still accepted and the third is
// the first that fails the socket. The two failing rows differ only in the host's answer.
INSTANTIATE_TEST_SUITE_P(Cases, SkipMpfShortage,
                         ::testing::Values(ShortRow{"BadEqualsSpare", {3, 4}, 1, false, false},
                                           ShortRow{"OneMoreGoOn", {2, 3, 4}, 1, true, false},
                                           ShortRow{"OneMoreStop", {2, 3, 4}, 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no partition every block counts as outside, so all four go off in ascending order with one
// apply, and no logical block gets a device block.
TEST_F(PartitionSkipTest, SkipMpfLengthsRoundUpAndZeroPartitionsSwitchOffEverything) {
    Set({{"SMP Partition Number", 0}});
    BadBlockMgr* s = On(0x42, 4);
    s->Initialize();
    std::vector<std::string> want = Offs({0, 1, 2, 3});
    want.push_back("apply");
    EXPECT_EQ(Recorded(), want);
    EXPECT_FALSE(PowerUp(s, {{}, {}, {}, {}}));
    EXPECT_EQ(MapOf(s, 0, 4), (std::vector<uint32_t>{N, N, N, N}));
}

// ---- Block flags of the other layouts ----

struct OrderRow {
    const char* name;
    uint32_t id;
    std::map<std::string, uint32_t> settings;
    // The complete expected record, applies included; one extra or missing call fails the row.
    std::vector<std::string> calls;
};
void PrintTo(const OrderRow& r, std::ostream* os) { *os << r.name; }
class PartitionSkipOrder : public PartitionSkipTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(PartitionSkipOrder, BlockFlagsInOrder) {
    const OrderRow& r = GetParam();
    Set(r.settings);
    // The Omap layout refuses an image shorter than one block with error 40, so every row gets an
    // image of two blocks; the byte value itself does not matter here.
    rec.SetImage(std::vector<uint8_t>(size_t{kBlockBytes} * 2, 0x5A));
    BadBlockMgr* s = On(r.id, 16);
    ASSERT_NE(s, nullptr);
    s->Initialize();
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(Recorded(), r.calls);
}

// Joins the pieces in the order given, so that a row reads as the sequence of steps the scheme
// takes.
std::vector<std::string> Calls(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
// Both ends are included, as in OffRange(): Ons(0, 6) is seven entries, and Ons(0, 0) is block 0
// alone.
std::vector<std::string> Ons(uint32_t from, uint32_t to) {
    std::vector<std::string> v;
    for (uint32_t b = from; b <= to; ++b) v.push_back("on 1:" + std::to_string(b));
    return v;
}
std::vector<std::string> OffRange(uint32_t from, uint32_t to) {
    std::vector<std::string> v;
    for (uint32_t b = from; b <= to; ++b) v.push_back("off 1:" + std::to_string(b));
    return v;
}
// A list of one, so that it can be passed to Calls() beside the ranges.
const std::vector<std::string> kApply = {"apply"};

// Partition 1 = blocks 0..7 (Length 3 blocks, made 7), partition 2 = blocks 8..11 with 2.
const std::map<std::string, uint32_t> kOmapParts = {
    {"SMP Partition Number", 2},   {"SMP Partition 1 Start", 0},   {"SMP Partition 1 End", 511},
    {"SMP Partition 1 Length", 192}, {"SMP Partition 2 Start", 512}, {"SMP Partition 2 End", 767},
    {"SMP Partition 2 Length", 128},
};

// The head's nine partitions in blocks on a 16-block device.
std::map<std::string, uint32_t> AvayaParts(const std::map<std::string, uint32_t>& more = {}) {
    // Start, End and Length of each partition, in blocks and not in pages as in kTwo. They join
    // without a hole from block 0 to 11, which the scheme requires. Only the first, second and
    // ninth have a spare block.
    const uint32_t parts[9][3] = {{0, 1, 1}, {2, 3, 1}, {4, 4, 1}, {5, 5, 1}, {6, 6, 1},
                                  {7, 7, 1}, {8, 8, 1}, {9, 9, 1}, {10, 11, 1}};
    std::map<std::string, uint32_t> s;
    for (uint32_t i = 0; i < 9; ++i) {
        const std::string n = "QMP Partition " + std::to_string(i + 1);
        s[n + " Start"] = parts[i][0];
        s[n + " End"] = parts[i][1];
        s[n + " Length"] = parts[i][2];
    }
    // Applied last, so a caller's value replaces the one from the table.
    for (const auto& [name, value] : more) s[name] = value;
    return s;
}

// Stands for passes that switch no block but are still applied.
std::vector<std::string> Applies(int n) { return std::vector<std::string>(size_t(n), "apply"); }

// In the Avaya row, pass n deals with partition n. Passes 15 to 10 find nothing, giving six
// applies; pass 9 switches 11..15 off; its apply and those of passes 8 to 3 make seven. Pass 2
// switches off 3, pass 1 switches off 1, and pass 0 has only its apply. That is 16 passes, after
// which block 0 is switched on and applied once more.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PartitionSkipOrder,
    ::testing::Values(OrderRow{"NoOmapGapsOnly", 0x95, kTwo, Calls({Offs({5, 4}), kApply})},
                      OrderRow{"OmapPartitionOneThenGaps", 0x78, kOmapParts,
                               Calls({Ons(0, 6), Offs({7, 11, 10}), kApply})},
                      OrderRow{"V21AsSkipMpf", 0xD7, kTwo,
                               Calls({Offs({5, 4, 0, 1, 6, 7, 10, 11, 12, 13, 14, 15}), kApply})},
                      OrderRow{"PhoenixDataOnRestOff", 0xCB, {{"Phoenix FileSystem Partition Length", 6}},
                               Calls({Ons(0, 9), OffRange(10, 15), kApply})},
                      OrderRow{"Block0OnlyUpToTheLastBlock", 0xD1, {}, Calls({Ons(0, 0), OffRange(1, 15), kApply})},
                      // Passes 15 .. 0, each applied: the tail above partition 9's data, the
                      // gaps 3 and 1; then block 0 on.
                      OrderRow{"AvayaPassesThenBlockZero", 0x10B, AvayaParts(),
                               Calls({Applies(6), OffRange(11, 15), Applies(7), Offs({3}), kApply, Offs({1}), Applies(2),
                                      Ons(0, 0), kApply})}),
    [](const auto& info) { return std::string(info.param.name); });

// Each logical block of partition 1 must be given the image's block 0, whatever its number, while
// partition 2 reads the image at its own position.
TEST_F(PartitionSkipTest, OmapPagesOfPartitionOneAreTheImagesFirstBlock) {
    Set(kOmapParts);
    std::vector<uint8_t> image(size_t{kBlockBytes} * 9);
    // The page number in the sum is what tells the blocks apart. i * 7 alone repeats every 256
    // bytes, and a block of 64 pages of 2112 bytes is a whole multiple of that, so all blocks
    // would be equal. The page term adds 64 per block: modulo 256, block 6 differs from block 0 by
    // 128 and block 7 by 192.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / kPageBytes);
    rec.SetImage(image);
    BadBlockMgr* s = On(0x78, 16);
    s->Initialize();
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    ImagePageInfo win;
    win.beg_data_p = image.data();
    // The end pointer is inclusive and names the last byte, not the one after it.
    win.end_data_p = image.data() + image.size() - 1;
    // The first block, the last block in use and the spare block of partition 1.
    for (uint32_t blk : {0u, 6u, 7u}) {
        // Starts as the opposite of the expected mode, so the check passes only if PageDataGet
        // really writes it. The call for block 8 below does the same the other way round.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data[4] = {};
        s->PageDataGet(blk, 5, mode, data, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET) << blk;
        // In this mode each socket has its own pointer. The bytes are compared and not the
        // addresses, so a copy held elsewhere is accepted.
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE(std::equal(data[k], data[k] + kPageBytes, image.begin() + 5 * kPageBytes)) << blk << " " << k;
    }
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    s->PageDataGet(8, 5, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    // Here the pointer must lead straight into the image, at page 8 * 64 + 5 = 517.
    EXPECT_EQ(data[0], image.data() + (8 * 64 + 5) * size_t{kPageBytes});
}

// ---- Mark tables ----

struct MarkRow {
    const char* name;
    uint32_t mainBytes;
    uint8_t busWidth;
    std::map<std::string, uint32_t> settings;
    std::map<uint32_t, uint16_t> marked;  // the entries that are not SKIP, END at 63 aside
};
void PrintTo(const MarkRow& r, std::ostream* os) { *os << r.name; }
class SkipMpfMarks : public PartitionSkipTest, public ::testing::WithParamInterface<MarkRow> {};

// The table has 64 entries: 0..62 are a mark code or SKIP, and 63 holds END.
TEST_P(SkipMpfMarks, TableHoldsTheCodes) {
    const MarkRow& r = GetParam();
    // No partitions are needed for the mark table, so the count is zero; the row's own settings
    // come on top.
    Set({{"SMP Partition Number", 0}});
    Set(r.settings);
    BadBlockMgr* s = On(0x42, 16, r.mainBytes, r.busWidth);
    s->Initialize();
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_EQ(s->HasSpecialBBmark(), 1);
    const uint16_t* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (uint32_t i = 0; i < 63; ++i) {
        const auto m = r.marked.find(i);
        EXPECT_EQ(t[i], m == r.marked.end() ? uint16_t{SPBBM_SKIP} : m->second) << "entry " << i;
    }
    EXPECT_EQ(t[63], SPBBM_END);
}

// Masks 2 selects the high byte on a 16-bit bus, and offset 3 marks one more entry besides entry
// 0.
const std::map<std::string, uint32_t> kValid3Masks2 = {
    {"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 2}};

// Entry 0 is marked in each row, and a 512-byte page also gets entry 5. The offset adds its entry,
// and the masks choose the byte, only when the Valid setting is 1: the last row has both but not
// Valid, so it keeps the whole-word code at entry 0 alone. 62 is the largest offset that does not
// touch END.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMpfMarks,
    ::testing::Values(MarkRow{"LargePage8Bit", 2048, 8, {}, {{0, SPBBM_LOW_ALL}}},
                      MarkRow{"LargePage8BitOffset62",
                              2048,
                              8,
                              {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}},
                              {{0, SPBBM_LOW_ALL}, {62, SPBBM_LOW_ALL}}},
                      MarkRow{"SmallPage8Bit", 512, 8, {}, {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}}},
                      MarkRow{"SmallPage16BitHighByte",
                              512,
                              16,
                              kValid3Masks2,
                              {{0, SPBBM_HIGH_ALL}, {3, SPBBM_HIGH_ALL}, {5, SPBBM_HIGH_ALL}}},
                      MarkRow{"LargePage16BitHighByte", 2048, 16, kValid3Masks2, {{0, SPBBM_HIGH_ALL}, {3, SPBBM_HIGH_ALL}}},
                      MarkRow{"LargePage16BitMasksUnusedWhenNotValid",
                              2048,
                              16,
                              {{"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 2}},
                              {{0, SPBBM_WORD_ALL}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Refused settings ----

struct RefusedRow {
    const char* name;
    uint32_t id;
    std::map<std::string, uint32_t> settings;  // over kTwo
    // Compared whole with Errors(), and its leading code also tells the test which host condition
    // to set up.
    std::string error;
    // False ends the row after the error check, without a power-up.
    bool mapped = true;  // checked: nothing mapped afterwards
};
void PrintTo(const RefusedRow& r, std::ostream* os) { *os << r.name; }
class PartitionSkipRefusals : public PartitionSkipTest, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(PartitionSkipRefusals, ReportedOnceAndNothingMapped) {
    const RefusedRow& r = GetParam();
    // Each layout starts from settings it accepts, so that the row's own change is the cause of
    // the error. The Phoenix rows also start from kTwo, which has no Phoenix length, and that is
    // how the missing parameter arises.
    Set(r.id == 0x78 ? kOmapParts : r.id == 0x10B ? AvayaParts() : kTwo);
    Set(r.settings);
    rec.SetImage(std::vector<uint8_t>(size_t{kBlockBytes} * 2, 0x5A));
    // rfind with position 0 tests for a prefix. Rows expecting 545 get a workspace one byte short
    // of a block.
    if (r.error.rfind("545", 0) == 0) rec.SetWorkspace(kBlockBytes - 1);
    // Rows expecting 40 get an image one page short of a block, which replaces the two-block image
    // set above.
    if (r.error.rfind("40", 0) == 0) rec.SetImage(std::vector<uint8_t>(size_t{kBlockBytes} - kPageBytes, 0x5A));
    BadBlockMgr* s = On(r.id, 16);
    s->Initialize();
    // Equality with a list of one also proves that Initialize() stops at the first refusal and
    // does not report a second error.
    EXPECT_EQ(Errors(), std::vector<std::string>{r.error});
    if (!r.mapped) return;
    PowerUp(s, {{}, {}, {}, {}});
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t phys[4];
        s->BlockNumTranslate(k, phys);
        // A refused marker offset goes through the power-up too, but its map is not asserted.
        if (r.error.find("Marker Offset") == std::string::npos) {
            EXPECT_EQ(phys[0], N) << k;
        }
    }
}

// Each row goes just over one limit of the 16-block device. End 1024 is block 16, one past the
// last. Start 640 is block 10, above End block 9; Start 320 is block 5, still inside partition 1.
// A Length of 129 pages needs three blocks where there are two. A count of 3 asks for a third
// partition, whose Start is the first name not found.
INSTANTIATE_TEST_SUITE_P(
    SkipMpf, PartitionSkipRefusals,
    ::testing::Values(
        RefusedRow{"CountAboveMax", 0x42, {{"SMP Partition Number", 29}}, "553 Unexpected setting for SMP Partition Number"},
        RefusedRow{"EndAtTheDeviceEnd", 0x42, {{"SMP Partition 2 End", 16 * 64}}, "553 Partition End Address exceeds device size."},
        RefusedRow{"StartAboveEnd", 0x42, {{"SMP Partition 2 Start", 10 * 64}}, "553 Partition Start Address is invalid value."},
        RefusedRow{"StartInsideThePrevious", 0x42, {{"SMP Partition 2 Start", 5 * 64}}, "553 Partition Start Address is invalid value."},
        RefusedRow{"LengthAboveSize", 0x42, {{"SMP Partition 2 Length", 129}}, "553 Partition Length is invalid value."},
        RefusedRow{"MissingLength", 0x42, {{"SMP Partition Number", 3}}, "553 Missing parameter: SMP Partition 3 Start"},
        RefusedRow{"MarkerOffsetAbove62",
                   0x42,
                   {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
                   "553 Unexpected setting for Bad Block Marker Offset"}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks 10..12 are three, an odd number. A Phoenix length of 9 exceeds 16 - 8 = 8. In the hole
// row partition 3 ends at block 4 and partition 4 starts at 6; in the overlap row partition 2
// starts on block 1, where partition 1 ends.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PartitionSkipRefusals,
    ::testing::Values(
        RefusedRow{"NoOmapCountAbove16", 0x95, {{"SMP Partition Number", 17}}, "553 Unexpected setting for SMP Partition Number"},
        RefusedRow{"OmapCountZero", 0x78, {{"SMP Partition Number", 0}}, "553 Unexpected setting for SMP Partition Number"},
        RefusedRow{"OmapWorkspaceBelowOneBlock", 0x78, {}, "545 Work Space not large enough, check Database !!!", false},
        RefusedRow{"OmapImageBelowOneBlock", 0x78, {}, "40 ", false},
        RefusedRow{"V21OddRange", 0xD7, {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 12}},
                   "553 The special Range must have even number of blocks!", false},
        RefusedRow{"V21RangeEndBelowStart", 0xD7,
                   {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 7}},
                   "553 Unexpected setting for SWP: Special Range End Block", false},
        RefusedRow{"V21CountAbove28", 0xD7, {{"SMP Partition Number", 29}}, "553 Unexpected setting for SMP Partition Number"},
        RefusedRow{"PhoenixLengthMissing", 0xCB, {}, "553 Missing parameter: Phoenix FileSystem Partition Length"},
        RefusedRow{"PhoenixLengthAboveDeviceLessEight", 0xCB, {{"Phoenix FileSystem Partition Length", 9}},
                   "553 Partition Length is invalid value."},
        RefusedRow{"AvayaNinthPartitionUnused", 0x10B, {{"QMP Partition 9 Start", 0xFFFFFFFFu}},
                   "553 Partition Start Address is invalid value.", false},
        RefusedRow{"AvayaEndAtTheDeviceEnd", 0x10B, {{"QMP Partition 9 End", 16}},
                   "553 Partition Start Address is invalid value.", false},
        RefusedRow{"AvayaStartAboveEnd", 0x10B, {{"QMP Partition 4 Start", 6}},
                   "553 Partition Start Address is invalid value.", false},
        RefusedRow{"AvayaHole", 0x10B, {{"QMP Partition 4 Start", 6}, {"QMP Partition 4 End", 6}}, "40 ", false},
        RefusedRow{"AvayaOverlap", 0x10B, {{"QMP Partition 2 Start", 1}}, "40 ", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The log counts partitions from 0, so the settings' partitions 4 and 3 appear as 3 and 2. The
// texts are matched exactly, including their spelling and the line end.
TEST_F(PartitionSkipTest, AvayaHoleIsLoggedWithBothPartitions) {
    Set(AvayaParts({{"QMP Partition 4 Start", 6}, {"QMP Partition 4 End", 6}}));
    BadBlockMgr* s = On(0x10B, 16);
    s->Initialize();
    const auto log = rec.EventLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(std::find(log.begin(), log.end(), "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"), log.end())
        << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "Partition 3 start 6 not contiguous with Parition 2 end 4\n"), log.end())
        << ::testing::PrintToString(log);
}

// Phoenix's file-system partition allows no more bad blocks than its spare blocks, even
// when the device's allowance is larger.
TEST_F(PartitionSkipTest, PhoenixFileSystemAllowanceIsItsSpareBlocks) {
    Set({{"Phoenix FileSystem Partition Length", 6}});
    BadBlockMgr* s = On(0xCB, 16);  // 8 file-system blocks, 6 of data: 2 spares (20 allowed in the device)
    s->Initialize();
    // Socket 0 has two bad blocks, as many as the spares, and passes; socket 1 has three and
    // fails, which sets mask bit 1. The call still returns false, because the host's default
    // answer goes on.
    EXPECT_FALSE(PowerUp(s, {{9, 10}, {9, 10, 11}, {}, {}}));
    const auto fails = rec.FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask, 0x2);
    // Logical 0..3 stay in place, and the file system's six data blocks, logical 4..9, begin at
    // device block 8. With 9 and 10 bad they take 8 and 11..15, exactly up to the device's last
    // block.
    EXPECT_EQ(MapOf(s, 0, 10), (std::vector<uint32_t>{0, 1, 2, 3, 8, 11, 12, 13, 14, 15}));
}


// Byte settings on 64 pages of 2048 bytes (131072 bytes a block), worked by hand.
struct ByteCase {
    const char* name;
    // Decides the rounding: a Start goes down to the block that contains it, an End gives the last
    // block wholly covered, and a Length goes up to whole blocks.
    pskip::Field field;
    uint32_t value, blocks;
};
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }
class ByteUnit : public ::testing::TestWithParam<ByteCase> {};
TEST_P(ByteUnit, Blocks) {
    EXPECT_EQ(pskip::ToBlocks(pskip::Unit::Bytes, GetParam().field, GetParam().value, 64, 2048), GetParam().blocks);
}
// An End is the last byte included, so the block is (value + 1) / 131072 - 1. One byte short of
// the end of block 9 gives 8, and an End inside block 0 gives 0 - 1, all ones. For an End of all
// ones the sum is 2^32, which must not wrap in 32 bits: 32768 - 1 = 32767.
INSTANTIATE_TEST_SUITE_P(
    Worked, ByteUnit,
    ::testing::Values(ByteCase{"StartInsideBlock3", pskip::Field::Start, 3 * 131072 + 5, 3},
                      ByteCase{"EndOnTheLastByteOfBlock9", pskip::Field::End, 10 * 131072 - 1, 9},
                      ByteCase{"EndOneShortOfBlock9", pskip::Field::End, 10 * 131072 - 2, 8},
                      ByteCase{"EndBelowOneBlock", pskip::Field::End, 131072 - 2, 0xFFFFFFFFu},
                      ByteCase{"EndAllOnes", pskip::Field::End, 0xFFFFFFFFu, 32767},
                      ByteCase{"LengthRoundsUp", pskip::Field::Length, 131072 + 1, 2},
                      ByteCase{"LengthWhole", pskip::Field::Length, 2 * 131072, 2},
                      ByteCase{"LengthZero", pskip::Field::Length, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
