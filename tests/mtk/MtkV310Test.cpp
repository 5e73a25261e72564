// The MTK V310 layout: the IM file's checks, the placement of its images per socket, the
// pages handed out in the controller's sector layout with their check bits, and the
// remark check at power-up.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>

#include "MtkFixture.h"
#include "mtk/MtkV310Ref.h"
#include "schemes/mtk/BBMgr_MTK_WCT_V310.h"
#include "support/MtkImFile.h"

namespace {

using mtktest::Bytes;
using testsupport::ImEntry;
using testsupport::ImFileSpec;
using testsupport::ImRegion;
using V310 = BBMgr_MTK_WCT_V310;
using mtktest::RefSectorEcc;
using mtktest::Rewritten;
using mtktest::ToDevice;

constexpr uint32_t kId = 0xe8;
constexpr uint32_t kPpb = 64;
constexpr uint32_t kNone = 0xFFFFFFFFu;

std::vector<uint32_t> Iota(uint32_t n) {
    std::vector<uint32_t> v(n);
    std::iota(v.begin(), v.end(), 0u);
    return v;
}

// Boot {1,2,4},{3,1,0}; code images CBR (8 blocks, CBR count 2), A (3), U (2), B (2);
// control list 0 .. 1023.
ImFileSpec BasicSpec() {
    ImFileSpec spec;
    spec.blocks = 40;
    spec.boot = {{1, 2, 0, 4}, {3, 1, 0, 0}};
    spec.images = {{6, 8, 0, 0}, {14, 3, 0, 0}, {17, 2, V310::kUImage, 0}, {19, 2, V310::kBImage, 0}};
    spec.cbrCount = 2;
    spec.ctrl = Iota(1024);
    return spec;
}

// A file-system image at block 24 of one region: header 24, table 25 (24 bytes), data
// 26..29 on blocks 200..203 (groups 0, 1, 0, 1), spare entries 204 (0), 205 (1), 206 (0),
// 207 (0).
ImFileSpec FsSpec() {
    ImFileSpec spec = BasicSpec();
    spec.images.pop_back();
    spec.images.pop_back();
    spec.images.push_back({24, 6, V310::kFirstFs, 0});
    ImRegion r;
    r.first = 24;
    r.groupCount = 2;
    r.dataBlocks = 4;
    r.firstSpareEntry = 4;
    r.tableBytes = 24;
    r.list = {200u << 8, 201u << 8 | 1, 202u << 8, 203u << 8 | 1, 204u << 8, 205u << 8 | 1, 206u << 8, 207u << 8};
    spec.regions = {r};
    return spec;
}

class V310Test : public mtktest::MtkSchemeTest {
protected:
    V310* Up(const ImFileSpec& spec, const std::vector<std::set<uint32_t>>& bad = {},
             std::map<std::string, uint32_t> settings = {}) {
        settings.emplace("Check BB Marker In DataFile", 0);
        return dynamic_cast<V310*>(UpAny(kId, settings, testsupport::BuildImFile(spec), bad));
    }
    bool HasError(const std::string& text) const {
        for (const auto& e : host.Errors())
            if (e.code == ERR_ALG_RUNTIME && e.text == text) return true;
        return false;
    }
};

// ---- Sector code through the scheme's member ----

TEST_F(V310Test, SectorCodeVectorsAndKeptBytes) {
    V310* s = Up(BasicSpec());
    ASSERT_NE(s, nullptr);
    Bytes erased(528, 0xFF);
    s->make_ecc_512_4bit_v31(erased.data());
    EXPECT_EQ(Bytes(erased.begin() + 520, erased.end()), (Bytes{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}));
    Bytes zero(528, 0);
    zero[526] = 0xF0;
    zero[527] = 0xFF;
    s->make_ecc_512_4bit_v31(zero.data());
    EXPECT_EQ(Bytes(zero.begin() + 520, zero.end()), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0xFF}));

    // Spare 15 and the high half of 14 lie outside the parity; spare 0..7 inside.
    const Bytes base = codectest::RandomBytes(528, 7);
    auto code = [&](Bytes b) {
        s->make_ecc_512_4bit_v31(b.data());
        return b;
    };
    Bytes kept = base;
    kept[527] ^= 0x5A;
    kept[526] ^= 0xA0;
    Bytes a = code(base), b = code(kept);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 526), Bytes(b.begin(), b.begin() + 526));
    EXPECT_EQ(a[526] & 0x0F, b[526] & 0x0F);
    EXPECT_EQ(b[527], kept[527]);
    for (size_t at : {512u, 519u}) {
        Bytes c = base;
        c[at] ^= 1;
        const Bytes cc = code(c);
        EXPECT_NE(Bytes(cc.begin() + 520, cc.begin() + 526), Bytes(a.begin() + 520, a.begin() + 526)) << at;
    }
    // Linear, and the bit-serial reference's bits.
    const Bytes x = codectest::RandomBytes(528, 11), y = codectest::RandomBytes(528, 12);
    Bytes xy(528);
    for (size_t k = 0; k < 528; ++k) xy[k] = x[k] ^ y[k];
    const Bytes cx = code(x), cy = code(y), cxy = code(xy);
    for (size_t k = 520; k < 526; ++k) EXPECT_EQ(cxy[k], cx[k] ^ cy[k]) << k;
    for (const Bytes& v : {x, y, xy, base}) {
        Bytes ref = v;
        RefSectorEcc(ref.data());
        EXPECT_EQ(code(v), ref);
    }
}

// ---- Placement ----

struct Placed {
    uint32_t blk, phys, index;
};

void ExpectPlaced(V310* s, int socket, const std::vector<Placed>& rows) {
    for (const Placed& p : rows) {
        uint32_t phys[4];
        s->BlockNumTranslate(p.blk, phys);
        EXPECT_EQ(phys[socket], p.phys) << "image block " << p.blk;
        EXPECT_EQ(s->ListIndex(socket, p.blk), p.index) << "image block " << p.blk;
    }
}

void ExpectRange(const V310::PageRange* r, uint32_t start, uint32_t end, uint32_t last) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->startPage, start);
    EXPECT_EQ(r->endPage, end);
    EXPECT_EQ(r->lastUsedPage, last);
}

TEST_F(V310Test, PlacementWithoutBadBlocks) {
    V310* s = Up(BasicSpec());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    EXPECT_FALSE(notified);
    for (int k = 0; k < 4; ++k) {
        // Boot image 0 on blocks 0, 1; p goes on at index 2, endPage 1 x 64 + 4 x 64, so
        // boot image 1 is at index 5; the CBR data at 6..9; A 14..16, U 17, 18, B 19, 20.
        ExpectPlaced(s, k, {{0, 1023, kNone}, {1, 0, 0}, {2, 1, 1}, {3, 5, 5}, {6, 6, 6}, {9, 9, 9}, {10, kNone, kNone},
                            {14, 14, 14}, {16, 16, 16}, {17, 17, 17}, {20, 20, 20}, {21, kNone, kNone}});
        ExpectRange(s->BootRange(k, 0), 64, 320, 127);
        ExpectRange(s->BootRange(k, 1), 320, 384, 383);
        ExpectRange(s->CodeRange(k, 0), 384, 895, 639);
        ExpectRange(s->CodeRange(k, 1), 896, 1087, 1087);
        ExpectRange(s->CodeRange(k, 2), 1088, 1215, 1215);
        ExpectRange(s->CodeRange(k, 3), 1216, 1343, 1343);
    }
    EXPECT_EQ(s->UImageIndex(), 2);
    // The CBR image becomes 2 x CBR count blocks inside its former 8; only they are selected.
    ASSERT_NE(s->CodeImage(0), nullptr);
    EXPECT_EQ(s->CodeImage(0)->count, 4u);
    EXPECT_EQ(s->CodeImage(0)->reserved, 8u);
    for (uint32_t b : {0u, 1u, 2u, 3u, 6u, 9u, 14u, 20u}) EXPECT_TRUE(host.Selected(1, b)) << b;
    for (uint32_t b : {4u, 5u, 10u, 13u, 21u, 39u, 1003u}) EXPECT_FALSE(host.Selected(1, b)) << b;
}

TEST_F(V310Test, PlacementAroundBadBlocks) {
    // Socket 0: block 0 bad; 1: the top blocks; 2: CBR index 7; 3: none.
    V310* s = Up(BasicSpec(), {{0}, {1023, 1022}, {7}, {}});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    // Block 0 bad: boot image 0 on 1, 2; the list goes on after index 2; endPage is from the
    // image block still, so boot image 1 stays at index 5.
    ExpectPlaced(s, 0, {{1, 1, 1}, {2, 2, 2}, {3, 5, 5}, {0, 1023, kNone}});
    ExpectRange(s->BootRange(0, 0), 64, 320, 191);
    ExpectPlaced(s, 1, {{0, 1021, kNone}, {1, 0, 0}});
    // Index 7 bad: its CBR data borrow index 10 (behind the 4 CBR blocks); the last used
    // page moves to index 11, the end stays at 6 + 8.
    ExpectPlaced(s, 2, {{6, 6, 6}, {7, 10, 7}, {8, 8, 8}, {9, 9, 9}, {14, 14, 14}});
    ExpectRange(s->CodeRange(2, 0), 384, 895, 11 * kPpb - 1);
    ExpectRange(s->CodeRange(3, 0), 384, 895, 639);
}

TEST_F(V310Test, TableLastImageTurnsItsBlocks) {
    ImFileSpec spec = BasicSpec();
    spec.images[1].flags = V310::kTableLast;
    // A on indices 14, 15, 16: its first block ends on 16, the others move up by one.
    V310* s = Up(spec, {{}, {15}});
    ASSERT_NE(s, nullptr);
    ExpectPlaced(s, 0, {{14, 16, 16}, {15, 14, 14}, {16, 15, 15}});
    ExpectPlaced(s, 1, {{14, 17, 17}, {15, 14, 14}, {16, 16, 16}});
}

TEST_F(V310Test, FileSystemBorrowsOnOneSocketAndFailsAnExhaustedGroup) {
    // Socket 2: data block 202 (group 0) bad; socket 1: 201 and 205 (group 1 has no spare).
    V310* s = Up(FsSpec(), {{}, {201, 205}, {202}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FsImageCount(), 1u);
    ExpectPlaced(s, 0, {{24, kNone, kNone}, {25, 207, kNone}, {26, 200, kNone}, {28, 202, kNone}, {29, 203, kNone}});
    ExpectPlaced(s, 2, {{25, 207, kNone}, {28, 204, kNone}});
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask, 0x2);
    EXPECT_NE(Log().find("Not enough blocks on SKT 3 \n"), std::string::npos);
    // The header block is out of the job; table and data blocks are in.
    EXPECT_FALSE(host.Selected(1, 24));
    for (uint32_t b = 25; b < 30; ++b) EXPECT_TRUE(host.Selected(1, b)) << b;
}

TEST_F(V310Test, OverlapAndShortListFailTheSocket) {
    // Boot image 1 at list index 5 names physical block 0, which boot image 0 took.
    ImFileSpec spec = BasicSpec();
    spec.ctrl[5] = 0;
    Up(spec);
    auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 4u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_NE(Log().find("Image blocks overlap on SKT 4 \n"), std::string::npos);

    // A control list that ends inside the CBR data.
    DestroyAll();
    host.ClearLogs();
    spec = BasicSpec();
    spec.ctrl.resize(8);
    Up(spec, {{}, {}, {}, {}});
    fails = host.FailReports();
    ASSERT_FALSE(fails.empty());
    EXPECT_NE(Log().find("Not enough blocks on SKT 4 \n"), std::string::npos);
}

// ---- Pages ----

TEST_F(V310Test, BootCbrListAndSpacePages) {
    V310* s = Up(BasicSpec());
    ASSERT_NE(s, nullptr);
    BadBlockMgr::DATA_MODE_E mode{};
    // Boot page 0 only converted.
    auto pages = Pages(s, 1, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(pages[0], ToDevice(ImagePage(1, 0)));

    Bytes brlyt = ImagePage(1, 1);
    mtktest::PutLE32(brlyt, 0x0c, 320);
    mtktest::PutLE32(brlyt, 0x10, 384);
    mtktest::PutLE32(brlyt, 0x1c, 320);
    mtktest::PutLE32(brlyt, 0x20, 384);
    pages = Pages(s, 1, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pages[k], Rewritten(brlyt)) << k;

    Bytes cbr = ImagePage(6, 0);
    mtktest::PutLE32(cbr, 0x40, 6);
    EXPECT_EQ(Pages(s, 6, 0)[1], Rewritten(cbr));
    EXPECT_EQ(Pages(s, 6, 1)[2], ToDevice(ImagePage(6, 1)));

    // List: A only (U skipped, B excluded).
    Bytes list = ImagePage(6, 2);
    for (auto [at, v] : std::vector<std::pair<size_t, uint32_t>>{{0x14, 5}, {0x18, 6}, {0x1c, 13}, {0x34, 896}, {0x38, 1087}})
        mtktest::PutLE32(list, at, v);
    EXPECT_EQ(Pages(s, 6, 2)[3], Rewritten(list));

    // Space: slot 0 A (14, 16, 16), U at 32, 33 (17, 18), B at 34, 35 (19, 20), word 67 the sum.
    Bytes space = ImagePage(6, 3);
    for (auto [w, v] : std::vector<std::pair<size_t, uint32_t>>{{2, 14}, {3, 16}, {4, 16}, {32, 17}, {33, 18}, {34, 19}, {35, 20}})
        mtktest::PutLE32(space, 4 * w, v);
    uint32_t sum = 0;
    for (size_t w = 0; w < 67; ++w)
        sum += uint32_t{space[4 * w]} | uint32_t{space[4 * w + 1]} << 8 | uint32_t{space[4 * w + 2]} << 16 |
               uint32_t{space[4 * w + 3]} << 24;
    mtktest::PutLE32(space, 4 * 67, sum);
    EXPECT_EQ(Pages(s, 6, 3)[0], Rewritten(space));
}

TEST_F(V310Test, MappingTableOfAnImageWithTableFromPage1) {
    ImFileSpec spec = BasicSpec();
    spec.images = {{6, 8, 0, 0}, {14, 3, 0, 0}, {17, 600, V310::kMapTable | V310::kTableFromPage1, 0}};
    V310* s = Up(spec);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    EXPECT_EQ(Pages(s, 17, 0)[0], ToDevice(ImagePage(17, 0)));
    // Entry j: list index of image block 18 + j, i.e. 18 + j; the last names block 617,
    // which is not placed.
    Bytes p1 = ImagePage(17, 1);
    for (uint32_t j = 0; j < 512; ++j) mtktest::PutLE32(p1, 4 * j, 18 + j);
    EXPECT_EQ(Pages(s, 17, 1)[2], Rewritten(p1));
    Bytes p2 = ImagePage(17, 2);
    for (uint32_t j = 512; j < 600; ++j) mtktest::PutLE32(p2, 4 * (j - 512), j == 599 ? kNone : 18 + j);
    EXPECT_EQ(Pages(s, 17, 2)[0], Rewritten(p2));
    EXPECT_EQ(Pages(s, 17, 3)[0], ToDevice(ImagePage(17, 3)));
}

TEST_F(V310Test, PatchedTableOnOneSocket) {
    V310* s = Up(FsSpec(), {{}, {}, {202}, {}});
    ASSERT_NE(s, nullptr);
    BadBlockMgr::DATA_MODE_E mode{};
    const auto pages = Pages(s, 25, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    // Data block 2 (group 0) took list entry 4: table byte 4 = 4 / 2, group 0's counter
    // at 24 - 16 = 8 becomes 3.
    Bytes patched = ImagePage(25, 0);
    mtktest::PutLE16(patched, 4, 2);
    mtktest::PutLE16(patched, 8, 3);
    EXPECT_EQ(pages[2], Rewritten(patched));
    for (int k : {0, 1, 3}) EXPECT_EQ(pages[k], ToDevice(ImagePage(25, 0))) << k;
    EXPECT_EQ(Pages(s, 25, 1)[2], ToDevice(ImagePage(25, 1)));
}

TEST_F(V310Test, RemarkBlockPages) {
    for (const std::string& pattern : {std::string(), std::string("ABCDEFGHIJKLMNOPQRST")}) {
        DestroyAll();
        if (!pattern.empty()) host.SetData("MTK: Rmark pattern", Bytes(pattern.begin(), pattern.end()));
        V310* s = Up(BasicSpec());
        ASSERT_NE(s, nullptr);
        const std::string text = pattern.empty() ? "REMARKED BLOCK" : pattern;
        BadBlockMgr::DATA_MODE_E mode{};
        const auto p0 = Pages(s, 0, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        Bytes want(2112, 0xFF);
        std::copy(text.begin(), text.end(), want.begin());
        want[512] = 0x34;
        want[513] = 0x12;
        EXPECT_EQ(p0[0], want) << text;
        EXPECT_EQ(Pages(s, 0, 5)[0], Bytes(2112, 0xFF));
    }
}

// ---- Refusals ----

struct Refusal {
    std::string name;
    std::function<void(ImFileSpec&, std::map<std::string, uint32_t>&)> change;
    std::string text;
};

class V310Refusal : public V310Test, public ::testing::WithParamInterface<Refusal> {};

TEST_P(V310Refusal, ReportsTheFileError) {
    ImFileSpec spec = FsSpec();
    std::map<std::string, uint32_t> settings;
    GetParam().change(spec, settings);
    Up(spec, {}, settings);
    EXPECT_TRUE(HasError(GetParam().text)) << (ErrorTexts().empty() ? "no error" : ErrorTexts()[0]);
}

const char* kIm = "IM File Error.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, V310Refusal,
    ::testing::Values(
        Refusal{"FdmVer400", [](ImFileSpec& s, auto&) { s.fdmVer = 0x400; }, "IM File is not supported"},
        Refusal{"EccVer2", [](ImFileSpec& s, auto&) { s.eccVer = 2; }, "IM File is not supported"},
        Refusal{"FeatureSet", [](ImFileSpec& s, auto&) { s.featureSet = 1; }, "IM File is not supported"},
        Refusal{"Pages4096", [](ImFileSpec& s, auto&) { s.pageSize = 4096; }, "IM File is unmatch with device"},
        Refusal{"Io16", [](ImFileSpec& s, auto&) { s.ioWidth = 16; }, "IM File is unmatch with device"},
        Refusal{"DummyBlock", [](ImFileSpec& s, auto&) { s.boot[0].start = 0; }, "DummyBlk shouldn't be programmed!"},
        Refusal{"BImageNotLast", [](ImFileSpec& s, auto&) { s.images[0].flags = V310::kBImage; },
                "B-Image is not the last code image"},
        Refusal{"UImageWithoutB", [](ImFileSpec& s, auto&) { s.images[1].flags = V310::kUImage; },
                "U-Image is not the last code image"},
        Refusal{"RegionPastImage", [](ImFileSpec& s, auto&) { s.images.back().count = 5; }, kIm},
        Refusal{"RegionNotMoving",
                [](ImFileSpec& s, auto&) {
                    s.regions[0].hdrBlocks = 0;
                    s.regions[0].dataBlocks = 0;
                    s.regions[0].tableBytes = 0;
                    s.regions[0].firstSpareEntry = 0;
                },
                kIm},
        Refusal{"NoGroups", [](ImFileSpec& s, auto&) { s.regions[0].groupCount = 0; }, kIm},
        Refusal{"NineGroups", [](ImFileSpec& s, auto&) { s.regions[0].groupCount = 9; }, kIm},
        Refusal{"EntryGroupTooHigh", [](ImFileSpec& s, auto&) { s.regions[0].list[5] = 205u << 8 | 2; }, kIm},
        Refusal{"EntryPastDevice", [](ImFileSpec& s, auto&) { s.regions[0].list[6] = 1024u << 8; }, kIm},
        Refusal{"SpareEntryBelowData", [](ImFileSpec& s, auto&) { s.regions[0].firstSpareEntry = 3; }, kIm},
        Refusal{"SpareEntryPastList", [](ImFileSpec& s, auto&) { s.regions[0].firstSpareEntry = 9; }, kIm},
        Refusal{"TableTooShort", [](ImFileSpec& s, auto&) { s.regions[0].tableBytes = 23; }, kIm},
        Refusal{"ControlListTooLong", [](ImFileSpec& s, auto&) { s.ctrlSize = 1025; }, kIm},
        Refusal{"ControlEntryPastDevice", [](ImFileSpec& s, auto&) { s.ctrl[3] = 1024; }, kIm},
        Refusal{"TooManyBootEntries",
                [](ImFileSpec& s, auto&) { s.boot.resize(103, ImEntry{30, 0, 0, 0}); }, kIm},
        Refusal{"BootPastJob", [](ImFileSpec& s, auto&) { s.boot[0].start = 1004; }, "Partition Address exceeds device size."},
        Refusal{"MarkCheckOn", [](ImFileSpec&, auto& m) { m["Check BB Marker In DataFile"] = 1; },
                "MTK V310 needs 'Check BB Marker In DataFile' 0: sector-layout pages put data at the bad-block mark"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(V310Test, MarkCheckSettingAbsentIsRefused) {
    // The fixture sets it to 0; without it the engine's default 1 applies.
    host.SetSetting("Bad block handling type", kId);
    image = testsupport::BuildImFile(BasicSpec());
    host.SetImage(image);
    BuildReady(kId, Params());
    EXPECT_TRUE(HasError("MTK V310 needs 'Check BB Marker In DataFile' 0: sector-layout pages put data at the bad-block mark"));
}

TEST_F(V310Test, LongRemarkPatternIsRefused) {
    host.SetData("MTK: Rmark pattern", Bytes(513, 'x'));
    Up(BasicSpec());
    EXPECT_TRUE(HasError("MTK: Rmark pattern is longer than 512 bytes."));
}

TEST_F(V310Test, ListsInSpareAreasAndAcrossPages) {
    ImFileSpec spec = BasicSpec();
    spec.ctrlAt = 4 * 2112 + 2050;        // inside page 4's spare: read from page 5
    spec.imageListAt = 7 * 2112 + 2040;   // crosses into page 8
    V310* s = Up(spec);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0] << host.Errors()[0].line;
    EXPECT_EQ(s->CodeImageCount(), 4u);
    ExpectPlaced(s, 0, {{3, 5, 5}, {14, 14, 14}, {20, 20, 20}});
}

// ---- Remark check ----

class V310Marks : public V310Test {
protected:
    // Runs the engine's two queries on every block with the given mark per socket.
    bool Scan(V310* s, const std::function<uint16_t(int socket, uint32_t blk)>& mark, unsigned char* table) {
        s->BB_InitialHandleBBMark();
        std::vector<uint16_t> expected(2112), mask(2112), result(2112);
        for (uint32_t b = 0; b < 1024; ++b)
            for (int q = 0; q < 2; ++q) {
                int page = -1;
                s->BB_MarkQueryPage(q, static_cast<int>(b), page, expected.data(), mask.data());
                EXPECT_EQ(page, 0);
                std::fill(result.begin(), result.end(), 0);
                for (int k = 0; k < 4; ++k) {
                    const uint16_t m = mark(k, b);
                    for (uint32_t x : {512u, 513u}) {
                        const uint16_t byte = x == 512 ? (m & 0xFF) : (m >> 8);
                        if (((byte ^ expected[x]) & ~mask[x] & 0xFF) != 0) result[x] |= static_cast<uint16_t>(1u << k);
                    }
                }
                s->BB_MarkAnalyzePageResult(q, static_cast<int>(b), result.data());
            }
        return s->BB_GetBadBlockInfo(table);
    }
};

TEST_F(V310Marks, RemarkedDevicesFreshDevicesAndMixedSets) {
    V310* s = Up(BasicSpec());
    ASSERT_NE(s, nullptr);
    std::vector<unsigned char> table(1024, 0xEE);
    // Remarked on every socket, socket 1 with 1023 and 1022 bad (marks 0).
    auto remarked = [](int k, uint32_t b) -> uint16_t {
        if (k == 1) return b >= 1022 ? 0 : b == 1021 ? 0x1234 : 0xFFFF;
        return b == 1023 ? 0x1234 : 0xFFFF;
    };
    EXPECT_TRUE(Scan(s, remarked, table.data()));
    EXPECT_EQ(table[1023], 0x2);
    EXPECT_EQ(table[1022], 0x2);
    EXPECT_EQ(table[1021], 0);
    EXPECT_EQ(table[5], 0);
    EXPECT_EQ(s->RemarkCheckFailed(), 0);

    // Fresh: the top block erased (0xFF00 counts as erased on an 8-bit device).
    std::fill(table.begin(), table.end(), 0xEE);
    EXPECT_FALSE(Scan(s, [](int, uint32_t b) -> uint16_t { return b == 1023 ? 0xFF00 : 0xFFFF; }, table.data()));
    EXPECT_EQ(table[0], 0xEE);
    EXPECT_TRUE(host.FailReports().empty());

    // Sockets 0 and 1 remarked, 2 and 3 fresh: the remarked ones fail for programming.
    EXPECT_FALSE(Scan(s, [](int k, uint32_t b) -> uint16_t { return k < 2 && b == 1023 ? 0x1234 : 0xFFFF; }, table.data()));
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(fails[0].mask, 0x3);
    EXPECT_NE(Log().find("BYTE 3 will to disable re-program ones\n"), std::string::npos);
}

TEST_F(V310Marks, InactiveSocketAndOtherMark) {
    host.SetSocketPresent(1, false);  // module socket 3
    V310* s = Up(BasicSpec(), {}, {{"MTK: Rmark pattern BI", 0xA55A}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->RemarkMark(), 0xA55A);
    std::vector<unsigned char> table(1024, 0xEE);
    EXPECT_TRUE(Scan(s, [](int k, uint32_t b) -> uint16_t { return k != 3 && b == 1023 ? 0xA55A : 0xFFFF; }, table.data()));
    EXPECT_EQ(table[1023], 0);
    // A remark page carries the new mark.
    EXPECT_EQ(Pages(s, 0, 0)[0][512], 0x5A);
    EXPECT_EQ(Pages(s, 0, 0)[0][513], 0xA5);
}

}  // namespace
