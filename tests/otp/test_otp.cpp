// The OTP area: program, verify, blank check and read of the OTP pages that the device's
// OTP description maps to image sectors, on the word and the batch FPGA builds. Every
// expectation is read back from the simulated devices' OTP area (or the array) and
// compared with the OTP image bytes the test made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ops/OpsRig.h"
#include "frame/DeviceFile.h"

using namespace opstest;

namespace {

constexpr uint32_t kOtpSectors = 2;
constexpr uint32_t kFirstOtpSector = kBlocks;  // the sectors after the array's blocks
constexpr uint32_t kOtpStart = kBlocks * kBlockBytes;
// Entry 0: a whole OTP page (main and spare) at page 0 of block 0; entry 1: 256 bytes
// from column 0x100 of page 1.
constexpr uint32_t kLen0 = kPageBytes;
constexpr uint32_t kLen1 = 256;
constexpr uint32_t kColumn1 = 0x100;
constexpr std::array<uint8_t, 4> kEntryCmds = {0x29, 0x17, 0x04, 0x19};  // the devices' default

const NAND_OTP_Entry kEntries[kOtpSectors] = {
    {kFirstOtpSector, 0, 0, 0},
    {kFirstOtpSector + 1, 0, 1, kColumn1},
};

// The device file's records with a sector table for every sector and the OTP sectors
// appended; the main array stays as the device file has it.
struct OtpDeviceFile {
    DEVPARMS parms = devfile::_parms;
    std::array<DEVSECTORS, kBlocks + kOtpSectors> sectors{};
    NAND_OTP_Info otp{};
    uint32_t entries = kOtpSectors;

    OtpDeviceFile() {
        parms.sector_count = kBlocks + kOtpSectors;
        for (uint32_t k = 0; k < kBlocks; ++k) sectors[k] = {k * kBlockBytes, (k + 1) * kBlockBytes - 1};
        sectors[kBlocks] = {kOtpStart, kOtpStart + kLen0 - 1};
        sectors[kBlocks + 1] = {kOtpStart + kLen0, kOtpStart + kLen0 + kLen1 - 1};
        otp.num_entries = entries;
        otp.num_entry_cmds = static_cast<uint32_t>(kEntryCmds.size());
        for (size_t i = 0; i < kEntryCmds.size(); ++i) otp.entry_cmds[i] = kEntryCmds[i];
        otp.options = 0x03;  // read confirm and program confirm
        otp.read_confirm_cmd = 0x30;
        otp.prog_confirm_cmd = 0x10;
        otp.entries = kEntries;
    }
};

OtpDeviceFile g_file;

KLAlgorithm* OtpFactory() {
    return StdNand::CreateObj(&g_file.parms, devfile::_pins, g_file.sectors.data(), &devfile::alg_params, &g_file.otp,
                              0, 0, 0, 0, 0, false);
}

// The OTP image: the bytes of sectors 1024 and 1025, as the host holds them.
std::vector<uint8_t> OtpImage() {
    std::vector<uint8_t> img(kLen0 + kLen1);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7 + 3 + (i >> 8));
    return img;
}

class OtpTest : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        g_file = OtpDeviceFile{};
        AlgoFactorySet(&OtpFactory);
        rig = std::make_unique<OpsRig>(GetParam());
        rig->Start();
        ASSERT_NE(rig->engine, nullptr);
        otpImage = OtpImage();
    }
    void TearDown() override {
        if (rig) {
            EXPECT_TRUE(rig->host().Violations().empty());
            EXPECT_TRUE(rig->prog.BusSim().Violations().empty());
            EXPECT_TRUE(rig->fpga.Notes().empty());
            for (int s = 1; s <= 4; ++s)
                for (const std::string& n : rig->nand(s).Notes())
                    // The batch paths read the gang port once after the reset (no page read).
                    EXPECT_EQ(n, "data output without a page read") << "host socket " << s;
        }
        rig.reset();
        AlgoFactorySet(nullptr);
    }

    // A window over OTP sectors [first, first + count) of buf (the OTP image layout).
    static ImagePageInfo OtpWindow(std::vector<uint8_t>& buf, uint32_t first, uint32_t count) {
        ImagePageInfo w{};
        const uint32_t from = g_file.sectors[first].start_addr;
        const uint32_t to = g_file.sectors[first + count - 1].end_addr;
        w.beg_data_p = buf.data() + (from - kOtpStart);
        w.end_data_p = buf.data() + (to - kOtpStart);
        w.offset_lo = from;
        w.offset64 = from;
        w.first_sector = first;
        w.num_sectors = count;
        return w;
    }
    int ProgramOtp(uint32_t first = kFirstOtpSector, uint32_t count = kOtpSectors) {
        rig->host().SetCurrentOp(3);
        ImagePageInfo w = OtpWindow(otpImage, first, count);
        return ImagePagingView(rig->alg)->Program(w);
    }
    int VerifyOtp() {
        rig->host().SetCurrentOp(10);
        ImagePageInfo w = OtpWindow(otpImage, kFirstOtpSector, kOtpSectors);
        return ImagePagingView(rig->alg)->Verify(w);
    }
    // Only the OTP sectors selected: the blank check of the array has nothing to do.
    void SelectOnlyOtp() {
        rig->host().SelectAll(1, false);
        for (uint32_t s = 0; s < kOtpSectors; ++s) rig->host().SetUserSelection(1, kFirstOtpSector + s, true);
    }

    // What an OTP page holds after the OTP image was programmed: entry 0 fills page 0,
    // entry 1 the 256 bytes from column 0x100 of page 1; the rest stays 0xFF.
    SimNand::PageData ExpectedOtpPage(uint32_t page) const {
        SimNand::PageData d;
        d.fill(0xFF);
        if (page == 0) std::copy_n(otpImage.begin(), kLen0, d.begin());
        if (page == 1) std::copy_n(otpImage.begin() + kLen0, kLen1, d.begin() + kColumn1);
        return d;
    }
    void ExpectOtpProgrammed(int hostSocket) {
        for (uint32_t p = 0; p < 2; ++p)
            EXPECT_EQ(rig->nand(hostSocket).OtpPage(0, p), ExpectedOtpPage(p)) << "host socket " << hostSocket << " page " << p;
    }
    // An OTP page a socket's device already holds before the job: all 0x00.
    void PreprogramOtp(int hostSocket, uint32_t page) {
        std::vector<uint8_t> zeros(kPageBytes, 0x00);
        rig->nand(hostSocket).SetOtpPage(0, page, zeros);
    }

    std::unique_ptr<OpsRig> rig;
    std::vector<uint8_t> otpImage;
};

TEST_P(OtpTest, ProgramWritesEachEntryIntoItsOtpPageOnEverySocket) {
    ASSERT_EQ(ProgramOtp(), 0);
    for (int s = 1; s <= 4; ++s) {
        ExpectOtpProgrammed(s);
        EXPECT_EQ(rig->nand(s).OtpProgramCount(0, 0), 1u);
        EXPECT_EQ(rig->nand(s).OtpProgramCount(0, 1), 1u);
        // The array under the OTP pages is untouched, and the device left the OTP area.
        EXPECT_FALSE(rig->nand(s).IsWritten(0, 0));
        EXPECT_FALSE(rig->nand(s).IsWritten(0, 1));
        EXPECT_FALSE(rig->nand(s).InOtpMode());
    }
    EXPECT_TRUE(rig->host().FailReports().empty());
    EXPECT_NE(SimProgrammer::ConsoleText().find("StdNand::ProgramOTP() sector #1\n"), std::string::npos);
}

TEST_P(OtpTest, EntryOutsideTheWindowIsLeftAlone) {
    // A window of sector 1024 only: entry 1 (sector 1025) is not programmed.
    ASSERT_EQ(ProgramOtp(kFirstOtpSector, 1), 0);
    SimNand::PageData blank;
    blank.fill(0xFF);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(rig->nand(s).OtpPage(0, 0), ExpectedOtpPage(0));
        EXPECT_EQ(rig->nand(s).OtpPage(0, 1), blank);
        EXPECT_EQ(rig->nand(s).OtpProgramCount(0, 1), 0u);
    }
}

TEST_P(OtpTest, SectorTheHostDoesNotSelectIsNotProgrammed) {
    rig->host().SetUserSelection(1, kFirstOtpSector, false);
    ASSERT_EQ(ProgramOtp(), 0);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(rig->nand(s).OtpProgramCount(0, 0), 0u);
        EXPECT_EQ(rig->nand(s).OtpPage(0, 1), ExpectedOtpPage(1));
    }
}

TEST_P(OtpTest, VerifyPassesAfterProgram) {
    ASSERT_EQ(ProgramOtp(), 0);
    EXPECT_EQ(VerifyOtp(), 0);
    EXPECT_TRUE(rig->host().FailReports().empty());
    // The compare never writes the device's bytes into the host's image.
    EXPECT_EQ(otpImage, OtpImage());
}

// Socket 2's page 1 was programmed (all zeros) before the job: its program does not take
// (the OTP program pass reads no status), and only the verify finds it.
struct VerifyFailCase {
    const char* name;
    int hostAnswer;  // SocketFailReport: 0 stop, 1 go on
    int result;
};

TEST_P(OtpTest, VerifyReportsTheOneSocketWhosePageDiffers) {
    for (const VerifyFailCase& c : {VerifyFailCase{"stop", 0, 11}, VerifyFailCase{"go on", 1, 0}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PreprogramOtp(2, 1);
        ASSERT_EQ(ProgramOtp(), 0);
        for (int s : {1, 3, 4}) ExpectOtpProgrammed(s);
        // The second program of socket 2's page failed and left it as it was.
        SimNand::PageData zeros;
        zeros.fill(0x00);
        EXPECT_EQ(rig->nand(2).OtpPage(0, 1), zeros);
        EXPECT_EQ(rig->nand(2).OtpPage(0, 0), ExpectedOtpPage(0));
        rig->host().SetFailReportAnswer(c.hostAnswer);
        EXPECT_EQ(VerifyOtp(), c.result);

        // The first word of entry 1 that is not 0x00 is where socket 2 fails: address =
        // column + ((block << 12) | page) + word index, the image byte as expected value.
        uint32_t k = 0;
        while (otpImage[kLen0 + k] == 0x00) ++k;
        const auto reports = rig->host().FailReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_VERIFY);
        EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(2));
        EXPECT_EQ(reports[0].address, kColumn1 + ((0u << 12) | 1u) + k);
        EXPECT_EQ(reports[0].data, otpImage[kLen0 + k]);
        EXPECT_TRUE(rig->host().SocketFailed(2));
        for (int s : {1, 3, 4}) EXPECT_FALSE(rig->host().SocketFailed(s));
        EXPECT_EQ(otpImage, OtpImage());
    }
}

TEST_P(OtpTest, BlankCheckPassesOnFreshDevices) {
    SelectOnlyOtp();
    EXPECT_EQ(rig->BlankCheck(), 0);
    EXPECT_TRUE(rig->host().FailReports().empty());
    EXPECT_NE(SimProgrammer::ConsoleText().find("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"),
              std::string::npos);
}

TEST_P(OtpTest, BlankCheckFindsAProgrammedOtpPage) {
    SelectOnlyOtp();
    PreprogramOtp(3, 0);
    rig->host().SetFailReportAnswer(0);
    EXPECT_EQ(rig->BlankCheck(), 3);
    const auto reports = rig->host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_BLANKCHECK);
    EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(3));
    EXPECT_EQ(reports[0].address, 0u);  // column 0, block 0, page 0, word 0
    EXPECT_EQ(reports[0].data, 0xFFFF);
}

// Which OTP entries the blank check takes: the selected ones, or all with "Force OTP
// Blank Check". Socket 1's page 1 (entry 1) is programmed.
struct BlankSelectCase {
    const char* name;
    bool force;
    bool selectEntry1;
    bool reported;
};

TEST_P(OtpTest, BlankCheckTakesSelectedEntriesOrAllWhenForced) {
    const BlankSelectCase cases[] = {
        {"selected", false, true, true},
        {"not selected", false, false, false},
        {"forced", true, false, true},
    };
    for (const BlankSelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        g_file = OtpDeviceFile{};
        AlgoFactorySet(&OtpFactory);
        rig = std::make_unique<OpsRig>(GetParam());
        if (c.force) rig->host().SetSetting("Force OTP Blank Check", 1);
        rig->Start();
        SelectOnlyOtp();
        rig->host().SetUserSelection(1, kFirstOtpSector + 1, c.selectEntry1);
        PreprogramOtp(1, 1);
        EXPECT_EQ(rig->BlankCheck(), 0);  // the host goes on after a failing socket
        const auto reports = rig->host().FailReports();
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(1));
            EXPECT_EQ(reports[0].address, kColumn1 + 1u);  // first word of entry 1
        }
    }
}

TEST_P(OtpTest, ReadBringsEachSocketsOtpPagesIntoTheWindow) {
    PreprogramOtp(4, 0);  // socket 4's page 0 holds zeros
    ASSERT_EQ(ProgramOtp(), 0);
    for (int s = 1; s <= 4; ++s) {
        std::vector<uint8_t> out(kLen0 + kLen1, 0x5A);
        ImagePageInfo w = OtpWindow(out, kFirstOtpSector, kOtpSectors);
        ASSERT_EQ(rig->ReadWindow(s, w), 0) << "host socket " << s;
        // Byte for byte what the socket's OTP area holds at each entry's place.
        const SimNand::PageData p0 = rig->nand(s).OtpPage(0, 0);
        const SimNand::PageData p1 = rig->nand(s).OtpPage(0, 1);
        std::vector<uint8_t> want(kLen0 + kLen1);
        std::copy_n(p0.begin(), kLen0, want.begin());
        std::copy_n(p1.begin() + kColumn1, kLen1, want.begin() + kLen0);
        EXPECT_EQ(out, want) << "host socket " << s;
        std::vector<uint8_t> image(otpImage);
        if (s == 4) std::fill(image.begin(), image.begin() + kLen0, 0x00);
        EXPECT_EQ(out, image) << "host socket " << s;
    }
}

TEST_P(OtpTest, DeviceWithoutOtpEntriesHasNoOtpTraffic) {
    TearDown();
    g_file = OtpDeviceFile{};
    g_file.otp.num_entries = 0;
    AlgoFactorySet(&OtpFactory);
    rig = std::make_unique<OpsRig>(GetParam());
    rig->Start();
    for (int s = 1; s <= 4; ++s) rig->nand(s).SetCycleLog(true);
    ImagePageInfo w = OtpWindow(otpImage, kFirstOtpSector, 2);
    EXPECT_EQ(rig->engine->ProgramOTP(w), 0);
    EXPECT_EQ(rig->engine->VerifyOTP(w), 0);
    EXPECT_EQ(rig->engine->ReadOTP(w), 0);
    EXPECT_EQ(rig->engine->BlankCheckOTP(), 0);
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(rig->nand(s).CycleLog().empty()) << "host socket " << s;
}

INSTANTIATE_TEST_SUITE_P(Paths, OtpTest, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

}  // namespace
