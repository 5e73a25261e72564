// The BTSS records: each socket's list and status pages against pages derived here (CRC
// one bit at a time, BCH by long division with a generator built from the field), the
// worked values, the work-area bound, the required Attribute settings, block 0 selected
// and mapped whatever the partitions, and the byte swap of 16-bit devices.
#include <set>
#include <string>
#include <vector>

#include "SkipSchemeUtil.h"
#include "codecs/BtssBch.h"
#include "codecs/Crc.h"
#include "support/BootTablePages.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"

using namespace bbmtest;
using testsupport::PartitionRange;

namespace {

constexpr uint32_t kBtss = 0xED;

std::vector<uint8_t> RandomImage(uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img(size_t{blocks} * kBlockBytes);
    // The multiplier spreads neighbouring seeds far apart, and the unsigned arithmetic wraps by
    // definition, so a seed gives the same image on each run.
    uint32_t x = seed * 2654435761u + 7;
    for (auto& b : img) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after very short
        // periods.
        b = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

ImagePageInfo WindowOver(std::vector<uint8_t>& image) {
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    // The end pointer addresses the last byte itself, not one past it, so the image must not be
    // empty. The window points into the caller's vector, which has to outlive it and must not be
    // resized meanwhile.
    w.end_data_p = image.data() + image.size() - 1;
    w.num_sectors = 1;
    return w;
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& p, size_t from, size_t n) {
    return std::vector<uint8_t>(p.begin() + long(from), p.begin() + long(from + n));
}

class BtssTest : public SkipSchemeTest {
protected:
    // The partition settings, Attributes included, must reach the host before BuildReady, because
    // the set-up reads them and reports those that are absent.
    BadBlockMgr* Make(const std::vector<PartitionRange>& parts, const BadBlockMgr::BB_SCHEME_PARAMS& p,
                      uint32_t attribute = 0) {
        for (const auto& [name, value] : testsupport::PartitionSettingsWithAttributes(parts, attribute))
            host.SetSetting(name, value);
        return BuildReady(kBtss, p);
    }
    // What PageDataGet hands each socket for (blk, page).
    std::vector<std::vector<uint8_t>> Pages(BadBlockMgr* s, std::vector<uint8_t>& image, uint32_t blk, uint32_t page,
                                            BadBlockMgr::DATA_MODE_E& mode, uint32_t bytes = kPageBytes) {
        ImagePageInfo w = WindowOver(image);
        unsigned char* data[4] = {};
        // Preset to the value that means the image's own page, so a result of DATA_MODE_SET can
        // only have been written by the call.
        mode = BadBlockMgr::DATA_MODE_GANG;
        s->PageDataGet(blk, page, mode, data, w);
        std::vector<std::vector<uint8_t>> out;
        // The bytes are copied out, so a result can still be compared after DestroyAll has
        // released the scheme's buffers. A socket with no pointer gives an empty vector, which
        // fails a comparison instead of being read through.
        for (auto* d : data) out.push_back(d != nullptr ? std::vector<uint8_t>(d, d + bytes) : std::vector<uint8_t>{});
        return out;
    }
};

// Each socket's pages 0..3 of block 0 against the derived records, with bad blocks listed
// in scan order.
TEST_F(BtssTest, EachSocketGetsItsListThreeTimesAndItsStatusRecord) {
    // The lists cover an empty one, a single entry, and one that reaches the device's last block,
    // 1023. They differ in length too, so a page handed to the wrong socket would not match.
    const std::vector<std::set<uint32_t>> bad = {{5}, {}, {3, 17, 700}, {1, 2, 300, 1023}};
    std::vector<uint8_t> image = RandomImage(5, 1);
    BadBlockMgr* s = Make({{0, 40, 20}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    for (uint32_t page = 0; page < 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        BadBlockMgr::DATA_MODE_E mode;
        const auto got = Pages(s, image, 0, page, mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("socket " + std::to_string(k));
            const std::vector<uint32_t> list(bad[k].begin(), bad[k].end());
            // Pages 0 to 2 hold the same list record. Page 3 is derived from the number of bad
            // blocks alone, so the block numbers do not enter into it.
            const std::vector<uint8_t> want =
                page < 3 ? testsupport::BtssListPage(list) : testsupport::BtssStatusPage(uint32_t(list.size()));
            ASSERT_EQ(got[k], want);
        }
    }
    // Pages 4 on of block 0 and the other blocks: the image's.
    for (const auto& [blk, page] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {0, 63}, {1, 0}, {4, 3}}) {
        ImagePageInfo w = WindowOver(image);
        unsigned char* data[4] = {};
        // Preset to the opposite value this time, so the call itself has to switch the mode back
        // for pages it does not build.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        s->PageDataGet(blk, page, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        // The pointer must lead into the image itself, not to a copy. Block 4 page 3, for
        // instance, starts 4 * kPagesPerBlock + 3 pages in, within the last of the five blocks.
        EXPECT_EQ(data[0], image.data() + (size_t{blk} * kPagesPerBlock + page) * kPageBytes) << blk << "/" << page;
    }
}

// The worked values: a socket without bad blocks, one with block 5, and the BCH of an
// all-0xFF sector and of sector 0 of the empty list.
TEST_F(BtssTest, WorkedRecords) {
    std::vector<uint8_t> image = RandomImage(1, 2);
    BadBlockMgr* s = Make({{0, 40, 20}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {5}, {}, {}});
    s->BadBlocksReadNotify();
    BadBlockMgr::DATA_MODE_E mode;
    const auto list = Pages(s, image, 0, 0, mode);
    const auto stat = Pages(s, image, 0, 3, mode);
    EXPECT_EQ(Bytes(list[0], 0, 8), (std::vector<uint8_t>{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7}));
    // The empty record takes 8 bytes, and the remaining 2040 of the 2048-byte main area must read
    // 0xFF.
    EXPECT_EQ(Bytes(list[0], 8, 2040), std::vector<uint8_t>(2040, 0xFF));
    // Against the empty list above, one bad block turns the 16-bit count from 0 to 1, high byte
    // first, inserts 00 05 for block 5, and moves the two closing bytes from offset 6 to offset 8.
    EXPECT_EQ(Bytes(list[1], 0, 10), (std::vector<uint8_t>{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x01, 0x00, 0x05, 0xBE, 0x32}));
    EXPECT_EQ(Bytes(stat[0], 2020, 2), (std::vector<uint8_t>{0xB8, 0x1F}));
    EXPECT_EQ(Bytes(list[0], 2048 + 4, 13), (std::vector<uint8_t>{0x90, 0x1C, 0x3A, 0x0D, 0x2D, 0x49, 0x15, 0x0F, 0x80,
                                                                   0x6D, 0x90, 0x32, 0x8C}));
    const std::vector<uint8_t> allOnes = {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A};
    // Sectors 1 to 3 of this page are nothing but 0xFF, so they share one code. In the spare area
    // the codes start at 4 + 14 * i, which is 18, 32 and 46.
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(Bytes(list[0], 2048 + 4 + 14 * i, 13), allOnes) << i;
    // These are the spare bytes outside the codes. Sector 0's code fills 4 to 16 and leaves 17
    // free, the next ones leave 31, 45 and 59, and 60 to 63 follow the last.
    for (uint32_t at : {0u, 1u, 2u, 3u, 17u, 31u, 45u, 59u, 60u, 61u, 62u, 63u}) EXPECT_EQ(list[0][2048 + at], 0xFF) << at;
    const std::vector<uint8_t> zeros(512, 0x00);
    unsigned char checks[13];
    Compute512_ECC_TYPE_18(zeros.data(), checks);
    // Zero data must give zero check bytes, which shows that no constant is mixed into the code.
    EXPECT_EQ(std::vector<uint8_t>(checks, checks + 13), std::vector<uint8_t>(13, 0x00));
    const unsigned char abc[] = {'a', 'b', 'c'};
    // Ties the bitwise reference to a fixed number, so that it is not judged solely by agreeing
    // with the code it is meant to check.
    EXPECT_EQ(testsupport::Crc8005BitByBit(abc, 3), 0x6B11);
}

// The Attribute settings change nothing, but each must be there.
TEST_F(BtssTest, AttributesChangeNothing) {
    std::vector<uint8_t> image = RandomImage(1, 3);
    std::vector<std::vector<uint8_t>> first;
    for (uint32_t attribute : {0u, 0x12345678u}) {
        BadBlockMgr* s = Make({{0, 40, 20}}, Params(), attribute);
        ASSERT_NE(s, nullptr);
        Report(s, {{4}, {}, {9}, {}});
        s->BadBlocksReadNotify();
        BadBlockMgr::DATA_MODE_E mode;
        const auto got = Pages(s, image, 0, 0, mode);
        // The first round has nothing to compare with and stores its pages; the second, with a
        // different Attribute, must reproduce them.
        if (first.empty())
            first = got;
        else
            EXPECT_EQ(got, first);
        DestroyAll();
    }
}

class BtssMissingAttribute : public BtssTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BtssMissingAttribute, IsReported) {
    const uint32_t n = GetParam();
    // The settings are placed by hand because Make would supply the complete set, including the
    // one removed here.
    auto settings = testsupport::PartitionSettingsWithAttributes({{0, 40, 20}});
    const std::string name = "QMP Partition " + std::to_string(n) + " Attribute";
    settings.erase(name);
    for (const auto& [k, v] : settings) host.SetSetting(k, v);
    BadBlockMgr* s = BuildReady(kBtss, Params());
    ASSERT_NE(s, nullptr);
    // A single partition is defined, yet the Attributes of 2 and 16 are missed as well: unused
    // partitions must have theirs too.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Missing parameter: " + name});
}

INSTANTIATE_TEST_SUITE_P(Partitions, BtssMissingAttribute, ::testing::Values(1u, 2u, 16u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return "Partition" + std::to_string(i.param); });

// Partition by partition: Start, End, Length, then its Attribute.
TEST_F(BtssTest, AttributeReadWithItsPartition) {
    auto settings = testsupport::PartitionSettingsWithAttributes({{0, 40, 20}});
    settings.erase("QMP Partition 1 Attribute");
    // Two settings are taken out to reveal the reading order. If the ranges of the partitions were
    // read before the Attributes, the missing Start of partition 2 would be reported first.
    settings.erase("QMP Partition 2 Start");
    for (const auto& [k, v] : settings) host.SetSetting(k, v);
    BadBlockMgr* s = BuildReady(kBtss, Params());
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> errors = ErrorTexts();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "553 Missing parameter: QMP Partition 1 Attribute");
}

// The work area must hold the eight record pages.
struct WorkspaceCase {
    uint32_t bytes;
    bool taken;
};
void PrintTo(const WorkspaceCase& c, std::ostream* os) { *os << c.bytes << (c.taken ? " taken" : " refused"); }
class BtssWorkspace : public BtssTest, public ::testing::WithParamInterface<WorkspaceCase> {};

TEST_P(BtssWorkspace, BelowEightPagesIsRefused) {
    // Has to come before Make, because the size is checked during the set-up.
    host.SetWorkspace(GetParam().bytes);
    std::vector<uint8_t> image = RandomImage(1, 4);
    BadBlockMgr* s = Make({{0, 40, 20}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {}, {6}});
    s->BadBlocksReadNotify();
    BadBlockMgr::DATA_MODE_E mode;
    // Page 3 is enough to tell the cases apart: with room, socket index 3 gets a status page for
    // its one bad block, and without it the mode stays as preset.
    const auto got = Pages(s, image, 0, 3, mode);
    if (GetParam().taken) {
        EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(got[3], testsupport::BtssStatusPage(1));
    } else {
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"545 Work Space not large enough, check Database !!!"});
        // Nothing is built into it.
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
}

// A page is 2048 + 64 = 2112 bytes and eight of them take 16896, so the first two sizes are one
// byte short and an exact fit.
INSTANTIATE_TEST_SUITE_P(Sizes, BtssWorkspace,
                         ::testing::Values(WorkspaceCase{16895, false}, WorkspaceCase{16896, true},
                                           WorkspaceCase{0, false}),
                         testsupport::PrintedName());

// Larger pages need eight of their own pages, not just the fixed minimum.
TEST_F(BtssTest, LargerPagesNeedEightOfTheirPages) {
    const uint32_t pageBytes = 4096 + kSpareBytes;
    // With 64 spare bytes a page is 4160 bytes, so the limit moves to 33280. The 16896 that
    // satisfies 2048-byte pages would be refused here.
    for (uint32_t bytes : {8 * pageBytes - 1, 8 * pageBytes}) {
        SCOPED_TRACE(bytes);
        // Clears the errors of the round before, which would otherwise be counted against the size
        // that fits.
        host.ClearLogs();
        host.SetWorkspace(bytes);
        Make({{0, 40, 20}}, Params(kDevBlocks, 4096));
        if (bytes < 8 * pageBytes)
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"545 Work Space not large enough, check Database !!!"});
        else
            EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
        DestroyAll();
    }
}

// Block 0 is programmed and carries logical block 0 on every socket even when no partition
// starts there; a partition from block 0 maps it the usual way.
TEST_F(BtssTest, BlockZeroSelectedAndMappedWhateverThePartitions) {
    BadBlockMgr* s = Make({{4, 20, 10}}, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Selected(1, 0));
    for (uint32_t b = 1; b < 4; ++b) EXPECT_FALSE(host.Selected(1, b)) << b;
    // Length 10 from block 4 selects 4 to 13. Block 14 stays unselected although the partition's
    // range runs on to 20.
    for (uint32_t b = 4; b < 14; ++b) EXPECT_TRUE(host.Selected(1, b)) << b;
    EXPECT_FALSE(host.Selected(1, 14));
    Report(s, {{5}, {}, {}, {4}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4];
    s->BlockNumTranslate(0, phys);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], 0u) << k;
    s->BlockNumTranslate(4, phys);
    // Block 5 is bad on socket index 0 but lies after the block wanted, so logical 4 stays at 4.
    // On index 3 block 4 itself is bad, and logical 4 moves to 5.
    EXPECT_EQ(phys[0], 4u);
    EXPECT_EQ(phys[3], 5u);
    s->BlockNumTranslate(1, phys);
    // Logical 1 belongs to no partition and, unlike block 0, has no mapping of its own, so the
    // sockets get 0xFFFFFFFF.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], 0xFFFFFFFFu) << k;
    EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
}

// 16-bit devices: the pages are built in bytes and each 16-bit unit swapped when option 8
// reads 0.
class BtssSixteenBit : public BtssTest, public ::testing::WithParamInterface<int> {};

TEST_P(BtssSixteenBit, UnitsSwappedOnlyWhenTheOptionReadsZero) {
    // Set before the object is built, so that the option is in place whenever the scheme reads it.
    host.SetOption(8, GetParam());
    std::vector<uint8_t> image(kBlockBytes, 0x5A);
    BadBlockMgr* s = Make({{0, 40, 20}}, Params(kDevBlocks, kMainBytes / 2, 16));
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {7, 8}, {}, {}});
    s->BadBlocksReadNotify();
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    for (uint32_t page : {0u, 2u, 3u}) {
        BadBlockMgr::DATA_MODE_E mode;
        const auto got = Pages(s, image, 0, page, mode);
        std::vector<uint8_t> want = page < 3 ? testsupport::BtssListPage({7, 8}) : testsupport::BtssStatusPage(2);
        // The expected page is derived in byte order, check bytes included, and then swapped as a
        // whole. The checks therefore cover the bytes as they were before the swap.
        if (GetParam() == 0) want = testsupport::Swapped16(want);
        EXPECT_EQ(got[1], want) << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Option8, BtssSixteenBit, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return "Option" + std::to_string(i.param); });

// Pages too small for the records are refused, not overrun.
TEST_F(BtssTest, SmallPagesAreRefused) {
    BadBlockMgr* s = Make({{0, 40, 20}}, Params(kDevBlocks, 512));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Page Size is not supported"});
    // The refused object is still driven onwards as the engine would do, to show that page 0 then
    // comes from the image.
    s->BadBlocksReadNotify();
    std::vector<uint8_t> image(size_t{64} * 528, 0x11);
    ImagePageInfo w = WindowOver(image);
    unsigned char* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    s->PageDataGet(0, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(BtssTest, DestructorLineAndNoMarkTable) {
    BadBlockMgr* s = Make({{0, 40, 20}}, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    // Emptied right before the objects go, so the text found below was printed by their
    // destructors. The scheme's line comes ahead of its base's, in the order C++ runs destructors.
    SimProgrammer::ClearConsole();
    DestroyAll();
    EXPECT_NE(Console().find("BBMgr_MPF_BTTS: dtor\nBBMgr_Qualcomm: dtor\n"), std::string::npos) << Console();
    EXPECT_TRUE(host.LiveBuffers().empty());
}

}  // namespace
