// The partition-head and serial-number layouts end to end on four sockets with different
// bad blocks: the Avaya head of each socket (offsets and extents from the skip placement
// derived here, check bytes by the long-division reference) and the image's data blocks
// around it; the serial-number pages recoded with the BCH-12 reference, a blank one left
// erased, every other page as the image gives it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "codecs/ReferenceBch.h"
#include "support/BootTablePages.h"
#include "support/PartitionJobChecks.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::PartitionRange;
using testsupport::SelectOrder;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kBlockMainBytes = 64 * 2048;

uint32_t Skip(const std::set<uint32_t>& bad, uint32_t L) { return testsupport::KthUnlisted(0, 1024, bad, L, false); }

void Le32(Page& p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void ExpectClean(const JobSpec& spec, const JobResult& r) {
    const auto objections = runnertest::Objections(r, spec.path);
    EXPECT_TRUE(objections.empty()) << objections.front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.liveBuffers, 0u);
}

// ---- Avaya ----

const std::vector<PartitionRange> kAvaya = {{0, 1, 1},   {2, 3, 1},   {4, 6, 2},   {7, 8, 1},  {9, 9, 1},
                                            {10, 11, 1}, {12, 14, 2}, {15, 16, 1}, {17, 19, 2}};

// Offsets and extents in blocks of the nine entries on a socket with these bad blocks.
std::vector<std::pair<uint32_t, uint32_t>> HeadBlocks(const std::set<uint32_t>& bad) {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    uint32_t offset = Skip(bad, kAvaya[0].start);
    for (const PartitionRange& r : kAvaya) {
        const uint32_t extent = Skip(bad, r.end) - offset + 1;
        v.push_back({offset, extent});
        offset += extent;
    }
    return v;
}

Page AvayaHeadPage(const std::set<uint32_t>& bad) {
    static const char* const kNames[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};
    Page p(2112, 0xFF);
    std::fill(p.begin(), p.begin() + 428, 0x00);
    p[0] = 0xAD;
    p[1] = 0xF1;
    p[2] = 0x05;
    p[3] = 0xB0;
    p[4] = 9;
    const auto head = HeadBlocks(bad);
    for (size_t j = 0; j < 9; ++j) {
        const size_t e = 8 + 28 * j;
        Le32(p, e, head[j].first * kBlockMainBytes);
        Le32(p, e + 4, kAvaya[j].length * kBlockMainBytes);
        Le32(p, e + 8, head[j].second * kBlockMainBytes);
        std::memcpy(&p[e + 12], kNames[j], std::strlen(kNames[j]));
    }
    p[2049] = 0x85;
    p[2050] = 0x19;
    for (size_t k = 0; k < 4; ++k) {
        const Page parity = testsupport::BtssBchRef(&p[512 * k]);
        std::copy(parity.begin(), parity.end(), p.begin() + long(2048 + 16 * k + 3));
    }
    return p;
}

// Sixteen passes, n = 15 down to 0, each closed by an apply: an unused partition after a
// used one takes out everything from the used one's data end; a used partition n > 0 the
// gap from partition n - 1's data end to its Start (15 also everything past its own data
// end, first); partition 0 the blocks below its Start. Then block 0 on, and an apply.
SelectOrder AvayaOrder(const std::vector<PartitionRange>& parts, uint32_t deviceBlocks) {
    auto used = [&](int64_t n) { return n >= 0 && size_t(n) < parts.size(); };
    auto dataEnd = [&](int64_t n) { return int64_t{parts[size_t(n)].start} + parts[size_t(n)].length; };
    SelectOrder o;
    for (int64_t n = 15; n >= 0; --n) {
        if (!used(n) && used(n - 1)) o.OffUp(dataEnd(n - 1), deviceBlocks - 1);
        if (used(n) && n == 15) o.OffUp(dataEnd(15), deviceBlocks - 1);
        if (used(n) && n > 0) o.OffUp(dataEnd(n - 1), int64_t{parts[size_t(n)].start} - 1);
        if (used(n) && n == 0) o.OffUp(0, int64_t{parts[0].start} - 1);
        o.Apply();
    }
    return o.On(0).Apply();
}

TEST(AvayaJob, EachSocketsHeadGivesItsOffsetsAndExtentsAndTheDataBlocksFollowTheSkip) {
    JobSpec spec;
    spec.scheme = 0x10B;
    spec.settings = testsupport::PartitionSettings(kAvaya, "QMP", 9);
    spec.image = PatternImage(spec.geometry, 20, 3);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3};
    spec.BadOf(3) = {5, 12};
    spec.BadOf(4) = {900};
    spec.windowBlocks = 7;
    spec.recordSelections = true;
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    // Worked by hand: six empty passes (15 .. 10); 19 .. 1023 off (pass 9); then the
    // gaps 16, 14, 11 (pass 5 has none: 10 .. 9), 8, 6, 3, 1, each pass applied.
    const SelectOrder byHand = SelectOrder()
                                   .Apply().Apply().Apply().Apply().Apply().Apply()
                                   .OffUp(19, 1023).Apply()
                                   .Off(16).Apply().Off(14).Apply().Off(11).Apply().Apply()
                                   .Off(8).Apply().Off(6).Apply().Off(3).Apply().Off(1).Apply()
                                   .Apply()
                                   .On(0).Apply();
    EXPECT_EQ(AvayaOrder(kAvaya, spec.geometry.blocks).calls, byHand.calls);
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(r, AvayaOrder(kAvaya, spec.geometry.blocks)));
    // Worked by hand for bad block 3: offsets 0, 2, 5, 8, 10, 11, 13, 16, 18 blocks, the
    // extents 2, 3, 3, 2, 1, 2, 3, 2, 3.
    const std::vector<std::pair<uint32_t, uint32_t>> two = {{0, 2},  {2, 3},  {5, 3},  {8, 2}, {10, 1},
                                                            {11, 2}, {13, 3}, {16, 2}, {18, 3}};
    EXPECT_EQ(HeadBlocks(spec.BadOf(2)), two);
    // The data blocks of the nine partitions.
    std::set<uint32_t> data;
    for (const PartitionRange& p : kAvaya)
        for (uint32_t b = p.start; b < p.start + p.length; ++b) data.insert(b);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const Page head = AvayaHeadPage(spec.BadOf(s));
        testsupport::Holder holder;
        for (uint32_t L : data) holder[Skip(spec.BadOf(s), L)] = L;
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) {
            if (blk == 0 && p == 0) return head;
            const auto h = holder.find(blk);
            return h != holder.end() ? testsupport::ImagePage(spec, h->second, p) : factory.Socket(s).Page(blk, p);
        }));
    }
}

// ---- Serial-number regions ----

// The unit's spare: 0xFF, then the 21 parity bytes of data[0..1023] + 9 x 0xFF at 9..29.
void RecodeUnit(Page& page, size_t unit) {
    static const codectest::Poly g = codectest::RefGenerator(14, 0x4443, 12);
    const size_t at = unit * 1056;
    std::fill(page.begin() + long(at + 1024), page.begin() + long(at + 1056), 0xFF);
    const codectest::Bytes msg(page.begin() + long(at), page.begin() + long(at + 1033));
    const codectest::Bytes parity = codectest::PackParity(
        codectest::Remainder(codectest::MessagePoly(msg, false), g), codectest::RefOrder::HighFirstLsb, 21);
    std::copy(parity.begin(), parity.end(), page.begin() + long(at + 1033));
}

TEST(SnsJob, RegionPagesAreRecodedAndABlankOneStaysErased) {
    JobSpec spec;
    spec.scheme = 0x10D;
    for (unsigned n = 1; n <= 8; ++n) {
        spec.settings["SNS Partition " + std::to_string(n) + " Start"] = 0xFFFFFFFFu;
        spec.settings["SNS Partition " + std::to_string(n) + " Size"] = 0;
    }
    auto at = [](uint32_t blk, uint32_t page) { return (blk * 64 + page) * 2048; };
    spec.settings["SNS Partition 1 Start"] = at(1, 2);  // one page
    spec.settings["SNS Partition 2 Start"] = at(3, 63);
    spec.settings["SNS Partition 2 Size"] = 2048;  // one page's words: block 3 page 63 and block 4 page 0
    spec.settings["SNS Partition 3 Start"] = at(2, 7);  // the image leaves page 7 blank
    spec.settings["SNS Partition 4 Start"] = at(5, 1);
    spec.settings["SNS Partition 4 Size"] = 2049;  // above one page: unused
    spec.image = PatternImage(spec.geometry, 6, 12);
    // The pattern leaves each block's last page blank: block 3's gets serial-number bytes.
    spec.image[size_t{3 * 64 + 63} * 2112 + 100] = 0x5E;
    spec.BadOf(2) = {1};
    spec.BadOf(3) = {3, 4};
    spec.BadOf(4) = {600};
    spec.windowBlocks = 3;
    spec.recordSelections = true;
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    // The regions change no block's selection: one apply with nothing before it.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(r, SelectOrder().Apply()));
    const std::set<std::pair<uint32_t, uint32_t>> recoded = {{1, 2}, {3, 63}, {4, 0}};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        testsupport::Holder holder;
        for (uint32_t L = 0; L < 6; ++L) holder[Skip(spec.BadOf(s), L)] = L;
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) {
            const auto h = holder.find(blk);
            if (h == holder.end()) return factory.Socket(s).Page(blk, p);
            Page page = testsupport::ImagePage(spec, h->second, p);
            if (recoded.count({h->second, p}) != 0) {
                RecodeUnit(page, 0);
                RecodeUnit(page, 1);
            }
            return page;
        }));
    }
    // The recoded page differs from the image's: its parity was renewed.
    EXPECT_NE(r.Socket(1).Page(1, 2), testsupport::ImagePage(spec, 1, 2));
    EXPECT_TRUE(r.Socket(1).Erased(2, 7));
}

}  // namespace
