// The skip scheme on its own: translation around each socket's bad blocks, the block
// counts, error 40 past the device end, and its registrations.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "sim/SimProgrammer.h"

namespace {

class SkipScheme : public ::testing::Test {
protected:
    void SetUp() override { LM_Phapi::LMRegisterAPI(&prog.Host()); }
    void TearDown() override {
        if (scheme != nullptr) scheme->DeleteObj();
    }
    BBMgr_Skip* Build(uint32_t imgBlocks = 1024, uint32_t devBlocks = 1024, uint32_t maxBad = 20) {
        BadBlockMgr::BB_SCHEME_PARAMS p;
        p.dwDevBlocks = devBlocks;
        p.dwImgBlocks = imgBlocks;
        p.dwPagesPerBlk = 64;
        p.dwMaxBadBlks = maxBad;
        p.dwMainWords = 2048;
        p.dwSpareWords = 64;
        p.pFlashAPI = &prog.Host();
        p.ucBusWidth = 8;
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
    BadBlockMgr::BB_SCHEME_PARAMS p;
    p.dwDevBlocks = 1024;
    p.dwImgBlocks = 1024;
    p.dwPagesPerBlk = 64;
    p.dwMaxBadBlks = 20;
    p.dwMainWords = 2048;
    p.dwSpareWords = 64;
    p.pFlashAPI = &prog.Host();
    for (uint32_t id : {0x1u, 0xb5u, 0x116u, 0x12bu}) {
        prog.Host().SetSetting("Bad block handling type", id);
        BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
        ASSERT_NE(s, nullptr) << std::hex << id;
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
        s->DeleteObj();
    }
}

}  // namespace
