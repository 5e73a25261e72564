// The skip scheme on its own: translation around each socket's bad blocks, the block
// counts, error 40 past the device end, and its registrations; and a job whose image
// holds more blocks than the scheme places.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "OpsRig.h"
#include "bbm/BadBlockMgr.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "sim/SimProgrammer.h"

namespace {

// The scheme record of this device: 1024 blocks of 64 pages, 2048 + 64 bytes, 8-bit bus.
BadBlockMgr::BB_SCHEME_PARAMS SkipParams(FlashProgAPI* host, uint32_t imgBlocks = 1024, uint32_t devBlocks = 1024,
                                         uint32_t maxBad = 20) {
    BadBlockMgr::BB_SCHEME_PARAMS p;
    p.dwDevBlocks = devBlocks;
    p.dwImgBlocks = imgBlocks;
    p.dwPagesPerBlk = 64;
    p.dwMaxBadBlks = maxBad;
    p.dwMainWords = 2048;
    p.dwSpareWords = 64;
    p.pFlashAPI = host;
    p.ucBusWidth = 8;
    return p;
}

class SkipScheme : public ::testing::Test {
protected:
    void SetUp() override { LM_Phapi::LMRegisterAPI(&prog.Host()); }
    void TearDown() override {
        if (scheme != nullptr) scheme->DeleteObj();
    }
    BBMgr_Skip* Build(uint32_t imgBlocks = 1024, uint32_t devBlocks = 1024, uint32_t maxBad = 20) {
        BadBlockMgr::BB_SCHEME_PARAMS p = SkipParams(&prog.Host(), imgBlocks, devBlocks, maxBad);
        scheme = dynamic_cast<BBMgr_Skip*>(BBMgr_Skip::Construct(&p));
        if (scheme != nullptr) {
            scheme->Initialize();
            scheme->NewDevicesNotify();
        }
        return scheme;
    }
    // Bad blocks by socket index, reported in ascending order as the power-up scan does.
    void Report(const std::vector<std::set<uint32_t>>& bad) {
        std::set<uint32_t> all;
        for (const auto& s : bad) all.insert(s.begin(), s.end());
        for (uint32_t b : all) {
            uint16_t mask = 0;
            for (size_t s = 0; s < bad.size(); ++s)
                if (bad[s].count(b) != 0) mask = static_cast<uint16_t>(mask | (1u << s));
            scheme->ReportBadBlock(mask, b);
        }
    }
    size_t Errors40() {
        size_t n = 0;
        for (const auto& e : prog.Host().Errors())
            if (e.code == ERR_OUT_OF_BLOCKS) ++n;
        return n;
    }

    SimProgrammer prog;
    BBMgr_Skip* scheme = nullptr;
};

TEST_F(SkipScheme, TranslatesAroundEachSocketsBadBlocks) {
    ASSERT_NE(Build(), nullptr);
    // Socket 0: bad 3, 4 and 10; socket 1: none; socket 2: bad 0 and 1; socket 3: bad 1000.
    Report({{3, 4, 10}, {}, {0, 1}, {1000}});
    struct Row {
        uint32_t logical, start;
        uint32_t phys[4];
    };
    const Row rows[] = {
        {0, 0, {0, 0, 2, 0}},       {2, 0, {2, 2, 4, 2}},       {3, 0, {5, 3, 5, 3}},
        {4, 0, {6, 4, 6, 4}},       {7, 0, {9, 7, 9, 7}},       {8, 0, {11, 8, 10, 8}},
        {997, 0, {1000, 997, 999, 997}}, {1000, 0, {1003, 1000, 1002, 1001}},
        // From start block 4: bad block 3 is not skipped, logical blocks below 4 map to themselves.
        {3, 4, {3, 3, 3, 3}},       {4, 4, {5, 4, 4, 4}},       {5, 4, {6, 5, 5, 5}},
        {8, 4, {9, 8, 8, 8}},       {9, 4, {11, 9, 9, 9}},
    };
    for (const Row& r : rows) {
        uint32_t phys[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
        scheme->BlockNumTranslate(r.logical, phys, r.start);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(phys[s], r.phys[s]) << "logical " << r.logical << " start " << r.start << " socket " << s;
    }
    // The two-argument form is the skip from block 0.
    uint32_t phys[4] = {};
    scheme->BlockNumTranslate(8, phys);
    EXPECT_EQ(phys[0], 11u);
    EXPECT_EQ(phys[2], 10u);
    EXPECT_EQ(Errors40(), 0u);
}

TEST_F(SkipScheme, ListNeedNotBeSortedAndEachEntryCounts) {
    ASSERT_NE(Build(), nullptr);
    scheme->ReportBadBlock(0x1, 10);
    scheme->ReportBadBlock(0x1, 4);
    scheme->ReportBadBlock(0x1, 3);
    uint32_t phys[4] = {};
    scheme->BlockNumTranslate(8, phys, 0);
    EXPECT_EQ(phys[0], 11u);
    EXPECT_EQ(phys[1], 8u);
    // A block listed twice moves the rest up twice.
    scheme->ReportBadBlock(0x1, 4);
    scheme->BlockNumTranslate(8, phys, 0);
    EXPECT_EQ(phys[0], 12u);
}

TEST_F(SkipScheme, BlockPastTheDeviceEndIsError40ForThatSocketOnly) {
    ASSERT_NE(Build(), nullptr);
    Report({{}, {}, {512}, {}});
    uint32_t phys[4] = {};
    scheme->BlockNumTranslate(1023, phys, 0);
    EXPECT_EQ(phys[2], 1024u);  // the value stays
    EXPECT_EQ(phys[0], 1023u);
    ASSERT_EQ(Errors40(), 1u);
    for (const auto& e : prog.Host().Errors())
        if (e.code == ERR_OUT_OF_BLOCKS) {
            EXPECT_EQ(e.file, "BBMgr_Skip");
            EXPECT_FALSE(e.hasText);
        }
    // Every socket is tested, active or not.
    prog.Host().SetSocketPresent(2, false);  // module socket index 2
    scheme->BlockNumTranslate(1023, phys, 0);
    EXPECT_EQ(Errors40(), 2u);
}

TEST_F(SkipScheme, ProgramsTheImageUpToTheBlocksTheDeviceKeepsGood) {
    struct Row {
        uint32_t img, dev, maxBad, expected;
    };
    const Row rows[] = {{1024, 1024, 20, 1004}, {100, 1024, 20, 100}, {1004, 1024, 20, 1004}, {1005, 1024, 20, 1004}};
    for (const Row& r : rows) {
        ASSERT_NE(Build(r.img, r.dev, r.maxBad), nullptr);
        EXPECT_EQ(scheme->NumBlocksProgGet(), r.expected) << r.img;
        EXPECT_EQ(scheme->NumBlocksReadGet(), r.expected) << r.img;
        scheme->DeleteObj();
        scheme = nullptr;
    }
}

// A job with an image larger than the blocks the scheme places: the blocks past the
// count are dropped when erased; data there fails every socket before anything is
// written. "BB: max allowed" (when set) keeps the programmed part short.
struct TailRow {
    const char* name;
    uint16_t fpga;
    uint32_t imageBlocks;
    uint32_t maxAllowed;   // 0: the device's 20
    uint32_t placed;       // blocks the scheme places: 1024 - max allowed
    int dataBlock;         // image block given a byte that is not 0xFF, -1 none
    uint32_t dataPage;
    uint32_t dataOffset;   // byte in the page (2048 on is the spare area)
    bool deselected;       // the host leaves the data block out of the job
};

void PrintTo(const TailRow& r, std::ostream* os) { *os << r.name; }

class ImageTail : public ::testing::TestWithParam<TailRow> {
protected:
    ImageTail() : rig(GetParam().fpga) {}
    opstest::OpsRig rig;
};

TEST_P(ImageTail, DataPastTheSchemesCountFailsTheJobBeforeAnyWrite) {
    const TailRow& r = GetParam();
    rig.MarkBad(1, {3});
    rig.MarkBad(3, {5, 7});
    if (r.maxAllowed != 0) rig.host().SetSetting("BB: max allowed", r.maxAllowed);
    // The part the scheme places carries data; the rest is erased but for the one byte.
    std::vector<uint8_t> img(size_t{r.imageBlocks} * opstest::kBlockBytes, 0xFF);
    const std::vector<uint8_t> head = opstest::MakeImage(r.placed < r.imageBlocks ? r.placed : r.imageBlocks);
    std::copy(head.begin(), head.end(), img.begin());
    if (r.dataBlock >= 0)
        img[(size_t{static_cast<uint32_t>(r.dataBlock)} * opstest::kPages + r.dataPage) * opstest::kPageBytes +
            r.dataOffset] = 0x5E;
    rig.SetImage(img);
    if (r.deselected) rig.host().SetUserSelection(1, static_cast<uint32_t>(r.dataBlock), false);
    rig.Start();
    size_t stored[5];
    for (int s = 1; s <= 4; ++s) stored[s] = rig.nand(s).PagesStored();

    const bool lost = r.dataBlock >= 0 && !r.deselected;
    if (!lost) {
        EXPECT_EQ(rig.Program(), 0);
        EXPECT_TRUE(rig.host().Errors().empty()) << rig.host().Errors().front().text;
        EXPECT_TRUE(rig.host().FailReports().empty());
        // The placed blocks hold the image; nothing past them was written.
        rig.image.resize(size_t{r.placed} * opstest::kBlockBytes);
        rig.ExpectSkipLayout();
        return;
    }
    EXPECT_EQ(rig.Program(), 6);
    const auto errors = rig.host().Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 40u);
    char text[120];
    std::snprintf(text, sizeof text,
                  "Image block %d holds data, but the bad block handling places only %u image blocks", r.dataBlock,
                  r.placed);
    EXPECT_EQ(errors[0].text, text);
    // Every socket fails its program at the image page that cannot be placed.
    const auto fails = rig.host().FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(fails[0].mask, 0x0F);
    EXPECT_EQ(fails[0].address, (static_cast<uint32_t>(r.dataBlock) << 12) | r.dataPage);
    EXPECT_EQ(rig.host().ActiveDutMask(), 0);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(rig.nand(s).PagesStored(), stored[s]) << "socket " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ImageTail,
    ::testing::Values(
        // The images of a user: 1005 blocks, and a full device's image, with data past 1004.
        TailRow{"OneBlockOverWithData", opstest::kBatchFpga, 1005, 0, 1004, 1004, 0, 0, false},
        TailRow{"FullImageWithDataInTheTail", opstest::kBatchFpga, 1024, 0, 1004, 1010, 3, 100, false},
        TailRow{"FullImageWithDataInTheTailWordPath", opstest::kWordFpga, 1024, 0, 1004, 1023, 63, 2111, false},
        // A byte of the spare area counts as data.
        TailRow{"SpareByteInTheTail", opstest::kBatchFpga, 30, 1000, 24, 27, 0, 2048 + 5, false},
        TailRow{"LastByteOfTheImage", opstest::kBatchFpga, 30, 1000, 24, 29, 63, 2111, false},
        TailRow{"FirstBlockPastTheCount", opstest::kWordFpga, 30, 1000, 24, 24, 0, 0, false},
        // Erased tails are dropped as before, on a full device's image too.
        TailRow{"ErasedTail", opstest::kBatchFpga, 30, 1000, 24, -1, 0, 0, false},
        TailRow{"FullImageErasedTail", opstest::kBatchFpga, 1024, 1000, 24, -1, 0, 0, false},
        TailRow{"FullImageErasedTailWordPath", opstest::kWordFpga, 1024, 1000, 24, -1, 0, 0, false},
        TailRow{"ImageTheSchemePlacesWhole", opstest::kBatchFpga, 24, 1000, 24, -1, 0, 0, false},
        // Data in a block the host leaves out of the job is not lost.
        TailRow{"DataInADeselectedBlock", opstest::kBatchFpga, 30, 1000, 24, 26, 1, 7, true}),
    [](const ::testing::TestParamInfo<TailRow>& i) { return std::string(i.param.name); });

TEST_F(SkipScheme, DestructorNamesTheClass) {
    ASSERT_NE(Build(), nullptr);
    SimProgrammer::ClearConsole();
    scheme->DeleteObj();
    scheme = nullptr;
    const std::string text = SimProgrammer::ConsoleText();
    const size_t own = text.find("BBMgr_Skip: dtor\n");
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_NE(text.find("BadBlockMgr: dtor", own), std::string::npos) << text;
}

TEST(SkipRegistry, RegisteredUnderEachOfItsIds) {
    struct Row {
        uint32_t id;
        const char* name;
        const char* file;
    };
    const Row rows[] = {
        {0x1, "Skip Bad Blocks", "..\\BBMgr_Skip"},
        {0xb5, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage"},
        {0x116, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC"},
        {0x12b, "Skip Bad Blocks with ECC", "..\\BBMgr_SkipWithECC"},
        {0x17, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip"},
        {0xc0, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC"},
    };
    for (const Row& r : rows) {
        BadBlockMgr::BB_QUERY_FP q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(r.id, &q)) << std::hex << r.id;
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
        EXPECT_STREQ(name, r.name);
        void* file = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BBQ_FILE_NAME, &file));
        EXPECT_STREQ(static_cast<const char*>(file), r.file);
    }
}

TEST(SkipRegistry, EveryIdBuildsTheSkipScheme) {
    SimProgrammer prog;
    LM_Phapi::LMRegisterAPI(&prog.Host());
    BadBlockMgr::BB_SCHEME_PARAMS p = SkipParams(&prog.Host());
    for (uint32_t id : {0x1u, 0xb5u, 0x116u, 0x12bu, 0x17u, 0xc0u}) {
        prog.Host().SetSetting("Bad block handling type", id);
        BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
        ASSERT_NE(s, nullptr) << std::hex << id;
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
        s->DeleteObj();
    }
}

// Every member of the family behaves as the plain skip scheme under its own source file
// and destructor line.
struct FamilyRow {
    uint32_t id;
    const char* file;     // in its error reports
    const char* dtorLine;
};
void PrintTo(const FamilyRow& c, std::ostream* os) { *os << "Id 0x" << std::hex << c.id; }

class SkipFamily : public ::testing::TestWithParam<FamilyRow> {
protected:
    void SetUp() override { LM_Phapi::LMRegisterAPI(&prog.Host()); }
    BadBlockMgr* Build() {
        BadBlockMgr::BB_SCHEME_PARAMS p = SkipParams(&prog.Host());
        prog.Host().SetSetting("Bad block handling type", GetParam().id);
        BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
        if (s != nullptr) {
            s->Initialize();
            s->NewDevicesNotify();
        }
        return s;
    }
    SimProgrammer prog;
};

TEST_P(SkipFamily, TranslatesCountsAndReportsAsTheSkipScheme) {
    BadBlockMgr* s = Build();
    ASSERT_NE(s, nullptr);
    // Bad blocks 3, 4 and 10 on socket index 1, block 512 on socket index 2.
    for (uint32_t b : {3u, 4u, 10u}) s->ReportBadBlock(0x2, b);
    s->ReportBadBlock(0x4, 512);
    const std::pair<uint32_t, uint32_t> worked[] = {{0, 0}, {2, 2}, {3, 5}, {4, 6}, {7, 9}, {8, 11}, {997, 1000}};
    for (const auto& [logical, physical] : worked) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(logical, phys);
        EXPECT_EQ(phys[0], logical);
        EXPECT_EQ(phys[1], physical) << logical;
    }
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1004u);
    // Past the device end: error 40 for that socket, from the member's own file.
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[0], 1023u);
    EXPECT_EQ(phys[1], 1026u);
    EXPECT_EQ(phys[2], 1024u);
    ASSERT_EQ(prog.Host().Errors().size(), 2u);  // sockets 1 and 2
    for (const auto& e : prog.Host().Errors()) {
        EXPECT_EQ(e.code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
        EXPECT_EQ(e.file, GetParam().file);
    }
    // The image goes to every socket alike.
    ImagePageInfo win{};
    std::vector<unsigned char> image(64 * 2112, 0x11);
    win.beg_data_p = image.data();
    win.end_data_p = image.data() + image.size() - 1;
    win.num_sectors = 1;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    s->PageDataGet(0, 5, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], image.data() + 5 * 2112);

    SimProgrammer::ClearConsole();
    s->DeleteObj();
    const std::string text = SimProgrammer::ConsoleText();
    const size_t own = text.find(GetParam().dtorLine);
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_NE(text.find("BadBlockMgr: dtor", own), std::string::npos) << text;
    if (std::string(GetParam().dtorLine) != "BBMgr_Skip: dtor\n") {
        EXPECT_EQ(text.find("BBMgr_Skip: dtor"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Members, SkipFamily,
                         ::testing::Values(FamilyRow{0x1, "BBMgr_Skip", "BBMgr_Skip: dtor\n"},
                                           FamilyRow{0xb5, "BBMgr_Skip", "BBMgr_Skip: dtor\n"},
                                           FamilyRow{0x116, "BBMgr_Skip", "BBMgr_Skip: dtor\n"},
                                           FamilyRow{0x12b, "BBMgr_Skip", "BBMgr_Skip: dtor\n"},
                                           FamilyRow{0x17, "BBMgr_Thales_Nav_Skip", "BBMgr_Thales_Nav_Skip: dtor\n"},
                                           FamilyRow{0xc0, "BBMgr_Skip_Monahans_ECC", "BBMgr_Skip_Monahans_ECC: dtor\n"}),
                         [](const ::testing::TestParamInfo<FamilyRow>& i) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Id0x%X", i.param.id);
                             return std::string(name);
                         });

}  // namespace
