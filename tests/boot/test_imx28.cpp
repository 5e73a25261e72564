// The i.MX28 boot scheme's parts on the FMND1G08U3B: the FCB check, the chip-ID page,
// the header's table-page count, the DBBT search and its merge, and each refused setting.
#include <map>

#include "BootFixture.h"
#include "schemes/boot_layouts/BBMgr_GMPF_NFC_IMX28_BBT.h"
#include "support/Imx28Pages.h"

using namespace boottest;
using imx28test::Page;

namespace {

constexpr size_t kPageBytes = bbmtest::kPageBytes;

Page Pattern(uint32_t seed) {
    Page p(kPageBytes);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 31 + seed * 17 + (i >> 7)) & 0xFF);
    return p;
}

class Imx28Test : public BootTest {
protected:
    BBMgr_GMPF_NFC_IMX28_BBT* Imx28(const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        return dynamic_cast<BBMgr_GMPF_NFC_IMX28_BBT*>(Build(0x119, p));
    }
    BBMgr_GMPF_NFC_IMX28_BBT* Imx28() { return Imx28(Params()); }
    // Page `page` of block `blk` from a window holding just that page.
    static void Get(BadBlockMgr* scheme, uint32_t blk, uint32_t page, Page& bytes, BadBlockMgr::DATA_MODE_E& mode,
                    unsigned char** data) {
        ImagePageInfo win{bytes.data(), bytes.data() + bytes.size() - 1,
                          (blk * bbmtest::kPagesPerBlock + page) * static_cast<uint32_t>(kPageBytes)};
        scheme->PageDataGet(blk, page, mode, data, win);
    }
};

// ---- FCB ----

struct FcbCase {
    const char* name;
    std::map<size_t, uint8_t> changes;  // bytes changed after the FCB is made valid
    std::vector<std::string> lines;     // expected among the event-log lines ("" none)
    bool programming;
    size_t errors;  // 552 "FCB ECC error in Image!" reports
};

class Imx28Fcb : public Imx28Test, public ::testing::WithParamInterface<FcbCase> {};

TEST_P(Imx28Fcb, BlockZeroPageZero) {
    const FcbCase& c = GetParam();
    Partitions({{0, 9, 5}});
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    Power(scheme, {});
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    Page fcb = Pattern(1);
    imx28test::MakeFcb(fcb);
    for (const auto& [at, v] : c.changes) fcb[at] = v;
    const Page before = fcb;
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    Get(scheme, 0, 0, fcb, mode, data);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], fcb.data());
    EXPECT_EQ(fcb, before);  // checked, never changed
    EXPECT_EQ(scheme->Programming(), c.programming);
    EXPECT_EQ(ErrorCount(552), c.errors);
    EXPECT_EQ(host.Errors().size(), c.errors);
    if (c.errors != 0) {
        EXPECT_EQ(host.Errors()[0].text, "FCB ECC error in Image!");
    }
    for (const std::string& line : c.lines) EXPECT_TRUE(Logged(line)) << line;
}

std::string Matched() {
    Page fcb = Pattern(1);
    imx28test::MakeFcb(fcb);
    char line[96];
    std::snprintf(line, sizeof line, "FCB  Blk:0 P:0 S:840 ChkSum32: %X%X%X%X recalculated & matched image.", fcb[12],
                  fcb[13], fcb[14], fcb[15]);
    return line;
}

std::vector<FcbCase> FcbCases() {
    Page fcb = Pattern(1);
    imx28test::MakeFcb(fcb);
    const uint8_t p7 = fcb[524 + 7];
    char wrong[96];
    std::snprintf(wrong, sizeof wrong, "FCB  Blk:0 P:0 S:840 ECC: %X <-> %X does not match image!",
                  static_cast<unsigned>(p7 ^ 0x01), static_cast<unsigned>(p7));
    return {
        {"Match", {}, {Matched(), "FCB  Blk:0 P:0 S:840 ECC-SED: recalculated & Verified with image."}, true, 0},
        // Two wrong parity bytes: one line and one report, then the check stops.
        {"ParityError", {{524 + 7, static_cast<uint8_t>(p7 ^ 0x01)}, {524 + 300, static_cast<uint8_t>(fcb[824] ^ 0x10)}},
         {Matched(), wrong}, true, 1},
        {"ChecksumMismatch", {{12, static_cast<uint8_t>(fcb[12] ^ 0xFF)}},
         {"FCB  Blk:0 P:0 S:840 ChkSum32 does not match image."}, false, 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx28Fcb, ::testing::ValuesIn(FcbCases()),
                         [](const ::testing::TestParamInfo<FcbCase>& i) { return std::string(i.param.name); });

// A blank check asks for the page with a window of 0xFF: no check, no line.
TEST_F(Imx28Test, NoFcbCheckInABlankCheck) {
    Partitions({{0, 9, 5}});
    host.SetCurrentOp(1);
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    Power(scheme, {});
    const size_t lines = host.EventLog().size();
    Page erased(kPageBytes, 0xFF);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    Get(scheme, 0, 0, erased, mode, data);
    EXPECT_EQ(host.EventLog().size(), lines);
    EXPECT_FALSE(scheme->Programming());
    EXPECT_TRUE(host.Errors().empty());
}

// ---- Chip ID ----

class Imx28ChipId : public Imx28Test {
protected:
    // Programming started by a matching FCB.
    void StartProgramming(BadBlockMgr* scheme) {
        Page fcb = Pattern(1);
        imx28test::MakeFcb(fcb);
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data[4] = {};
        Get(scheme, 0, 0, fcb, mode, data);
    }
};

TEST_F(Imx28ChipId, SignatureIsRelocatedAndEncoded) {
    Partitions({{0, 9, 5}, {10, 99, 80}});
    host.SetSetting("ChipID-Programming", 1);
    host.SetSetting("ChipID-Sector", 20);
    std::vector<uint8_t> id(32);
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(0x40 + 3 * i);
    host.SetData("SIGNATURE", id);
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->m_dwChipIdProg, 2u);
    Power(scheme, {});
    StartProgramming(scheme);
    Page image = Pattern(2);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    Get(scheme, 20, 0, image, mode, data);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    const Page want = imx28test::ChipIdPage(image, id);
    for (int s = 0; s < 4; ++s) {
        ASSERT_NE(data[s], nullptr);
        EXPECT_EQ(Page(data[s], data[s] + kPageBytes), want) << s;
    }
    EXPECT_TRUE(Logged("CHIP-ID - blk: 20 2 40 43 46"));
}

TEST_F(Imx28ChipId, WithoutSignatureAnErasedHeadIsProgrammedUnchanged) {
    Partitions({{0, 9, 5}, {10, 99, 80}});
    host.SetSetting("ChipID-Programming", 1);
    host.SetSetting("ChipID-Sector", 20);
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->m_dwChipIdProg, 1u);
    Power(scheme, {});
    StartProgramming(scheme);
    Page image = Pattern(3);
    std::fill(image.begin(), image.begin() + 32, 0xFF);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    Get(scheme, 20, 0, image, mode, data);
    ASSERT_TRUE(host.Errors().empty());
    for (int s = 0; s < 4; ++s) {
        ASSERT_NE(data[s], nullptr);
        EXPECT_EQ(Page(data[s], data[s] + kPageBytes), image) << s;
    }
    EXPECT_FALSE(Logged("CHIP-ID - Blk:20 P:0 - Relocated to offset 10  FF FF FF FF"));
}

TEST_F(Imx28ChipId, NotBeforeAMatchingFcbNorInTheBootArea) {
    Partitions({{0, 9, 5}, {10, 99, 80}});
    host.SetSetting("ChipID-Programming", 1);
    host.SetSetting("ChipID-Sector", 5);
    host.SetData("SIGNATURE", std::vector<uint8_t>(32, 0x11));
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    Power(scheme, {});
    StartProgramming(scheme);
    ASSERT_TRUE(scheme->Programming());
    Page image = Pattern(4);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    Get(scheme, 5, 0, image, mode, data);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], image.data());
    for (const std::string& l : host.EventLog()) EXPECT_EQ(l.rfind("CHIP-ID", 0), std::string::npos) << l;
}

TEST_F(Imx28ChipId, SectorInsideTheDeviceIsSelected) {
    Partitions({{0, 9, 5}});
    host.SetSetting("ChipID-Programming", 1);
    host.SetSetting("ChipID-Sector", 1000);
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(scheme->NumBlocksProgGet(), 1024u);
    EXPECT_NE(host.SectorSelectedGet(1, 1000), 0);
    EXPECT_TRUE(Logged("iMX28 - Enabled CHIP_ID Block: 1000"));
}

// ---- Refused settings ----

struct RefusalCase {
    const char* name;
    std::map<std::string, uint32_t> settings;
    std::vector<testsupport::PartitionRange> parts;
    uint32_t maxBad;
    bool imageWithDbbt;
    std::string error;
    std::string line;  // event-log line before it ("" none)
};

class Imx28Refusals : public Imx28Test, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Imx28Refusals, ReportedAtInitialize) {
    const RefusalCase& c = GetParam();
    Partitions(c.parts);
    for (const auto& [name, value] : c.settings) host.SetSetting(name, value);
    std::vector<uint8_t> image(size_t{bbmtest::kBlockBytes} * 6, 0x00);
    if (c.imageWithDbbt) {
        Page dbbt(kPageBytes, 0x00);
        imx28test::MakeImageDbbt(dbbt);
        std::copy(dbbt.begin(), dbbt.end(), image.begin() + long(4 * bbmtest::kBlockBytes));
    }
    host.SetImage(image);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.dwMaxBadBlks = c.maxBad;
    ASSERT_NE(Imx28(p), nullptr);
    const auto errors = ErrorTexts();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), c.error);
    if (!c.line.empty()) {
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Imx28Refusals,
    ::testing::Values(
        RefusalCase{"ChipIdSectorBeyondTheDevice", {{"ChipID-Programming", 1}, {"ChipID-Sector", 4096}}, {{0, 9, 5}}, 20,
                    true, "553 ChipID-Sector beyond the device.", ""},
        RefusalCase{"TooManyBadBlocksForOneDbbtPage", {{"iMX DBBT Create?", 1}}, {{0, 9, 5}}, 126, true,
                    "553 Too many bad blocks for a one-page DBBT.", ""},
        RefusalCase{"ImageDbbtWithoutSignature", {{"iMX DBBT Create?", 1}}, {{0, 9, 5}}, 20, false,
                    "553 Image: DBBT signature incorrect", ""},
        RefusalCase{"ImageDbbtPageMissing", {{"iMX DBBT Create?", 1}, {"iMX FCB Copies", 8}}, {{0, 9, 5}}, 20, true,
                    "553 ImageBufGet failed", ""},
        RefusalCase{"LastPartitionOutOfRange", {{"iMX DBBT last partition included in DBBT", 17}}, {{0, 9, 5}}, 20,
                    true, "552 iMX DBBT last partition included in DBBT is out of range.", ""},
        RefusalCase{"EndPastDevice", {}, {{0, 1025, 5}}, 20, true, "553 Partition End Address exceeds device size.",
                    "Partition Table Error: Partition End Address exceeds device size 0  1024 1025 "},
        RefusalCase{"StartAboveEnd", {}, {{0, 9, 5}, {20, 19, 0}}, 20, true,
                    "553 Partition Start address exceeds end address.",
                    "Partition Table Error: Partition Start address exceeds end address 1  1024 20 19"},
        RefusalCase{"LengthAboveSize", {}, {{0, 9, 11}}, 20, true, "553 Partition length exceeds partition size.",
                    "Partition Table Error: Partition length exceeds partition size 0  1024 0 9"}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

// The host hands data settings without a length: a zero among the first 32 bytes ends a
// shorter one.
TEST_F(Imx28Refusals, ShortSignatureIsRefused) {
    Partitions({{0, 9, 5}});
    host.SetSetting("ChipID-Programming", 1);
    host.SetSetting("ChipID-Sector", 20);
    host.SetData("SIGNATURE", std::vector<uint8_t>(10, 0x5A));
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"552 SIGNATURE holds fewer than 32 bytes."});
    EXPECT_EQ(scheme->m_ChipId[0], 0xFF);
}

// ---- DBBT pages ----

TEST(Imx28DbbtHeader, TablePageCountIs1For511And2For512) {
    EXPECT_EQ(imx28::TablePageCount(0), 1u);
    EXPECT_EQ(imx28::TablePageCount(511), 1u);
    EXPECT_EQ(imx28::TablePageCount(512), 2u);
    for (uint32_t c : {511u, 512u}) {
        Page page = Pattern(5);
        imx28test::MakeImageDbbt(page);
        const Page want = imx28test::Header(page, c);
        imx28::BuildDbbtHeader(page.data(), c);
        EXPECT_EQ(page, want) << c;
        EXPECT_EQ(page[26], c == 511 ? 1 : 2);
    }
}

// ---- DBBT search ----

class Imx28Search : public Imx28Test {
protected:
    // Words the engine hands over for an 8-bit page.
    static std::vector<uint16_t> Words(const Page& p) { return std::vector<uint16_t>(p.begin(), p.end()); }
};

TEST_F(Imx28Search, PagesAreReadInTheListedOrder) {
    Partitions({{0, 9, 5}});
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    ASSERT_EQ(scheme->BB_TableGetNumPages(), 25);
    const std::vector<std::pair<int, int>> want = {
        {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 4}, {5, 0}, {5, 1}, {5, 2}, {6, 3}, {6, 4}, {6, 0}, {6, 1}, {7, 2},
        {7, 3}, {7, 4}, {7, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 4}};
    for (int idx = 0; idx < 25; ++idx) {
        int blk = -1, page = -1;
        ASSERT_EQ(scheme->BB_TableQueryPage(idx, blk, page), 1);
        EXPECT_EQ(std::make_pair(blk, page), want[size_t(idx)]) << idx;
    }
    int blk = 0, page = 0;
    EXPECT_EQ(scheme->BB_TableQueryPage(25, blk, page), 0);
}

// Socket 0: c = 0; socket 1: entries 7 and 2000 (past the device, skipped); socket 2: a
// header whose count runs past the page; socket 3 fresh (fails as mixed).
TEST_F(Imx28Search, FoundTablesAreMergedAndAFreshSocketFails) {
    Partitions({{0, 9, 5}});
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->BB_InitialHandleBBMark(), 1);
    Page image = Pattern(6);
    imx28test::MakeImageDbbt(image);
    Page huge = imx28test::Header(image, 0);
    imx28test::PutLe32(huge, 22, 0xFFFFFFFFu);
    Page hugeTable(kPageBytes, 0x00);
    imx28test::PutLe32(hugeTable, 14, 0xFFFFFFFFu);
    imx28test::PutLe32(hugeTable, 18, 9);
    imx28test::PutLe32(hugeTable, 18 + 4 * 522, 11);  // the last whole entry inside the page
    const Page headers[3] = {imx28test::Header(image, 0), imx28test::Header(image, 2), huge};
    const Page tables[3] = {imx28test::Table({}), imx28test::Table({7, 2000}), hugeTable};
    const Page erased(kPageBytes, 0xFF);
    // idx 0 = block 4 page 0 (headers), idx 4 = block 5 page 4 (tables).
    for (int idx = 0; idx < 25; ++idx) {
        std::vector<uint16_t> words[4];
        uint16_t* data[4] = {};
        for (int s = 0; s < 4; ++s) {
            const Page& p = s < 3 && idx == 0 ? headers[s] : s < 3 && idx == 4 ? tables[s] : erased;
            words[s] = Words(p);
            data[s] = words[s].data();
        }
        ASSERT_EQ(scheme->BB_TableAnalyzeResult(idx, data), 1);
    }
    std::vector<unsigned char> bits(1024, 0);
    ASSERT_TRUE(scheme->BB_GetBadBlockInfo(bits.data()));
    std::vector<unsigned char> want(1024, 0);
    want[7] = 0x2;
    want[0] = 0x4;  // the zero entries of socket 2's page
    want[9] = 0x4;
    want[11] = 0x4;
    EXPECT_EQ(bits, want);
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask, 0x8);
    EXPECT_EQ(fails[0].address, 0x4242u);
    EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed  skt:1 badDUT:8 2"));
    EXPECT_TRUE(Logged("DBBT-Table found in Dut: 4  indx: 4  BB Count: 0"));
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

TEST_F(Imx28Search, FreshDevicesLeaveTheFactoryMarks) {
    Partitions({{0, 9, 5}});
    auto* scheme = Imx28();
    ASSERT_NE(scheme, nullptr);
    scheme->BB_InitialHandleBBMark();
    const std::vector<uint16_t> erased(kPageBytes, 0xFF);
    for (int idx = 0; idx < 25; ++idx) {
        uint16_t* data[4] = {const_cast<uint16_t*>(erased.data()), const_cast<uint16_t*>(erased.data()),
                             const_cast<uint16_t*>(erased.data()), const_cast<uint16_t*>(erased.data())};
        scheme->BB_TableAnalyzeResult(idx, data);
    }
    std::vector<unsigned char> bits(1024, 0);
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(bits.data()));
    EXPECT_TRUE(host.FailReports().empty());
}

}  // namespace
