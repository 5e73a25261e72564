// The MTK V310 layout end to end: an IM file with two boot images, a CBR image, a code
// image with a mapping table and a file-system image, programmed on four sockets with
// different factory bad blocks. Every page of every device is compared with the placement
// and the pages derived here (the controller's sector layout, the rewritten pages with
// their sector code from its definition); a second power cycle finds the remark blocks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mtk/MtkTestUtil.h"
#include "mtk/MtkV310Ref.h"
#include "support/JobRunner.h"
#include "support/MtkImFile.h"

using namespace jobrun;
using mtktest::Bytes;
using mtktest::PutLE16;
using mtktest::PutLE32;
using mtktest::Rewritten;
using mtktest::ToDevice;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// What one socket gets, worked out by hand from the placement rules.
struct SocketLayout {
    std::map<uint32_t, uint32_t> phys;  // image block -> physical block
    uint32_t aTable[3];                 // A's mapping table: list indices of its blocks 2, 3 and of block 17
    uint32_t aLastUsedBlock;            // A's last used list index
    bool patchedTable = false;          // data block 2 borrowed entry 4
};

SocketLayout Layout(int host) {
    SocketLayout l;
    l.phys = {{0, 1023}, {1, 0},   {2, 1},   {3, 5},   {6, 6},   {7, 7},   {8, 8},   {9, 9},   {14, 14},
              {15, 15},  {16, 16}, {21, 107}, {22, 100}, {23, 101}, {24, 102}, {25, 103}};
    l.aTable[0] = 15;
    l.aTable[1] = 16;
    l.aTable[2] = kNone;
    l.aLastUsedBlock = 16;
    switch (host) {
    case 1:  // CBR index 7 bad: its data borrow index 10, behind the CBR data
        l.phys[7] = 10;
        break;
    case 2:  // block 1 bad: boot image 0 on 0, 2; A's index 15 bad: A on 14, 16, 17
        l.phys[2] = 2;
        l.phys[15] = 16;
        l.phys[16] = 17;
        l.aTable[0] = 16;
        l.aTable[1] = 17;
        l.aLastUsedBlock = 17;
        break;
    case 3:  // data block 102 bad: entry 4 (104) replaces it; the top block bad
        l.phys[24] = 104;
        l.phys[0] = 1022;
        l.patchedTable = true;
        break;
    default: break;
    }
    return l;
}

const std::set<uint32_t> kBad[4] = {{7}, {1, 15}, {102, 1023}, {}};

Bytes ImagePageOf(const JobSpec& spec, uint32_t blk, uint32_t page) {
    const size_t at = (size_t{blk} * 64 + page) * 2112;
    return Bytes(spec.image.begin() + static_cast<long>(at), spec.image.begin() + static_cast<long>(at + 2112));
}

Bytes WantPage(const JobSpec& spec, int host, const SocketLayout& l, uint32_t blk, uint32_t page) {
    if (blk == 0) {
        Bytes p(2112, 0xFF);
        if (page == 0) {
            const std::string text = "REMARKED BLOCK";
            std::copy(text.begin(), text.end(), p.begin());
            p[512] = 0x34;
            p[513] = 0x12;
        }
        return p;
    }
    Bytes img = ImagePageOf(spec, blk, page);
    const uint32_t aEnd = (l.aLastUsedBlock + 1) * 64 - 1;
    if (blk == 1 && page == 1) {
        for (auto [at, v] : std::vector<std::pair<size_t, uint32_t>>{{0x0c, 320}, {0x10, 384}, {0x1c, 320}, {0x20, 384}})
            PutLE32(img, at, v);
        return Rewritten(img);
    }
    if (blk == 6 && page == 0) {
        PutLE32(img, 0x40, 6);
        return Rewritten(img);
    }
    if (blk == 6 && page == 2) {
        for (auto [at, v] : std::vector<std::pair<size_t, uint32_t>>{{0x14, 5}, {0x18, 6}, {0x1c, 13}, {0x34, 896}, {0x38, aEnd}})
            PutLE32(img, at, v);
        return Rewritten(img);
    }
    if (blk == 6 && page == 3) {
        for (auto [w, v] : std::vector<std::pair<size_t, uint32_t>>{
                 {2, 14}, {3, l.aLastUsedBlock}, {4, l.aLastUsedBlock}, {32, kNone}, {33, kNone}, {34, kNone}, {35, kNone}})
            PutLE32(img, 4 * w, v);
        uint32_t sum = 0;
        for (size_t w = 0; w < 67; ++w)
            sum += uint32_t{img[4 * w]} | uint32_t{img[4 * w + 1]} << 8 | uint32_t{img[4 * w + 2]} << 16 |
                   uint32_t{img[4 * w + 3]} << 24;
        PutLE32(img, 4 * 67, sum);
        return Rewritten(img);
    }
    if (blk == 14 && page == 0) {
        for (size_t j = 0; j < 3; ++j) PutLE32(img, 4 * j, l.aTable[j]);
        return Rewritten(img);
    }
    if (blk == 21 && page == 0 && l.patchedTable) {
        PutLE16(img, 4, 2);  // entry 4 / 2 groups
        PutLE16(img, 8, 3);  // group 0's counter at 24 - 16
        return Rewritten(img);
    }
    (void)host;
    return ToDevice(img);
}

JobSpec V310Job() {
    JobSpec spec;
    spec.name = "MTK V310";
    spec.scheme = 0xE8;
    spec.settings = {{"Check BB Marker In DataFile", 0}, {"bad block detection", 2}, {"Disable Zoomwell", 1}};
    spec.image = testsupport::BuildImFile(testsupport::ImExampleSpec());
    for (int h = 1; h <= 4; ++h) spec.BadOf(h) = kBad[h - 1];
    spec.selectBlocks = 26;
    // The controller layout's mark (byte 512 of page 0) of a factory bad block reads as
    // neither erased nor the remark mark.
    spec.prepare = [](Bench& bench) {
        for (int h = 1; h <= 4; ++h)
            for (uint32_t b : kBad[h - 1]) {
                bench.nand(h).SetByte(b, 0, 512, 0);
                bench.nand(h).SetByte(b, 0, 513, 0);
            }
    };
    return spec;
}

Bytes PairsSwapped(Bytes b) {
    for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
    return b;
}

// spec.image in the device's own byte order; with x16 the devices hold every 16-bit pair
// swapped (the bus words of a 16-bit device, high byte first).
void ExpectDevices(const JobResult& r, const JobSpec& spec, bool x16 = false) {
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const SocketLayout l = Layout(h);
        std::set<uint32_t> placed;
        for (const auto& [blk, phys] : l.phys) {
            placed.insert(phys);
            for (uint32_t p = 0; p < 64; ++p)
                ASSERT_EQ(r.Socket(h).Page(phys, p), x16 ? PairsSwapped(WantPage(spec, h, l, blk, p)) : WantPage(spec, h, l, blk, p))
                    << "image block " << blk << " page " << p;
        }
        // Nothing else but the factory bad blocks holds data.
        for (const auto& [row, bytes] : r.Socket(h).pages) {
            const uint32_t blk = row / 64;
            EXPECT_TRUE(placed.count(blk) != 0 || kBad[h - 1].count(blk) != 0) << "block " << blk;
        }
    }
}

TEST(MtkV310Job, FourSocketsEveryPageAsDerived) {
    const JobSpec spec = V310Job();
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    ExpectDevices(r, spec);
}

// The whole job twice: at the second power-up the scheme's own mark check finds every
// socket's remark block (on host socket 3 below the bad top block), so the factory bad
// blocks come from their controller-layout marks, and the same bytes are written again.
TEST(MtkV310Job, SecondJobFindsTheRemarkBlocksAndWritesTheSameBytes) {
    JobSpec spec = V310Job();
    spec.selectBlocks = 0;  // the erase takes the whole device: the blocks placed from the lists lie high
    spec.ops = StandardOps();
    for (Op op : StandardOps()) spec.ops.push_back(op);
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty());
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    size_t fallbacks = 0;
    for (const std::string& line : r.eventLog) fallbacks += line.find("Use BBMARK_DEFAULT BB mark style As error met") != std::string::npos;
    EXPECT_EQ(fallbacks, 1u);  // only the fresh devices of the first power-up
    ExpectDevices(r, spec);
}

// The same IM file made for a 16-bit device: the file holds bus words, the fields and the
// sector code are those of the bytes in the device's order, and the remark check reads the
// mark as one word.
TEST(MtkV310Job, SixteenBitDevice) {
    JobSpec spec = V310Job();
    spec.geometry = Geometry::Large2048x16();
    testsupport::ImFileSpec im = testsupport::ImExampleSpec();
    im.ioWidth = 16;
    JobSpec truth = spec;
    truth.image = testsupport::BuildImFile(im);
    im.swap16 = true;
    spec.image = testsupport::BuildImFile(im);
    spec.selectBlocks = 0;
    spec.ops = StandardOps();
    for (Op op : StandardOps()) spec.ops.push_back(op);
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty());
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    ExpectDevices(r, truth, true);
}

}  // namespace
