// The U-Boot (0xb8), MECC (0xea) and IECC (0x101) layouts asked directly on the
// FMND1G08U3B: U-Boot's refusals, its fixed table blocks and a data block pushed onto
// them; MECC's table page with the four-byte code (worked examples) on 8- and 16-bit
// devices; IECC's internal-ECC state per logical block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "BbmFixture.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"

using namespace bbmtest;
using testsupport::PartitionRange;

namespace {

class TableLayoutTest : public BbmTest {
protected:
    BadBlockMgr* Build(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p, const std::vector<PartitionRange>& parts) {
        for (const auto& [name, value] : testsupport::PartitionSettings(parts)) host.SetSetting(name, value);
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(id, &query)) return nullptr;
        BadBlockMgr* built = nullptr;
        if (!BadBlockMgr::BBSchemeContruct(query, &p, &built)) return nullptr;
        BadBlockMgr* s = Keep<BadBlockMgr>(built);
        if (s != nullptr) s->Initialize();
        return s;
    }
    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> out;
        for (const auto& e : host.Errors()) out.push_back(std::to_string(e.code) + " " + e.text);
        return out;
    }
};

// ---- U-Boot ----

struct UbootRefusal {
    const char* name;
    uint32_t devBlocks;
    uint32_t mainBytes;
    std::vector<PartitionRange> parts;
    const char* text;  // nullptr: accepted
};
void PrintTo(const UbootRefusal& c, std::ostream* os) { *os << c.name; }
class UbootRefusals : public TableLayoutTest, public ::testing::WithParamInterface<UbootRefusal> {};

TEST_P(UbootRefusals, ReportsTheSetupError) {
    const UbootRefusal& c = GetParam();
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(c.devBlocks, c.mainBytes);
    p.dwDevBlocks = c.devBlocks;
    ASSERT_NE(Build(0xb8, p, c.parts), nullptr);
    if (c.text == nullptr) {
        EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
        return;
    }
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(ErrorTexts().back(), std::string("553 ") + c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UbootRefusals,
    ::testing::Values(
        UbootRefusal{"Page512", 1024, 512, {{0, 9, 6}}, "Page Size is not supported"},
        UbootRefusal{"DataOntoTheMirror", 1024, 2048, {{0, 1023, 1023}}, "Partition data overlaps the bad-block table blocks."},
        UbootRefusal{"DataUpToNMinus3", 1024, 2048, {{0, 1023, 1022}}, nullptr},
        UbootRefusal{"SecondPartitionOntoTheTables", 1024, 2048, {{0, 9, 6}, {1000, 1023, 23}},
                     "Partition data overlaps the bad-block table blocks."},
        UbootRefusal{"TableLargerThanAPage", 16384, 2048, {{0, 9, 6}},
                     "Bad block manager does not support creating tables larger than 1 page."}),
    testsupport::PrintedName{});

TEST_F(TableLayoutTest, UbootTableBlocksStayPutAndDataPushedOntoThemFailsTheSocket) {
    BadBlockMgr* s = Build(0xb8, Params(), {{0, 1023, 1022}});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    s->NewDevicesNotify();
    s->ReportBadBlock(0x1, 5);     // socket 0: logical 5..1021 move up one, 1021 onto 1022
    s->ReportBadBlock(0x2, 1019);  // socket 1: logical 1019..1021 move up one
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1020, phys);
    EXPECT_EQ(phys[0], 1021u);
    EXPECT_EQ(phys[1], 1021u);
    EXPECT_EQ(phys[2], 1020u);
    for (uint32_t b : {1022u, 1023u}) {
        s->BlockNumTranslate(b, phys);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(phys[k], b);
    }
    // Both sockets' logical 1021 lands on block 1022: the partition lacks a block there.
    const std::vector<std::string> log = host.EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT4 \n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT3 \n"), 1);
    ASSERT_EQ(host.FailReports().size(), 2u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x1);
    EXPECT_EQ(host.FailReports()[1].mask, 0x2);
    EXPECT_EQ(host.FailReports()[0].op, AlgorithmTypes::DEV_OP_READ);
}

// ---- MECC ----

// A MECC table page of 8-bit form: the entries cleared from byte 0, pattern, version 1 and
// two 0xFF at 512.
std::vector<uint8_t> MeccPlain(const std::set<uint32_t>& bad) {
    std::vector<uint8_t> p(kPageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4] = static_cast<uint8_t>(p[b / 4] & ~(0x3u << (2 * (b % 4))));
    std::memcpy(p.data() + 512, "Bbt0", 4);
    p[516] = 0x01;
    return p;
}

unsigned char* MainTablePage(BadBlockMgr* s) {
    static std::vector<uint8_t> image(kPageBytes, 0xA5);
    ImagePageInfo win;
    win.beg_data_p = image.data();
    win.end_data_p = image.data() + image.size() - 1;
    win.offset_lo = 1023u * kBlockBytes;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* pages[4] = {};
    s->PageDataGet(1023, 0, mode, pages, win);
    return mode == BadBlockMgr::DATA_MODE_SET ? pages[0] : nullptr;
}

TEST_F(TableLayoutTest, MeccBadBlocks0And5And1023) {
    BadBlockMgr* s = Build(0xea, Params(), {{0, 1019, 1000}, {1020, 1023, 2}});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    s->NewDevicesNotify();
    for (uint32_t b : {0u, 5u, 1023u}) s->ReportBadBlock(0x1, b);
    const unsigned char* page = MainTablePage(s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    std::vector<uint8_t> want = MeccPlain({0, 5, 1023});
    EXPECT_EQ(want[0], 0xFC);
    EXPECT_EQ(want[1], 0xF3);
    EXPECT_EQ(want[255], 0x3F);
    // Only CP0 and CP1 are 1: FF FE FF FE; sector 1 erased: FF FF FF FF; the rest 0xFF.
    const uint8_t code[4] = {0xFF, 0xFE, 0xFF, 0xFE};
    std::copy(code, code + 4, want.begin() + 519);
    EXPECT_EQ(std::vector<uint8_t>(page, page + kPageBytes), want);
}

// A 16-bit device: the page is swapped per 16-bit unit before the codes, whatever option 8
// reads. Bad block 5 alone: byte 1 = F3 goes to byte 0 after the swap.
struct WideCase {
    const char* name;
    int option8;
};
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }
class MeccWide : public TableLayoutTest, public ::testing::WithParamInterface<WideCase> {};

TEST_P(MeccWide, SwappedBeforeTheCode) {
    host.SetOption(8, GetParam().option8);
    BadBlockMgr* s = Build(0xea, Params(kDevBlocks, kMainBytes / 2, 16), {{0, 1019, 1000}, {1020, 1023, 2}});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    s->NewDevicesNotify();
    s->ReportBadBlock(0x1, 5);
    const unsigned char* page = MainTablePage(s);
    ASSERT_NE(page, nullptr);
    std::vector<uint8_t> want = MeccPlain({5});
    for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
    // Byte 0 = F3 has six ones, 0xFF eight: every line parity is 0. Columns: 511 bytes
    // of 0xFF and F3, so a column's parity is 1 where F3 has a 0 (bits 2 and 3): CP0
    // (bits 0, 2, 4, 6) = 1, CP1 (1, 3, 5, 7) = 1, CP2..CP5 = 0. Complemented: FF FE FF FE.
    const uint8_t code[4] = {0xFF, 0xFE, 0xFF, 0xFE};
    std::copy(code, code + 4, want.begin() + 519);
    EXPECT_EQ(std::vector<uint8_t>(page, page + kPageBytes), want);
}

INSTANTIATE_TEST_SUITE_P(Option8, MeccWide, ::testing::Values(WideCase{"Zero", 0}, WideCase{"One", 1}),
                         testsupport::PrintedName{});

// ---- IECC ----

struct EccStartCase {
    const char* name;
    bool present;
    uint32_t start;
    uint32_t firstOn;  // the first logical block with state 15 (1024: none)
};
void PrintTo(const EccStartCase& c, std::ostream* os) { *os << c.name; }
class IeccState : public TableLayoutTest, public ::testing::WithParamInterface<EccStartCase> {};

TEST_P(IeccState, ZeroBelowTheStartFifteenFromIt) {
    const EccStartCase& c = GetParam();
    if (c.present) host.SetSetting("Internal ECC Starting Block #", c.start);
    BadBlockMgr* s = Build(0x101, Params(), {{0, 1023, 1000}});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(s->QueryExpOnChipECCState(b), b < c.firstOn ? 0 : 15) << b;
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0u);
    EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    unsigned char bits[kDevBlocks] = {};
    EXPECT_FALSE(s->BB_GetBadBlockInfo(bits));
}

INSTANTIATE_TEST_SUITE_P(Settings, IeccState,
                         ::testing::Values(EccStartCase{"Start100", true, 100, 100},
                                           EccStartCase{"Absent", false, 0, 0},
                                           EccStartCase{"Zero", true, 0, 0},
                                           EccStartCase{"PastTheDevice", true, 1024, 1024}),
                         testsupport::PrintedName{});

}  // namespace
