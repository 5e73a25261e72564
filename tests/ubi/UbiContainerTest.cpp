// The UBI container header: the layouts of the three example containers, each fault of the
// checks, the count and entry cut, and the 16-bit device's pair swap.
#include "schemes/ubi/UbiContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/CodecTestUtil.h"

using namespace codectest;

namespace {

struct Entry {
    uint32_t lStart, lSize, pStart, pSize;
    uint8_t flag;
};

void PutLE(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Block 0 of an image (the first 1024 bytes are enough): count at 4, entries at 512, flags
// at 752; on a 16-bit device the entry bytes stored pair-swapped.
Bytes Block0(uint32_t count, const std::vector<Entry>& entries, bool x16 = false) {
    Bytes b(1024, 0xA5);
    PutLE(b, 4, count);
    Bytes table(240, 0);
    for (size_t p = 0; p < entries.size(); ++p) {
        PutLE(table, 16 * p, entries[p].lStart);
        PutLE(table, 16 * p + 4, entries[p].lSize);
        PutLE(table, 16 * p + 8, entries[p].pStart);
        PutLE(table, 16 * p + 12, entries[p].pSize);
        b[752 + p] = entries[p].flag;
    }
    for (size_t p = entries.size(); p < 15; ++p) b[752 + p] = 0;
    for (size_t i = 0; i < 240; ++i) b[512 + i] = table[x16 ? i ^ 1 : i];
    return b;
}

// The host's ImageBufGet over the bytes: what lies inside the image is delivered.
UbiContainer::Status Load(UbiContainer& c, const Bytes& image, UbiContainer::Geometry g) {
    return c.Load(
        [&](uint32_t offset, unsigned char* dst, uint32_t length) -> uint32_t {
            uint32_t n = 0;
            for (; n < length && offset + n < image.size(); ++n) dst[n] = image[offset + n];
            return n;
        },
        g);
}

struct Blank {
    uint32_t start, end;
};

struct LayoutRow {
    const char* name;
    std::vector<Entry> entries;
    uint32_t devBlocks, imgBlocks;
    uint32_t real, total;
    std::vector<Blank> blank;  // per entry
};
void PrintTo(const LayoutRow& r, std::ostream* os) { *os << r.name; }
class UbiContainerLayouts : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(UbiContainerLayouts, EntriesAndTheBlockSpace) {
    const LayoutRow& r = GetParam();
    for (bool x16 : {false, true}) {
        SCOPED_TRACE(x16 ? "x16" : "x8");
        UbiContainer c;
        ASSERT_EQ(Load(c, Block0(static_cast<uint32_t>(r.entries.size()), r.entries, x16), {r.devBlocks, r.imgBlocks, x16}),
                  UbiContainer::Status::Valid);
        ASSERT_EQ(c.Count(), r.entries.size());
        EXPECT_EQ(c.RealBlocks(), r.real);
        EXPECT_EQ(c.TotalBlocks(), r.total);
        for (uint32_t p = 0; p < c.Count(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(c.At(p).lStart, r.entries[p].lStart);
            EXPECT_EQ(c.At(p).lSize, r.entries[p].lSize);
            EXPECT_EQ(c.At(p).pStart, r.entries[p].pStart);
            EXPECT_EQ(c.At(p).pSize, r.entries[p].pSize);
            EXPECT_EQ(c.At(p).Ubi(), r.entries[p].flag == 1);
            EXPECT_EQ(c.Blank(p).start, r.blank[p].start);
            EXPECT_EQ(c.Blank(p).end, r.blank[p].end);
        }
        // Which partition each logical block belongs to.
        EXPECT_EQ(c.DataPartitionOf(0), -1);
        EXPECT_EQ(c.BlankPartitionOf(0), -1);
        for (uint32_t p = 0; p < c.Count(); ++p) {
            const Entry& e = r.entries[p];
            EXPECT_EQ(c.DataPartitionOf(e.lStart + 1), static_cast<int>(p));
            EXPECT_EQ(c.DataPartitionOf(e.lStart + e.lSize), static_cast<int>(p));
            if (r.blank[p].end > r.blank[p].start) {
                EXPECT_EQ(c.BlankPartitionOf(r.blank[p].start), static_cast<int>(p));
                EXPECT_EQ(c.BlankPartitionOf(r.blank[p].end - 1), static_cast<int>(p));
            }
        }
        EXPECT_EQ(c.DataPartitionOf(r.real), -1);
        EXPECT_EQ(c.BlankPartitionOf(r.real - 1), -1);
        EXPECT_EQ(c.BlankPartitionOf(r.total), -1);
        EXPECT_EQ(c.DataOffset(c.Count() - 1, 135168), uint64_t{r.entries.back().lStart + 1} * 135168);
    }
}

const LayoutRow kLayouts[] = {
    // 1..10 data of the plain partition, 11..110 of the UBI one, its 912 blank blocks 111..1022.
    {"PlainAndUbi", {{0, 10, 0, 12, 0}, {10, 100, 12, 1012, 1}}, 1024, 1024, 111, 1023, {{0, 0}, {111, 1023}}},
    // The blank blocks 111..1024 run past the 1024 logical blocks: left to the scheme.
    {"BlankPastTheLogicalSpace", {{0, 10, 0, 10, 0}, {10, 100, 10, 1014, 1}}, 1024, 1024, 111, 1025,
     {{0, 0}, {111, 1025}}},
    // The IP8855E example: blank blocks 26..29 of entry 2.
    {"BootEntryTwoPlainOneUbi", {{0, 1, 0, 1, 0}, {1, 4, 1, 6, 0}, {5, 20, 7, 24, 1}}, 1024, 1024, 26, 30,
     {{0, 0}, {0, 0}, {26, 30}}},
    // Two UBI partitions: the second's blank blocks follow the first's; a flag 2 is plain.
    {"TwoUbiAndAFlag2", {{0, 3, 0, 5, 1}, {3, 2, 5, 2, 2}, {5, 4, 8, 10, 1}}, 64, 64, 10, 18,
     {{10, 12}, {0, 0}, {12, 18}}},
};
INSTANTIATE_TEST_SUITE_P(Containers, UbiContainerLayouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutRow>& i) { return std::string(i.param.name); });

using Fault = UbiContainer::Fault;

struct FaultRow {
    const char* name;
    uint32_t count;
    std::vector<Entry> entries;
    Fault fault;
    uint32_t entry;
    size_t imageBytes = 1024;
};
void PrintTo(const FaultRow& r, std::ostream* os) { *os << r.name; }
class UbiContainerFaults : public ::testing::TestWithParam<FaultRow> {};

// 1024 device blocks, 1024 logical blocks.
TEST_P(UbiContainerFaults, InvalidWithItsFaultAndNoPartitions) {
    const FaultRow& r = GetParam();
    UbiContainer c;
    // A valid container first: a failed one leaves nothing of it.
    ASSERT_EQ(Load(c, Block0(2, kLayouts[0].entries), {1024, 1024, false}), UbiContainer::Status::Valid);
    Bytes image = Block0(r.count, r.entries);
    image.resize(r.imageBytes, 0);
    EXPECT_EQ(Load(c, image, {1024, 1024, false}), UbiContainer::Status::Invalid);
    EXPECT_FALSE(c.Valid());
    EXPECT_EQ(static_cast<int>(c.GetFault()), static_cast<int>(r.fault));
    EXPECT_EQ(c.FaultEntry(), r.entry);
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(c.TotalBlocks(), 1u);
    EXPECT_EQ(c.Blank(1).end, 0u);
    EXPECT_EQ(c.DataPartitionOf(5), -1);
}

const FaultRow kFaults[] = {
    {"Count16", 16, {{0, 10, 0, 12, 0}}, Fault::TooManyPartitions, 0},
    {"CountHuge", 0x01000000, {{0, 10, 0, 12, 0}}, Fault::TooManyPartitions, 0},
    {"LSizeAbovePSize", 2, {{0, 10, 0, 12, 0}, {10, 13, 12, 12, 1}}, Fault::LogicalAbovePhysical, 1},
    {"RangePastTheDevice", 2, {{0, 10, 0, 12, 0}, {10, 100, 12, 1013, 1}}, Fault::PastDevice, 1},
    {"RangeWrapsAround", 2, {{0, 10, 0, 12, 0}, {10, 100, 0xFFFFFFF0u, 0x120, 1}}, Fault::PastDevice, 1},
    {"DataPastTheImage", 2, {{0, 10, 0, 10, 0}, {10, 1014, 10, 1014, 1}}, Fault::PastImage, 1},
    {"DataEndsAtTheLastLogicalBlock", 1, {{0, 1024, 0, 1024, 0}}, Fault::PastImage, 0},
    {"DataWrapsAround", 2, {{0, 10, 0, 12, 0}, {0xFFFFFFF0u, 20, 12, 100, 1}}, Fault::PastImage, 1},
    {"FirstDataNotAtZero", 1, {{1, 10, 0, 12, 0}}, Fault::DataGap, 0},
    {"GapBetweenData", 2, {{0, 10, 0, 12, 0}, {11, 100, 12, 1012, 1}}, Fault::DataGap, 1},
    {"DataOverlap", 2, {{0, 10, 0, 12, 0}, {9, 100, 12, 1012, 1}}, Fault::DataGap, 1},
    {"RangesOverlap", 2, {{0, 10, 0, 12, 0}, {10, 100, 11, 1012, 1}}, Fault::PhysicalOverlap, 1},
    {"RangesDescending", 2, {{0, 10, 500, 12, 0}, {10, 100, 12, 400, 1}}, Fault::PhysicalOverlap, 1},
    {"ImageEndsInTheTable", 2, {{0, 10, 0, 12, 0}, {10, 100, 12, 1012, 1}}, Fault::ShortRead, 0, 600},
    {"ImageEndsInTheFlags", 2, {{0, 10, 0, 12, 0}, {10, 100, 12, 1012, 1}}, Fault::ShortRead, 0, 760},
    {"ImageEndsInTheCount", 2, {{0, 10, 0, 12, 0}, {10, 100, 12, 1012, 1}}, Fault::ShortRead, 0, 6},
};
INSTANTIATE_TEST_SUITE_P(Faults, UbiContainerFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultRow>& i) { return std::string(i.param.name); });

TEST(UbiContainer, PastImageIsCheckedAgainstTheLogicalBlocks) {
    // 11 + 100 + 1 = 111 logical blocks needed.
    const Bytes image = Block0(2, kLayouts[0].entries);
    UbiContainer c;
    EXPECT_EQ(Load(c, image, {1024, 110, false}), UbiContainer::Status::Invalid);
    EXPECT_EQ(c.GetFault(), Fault::PastImage);
    EXPECT_EQ(c.FaultEntry(), 1u);
    EXPECT_EQ(Load(c, image, {1024, 111, false}), UbiContainer::Status::Valid);
    // And the ranges against the device's blocks: 12 + 1012 = 1024.
    EXPECT_EQ(Load(c, image, {1023, 1024, false}), UbiContainer::Status::Invalid);
    EXPECT_EQ(c.GetFault(), Fault::PastDevice);
}

TEST(UbiContainer, CountZeroOrNoEntryBeforeAnLSizeZeroHasNoPartitions) {
    UbiContainer c;
    EXPECT_EQ(Load(c, Block0(0, kLayouts[0].entries), {1024, 1024, false}), UbiContainer::Status::NoPartitions);
    EXPECT_EQ(c.CountField(), 0u);
    EXPECT_EQ(Load(c, Block0(2, {{0, 0, 0, 12, 0}, {0, 100, 12, 1012, 1}}), {1024, 1024, false}),
              UbiContainer::Status::NoPartitions);
    EXPECT_EQ(c.CountField(), 2u);
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(c.TotalBlocks(), 1u);
}

TEST(UbiContainer, TheFirstLSizeZeroEndsTheListAndWhatFollowsIsNotRead) {
    // Entry 2 would fail every check.
    const Bytes image = Block0(4, {{0, 10, 0, 12, 0}, {10, 100, 12, 1012, 1}, {0, 0, 0, 0, 1},
                                   {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1}});
    UbiContainer c;
    ASSERT_EQ(Load(c, image, {1024, 1024, false}), UbiContainer::Status::Valid);
    EXPECT_EQ(c.Count(), 2u);
    EXPECT_EQ(c.CountField(), 4u);
    EXPECT_EQ(c.TotalBlocks(), 1023u);
    EXPECT_EQ(c.At(3).lSize, 0u);
    EXPECT_EQ(c.Blank(2).end, 0u);
}

// On a 16-bit device the entries are pair-swapped and the count and flags are not: the
// x16 header read as x8 (or the x8 header read as x16) holds other numbers.
TEST(UbiContainer, PairSwapOnlyForTheEntriesOfA16BitDevice) {
    const std::vector<Entry> e = {{0, 3, 0, 5, 1}, {3, 2, 5, 2, 0}};
    const Bytes x8 = Block0(2, e);
    const Bytes x16 = Block0(2, e, true);
    // Bytes 512.. as stored for x16: LStart 0, then LSize 3 as 00 03 00 00 ...
    EXPECT_EQ(ToHex(x16.data() + 512, 8), "00 00 00 00 00 03 00 00");
    EXPECT_EQ(ToHex(x16.data() + 4, 4), "02 00 00 00");
    UbiContainer a, b;
    ASSERT_EQ(Load(a, x16, {64, 64, true}), UbiContainer::Status::Valid);
    ASSERT_EQ(Load(b, x8, {64, 64, false}), UbiContainer::Status::Valid);
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a.At(0).lSize, 3u);
    EXPECT_EQ(a.At(1).pStart, 5u);
    EXPECT_TRUE(a.At(0).Ubi());
    EXPECT_FALSE(a.At(1).Ubi());
    EXPECT_EQ(a.TotalBlocks(), 8u);
    EXPECT_EQ(b.TotalBlocks(), 8u);
    // LSize 3 read without the swap is 0x00030000.
    UbiContainer wrong;
    EXPECT_EQ(Load(wrong, x16, {64, 64, false}), UbiContainer::Status::Invalid);
    EXPECT_EQ(Load(wrong, x8, {64, 64, true}), UbiContainer::Status::Invalid);
}

}  // namespace
