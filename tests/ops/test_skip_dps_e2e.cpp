// The skip layout with a partition-structure page, end to end on four sockets with
// different bad blocks: the power-up scan counts a block bad only when spare bytes 0 and
// 53 of a mark page are both marked, erase, program and verify lay the body around each
// socket's bad blocks and the four structure blocks into its top good blocks, page 0 of
// each patched for that socket; every page of every device is compared with the layout
// derived here, and a read job leaves the structure blocks out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <set>
#include <utility>
#include <vector>

#include "OpsRig.h"
#include "support/DpsReference.h"

using namespace opstest;

namespace {

// The image has the engine's 1024 blocks; the scheme takes 1004 (20 may be bad): the
// body 0 .. 999 and the structure 1000 .. 1003. The job hands over two windows, the first
// 12 body blocks and the structure blocks; the rest of the body stays erased.
constexpr uint32_t kBodyBlocks = 12;
constexpr uint32_t kStructure = 1000;

// Spare bytes set to 0x00 in one page of a block; none: a factory bad block.
struct Mark {
    int hostSocket;
    uint32_t block;
    uint32_t page;
    std::vector<uint32_t> spareBytes;
};

const std::vector<Mark> kMarks = {
    {2, 3, 0, {}},
    {2, 1023, 0, {}},
    {2, 5, 0, {0}},  // the usual factory position alone: used
    {3, 1021, 0, {0, 53}},
    {3, 1022, 1, {0, 53}},
    {3, 1020, 0, {53}},  // one position of two: used
    {3, 2, 1, {0}},
    {4, 7, 0, {}},
    {4, 1019, 1, {0, 53}},
    {4, 1023, 0, {}},
};

// The blocks each host socket's target counts as bad.
const std::set<uint32_t> kBad[5] = {{}, {}, {3, 1023}, {1021, 1022}, {7, 1019, 1023}};

class DpsJob : public ::testing::Test {
protected:
    void SetUp() override {
        rig.host().SetSetting("Bad block handling type", 0x54);
        for (const Mark& m : kMarks) {
            SimNand& nand = rig.nand(m.hostSocket);
            if (m.spareBytes.empty()) {
                nand.MarkFactoryBad(m.block);
            } else {
                for (uint32_t b : m.spareBytes) nand.SetByte(m.block, m.page, kMainBytes + b, 0x00);
            }
            for (uint32_t p = 0; p < 2; ++p) preset[m.hostSocket][{m.block, p}] = nand.Page(m.block, p);
        }
        rig.SetImage(MakeImage(kBodyBlocks, 3));
        structure = MakeImage(4, 4);
        // Each structure block's page 0: a block number, an ascending run of three and a
        // last block.
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t* page = structure.data() + size_t{k} * kBlockBytes;
            StoreLE32(page + dpsref::kV, 2 + k);
            const uint32_t a[15] = {0, 5 + k, 1000, 2, 600, 500, 400, 300, 200, 100, 90, 80, 70, 60, 50};
            for (uint32_t m = 0; m < 15; ++m) StoreLE32(page + dpsref::AField(m), a[m]);
            StoreLE32(page + dpsref::AField(15), 1023 - k);
        }
    }

    const uint8_t* ImagePage(uint32_t imageBlock, uint32_t page) const {
        const uint8_t* base = imageBlock >= kStructure ? structure.data() - size_t{kStructure} * kBlockBytes
                                                       : rig.image.data();
        return base + (size_t{imageBlock} * kPages + page) * kPageBytes;
    }

    // Image blocks [first, first + blocks) held at `data`.
    static ImagePageInfo WindowAt(uint8_t* data, uint32_t first, uint32_t blocks) {
        ImagePageInfo w = hostjob::ImageWindow(data, 0, blocks);
        w.offset_lo = first * kBlockBytes;
        w.offset64 = w.offset_lo;
        w.first_sector = first;
        return w;
    }
    int Job(bool program) {
        rig.host().SetCurrentOp(program ? 3 : 10);
        int r = 0;
        for (auto [data, first, blocks] : {std::tuple{rig.image.data(), 0u, kBodyBlocks},
                                           std::tuple{structure.data(), kStructure, 4u}}) {
            ImagePageInfo w = WindowAt(data, first, blocks);
            AlgImagePaging* view = ImagePagingView(rig.alg);
            const int q = program ? view->Program(w) : view->Verify(w);
            if (r == 0) r = q;
        }
        return r;
    }

    // The image block a good physical block holds on a socket, or none.
    std::optional<uint32_t> ImageBlockAt(int s, uint32_t block) const {
        const std::set<uint32_t>& bad = kBad[s];
        for (uint32_t n = 0; n < kBodyBlocks; ++n)
            if (dpsref::NthGoodFromBottom(n, bad) == block) return n;
        for (uint32_t k = 0; k < 4; ++k)
            if (dpsref::NthGoodFromTop(4 - k, kBlocks, bad) == block) return kStructure + k;
        return std::nullopt;
    }

    SimNand::PageData Expected(int s, uint32_t block, uint32_t page) const {
        SimNand::PageData d;
        d.fill(0xFF);
        if (kBad[s].count(block) != 0) {
            auto it = preset[s].find({block, page});
            if (it != preset[s].end()) d = it->second;
            return d;
        }
        const std::optional<uint32_t> n = ImageBlockAt(s, block);
        if (!n) return d;
        if (*n >= kStructure && page == 0) {
            const std::vector<uint8_t> p = dpsref::PatchedPage(ImagePage(*n, 0), kBad[s], kBlocks);
            std::memcpy(d.data(), p.data(), kPageBytes);
        } else {
            std::memcpy(d.data(), ImagePage(*n, page), kPageBytes);
        }
        return d;
    }

    OpsRig rig{kBatchFpga};
    std::vector<uint8_t> structure;  // image blocks 1000 .. 1003
    std::map<std::pair<uint32_t, uint32_t>, SimNand::PageData> preset[5];
};

TEST_F(DpsJob, StructureBlocksAtTheTopOfEachSocket) {
    rig.Start();
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_EQ(Job(true), 0);
    EXPECT_EQ(Job(false), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    for (const auto& e : rig.host().Errors()) ADD_FAILURE() << e.code << " " << e.text;

    // The worked placements: socket 1 (no bad blocks) 1020-1023, socket 2 (1023 bad)
    // 1019-1022.
    EXPECT_EQ(ImageBlockAt(1, 1020), std::optional<uint32_t>(1000));
    EXPECT_EQ(ImageBlockAt(2, 1019), std::optional<uint32_t>(1000));
    EXPECT_EQ(ImageBlockAt(2, 1022), std::optional<uint32_t>(1003));

    EXPECT_TRUE(EveryPageMatches(rig, [this](int s, uint32_t b, uint32_t p) { return Expected(s, b, p); }));

    // A read job takes the body from socket 2 and leaves the structure blocks out.
    rig.host().SetCurrentOp(6);
    std::vector<uint8_t> body;
    EXPECT_EQ(rig.Read(2, kBodyBlocks, body), 0);
    EXPECT_TRUE(body == rig.image);
    std::vector<uint8_t> top(size_t{4} * kBlockBytes, 0x5A);
    ImagePageInfo w = WindowAt(top.data(), kStructure, 4);
    EXPECT_EQ(rig.ReadWindow(2, w), 0);
    EXPECT_EQ(std::count(top.begin(), top.end(), 0x5A), static_cast<long>(top.size()));

    EXPECT_TRUE(TearsDownCleanly(rig));
}

}  // namespace
