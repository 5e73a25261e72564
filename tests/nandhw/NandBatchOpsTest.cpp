// Batch operations of the driver against the simulated state machine: whole pages
// programmed and compared on the active sockets from the page RAM, bit-error counters and
// records, and every failure (status, timeout, stuck state machine) ending in its report.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <vector>

#include "include/ByteOrder.h"
#include "sim/SimAddressMap.h"
#include "tests/support/NandFixture.h"
#include "tests/support/CaseName.h"

namespace {

constexpr uint32_t kPage = SimNand::kPageBytes;
constexpr BusAddr D = simmap::kFpgaBase;

std::vector<uint8_t> PageImage(uint32_t seed) {
    std::vector<uint8_t> v(kPage);
    for (uint32_t n = 0; n < kPage; ++n) v[n] = static_cast<uint8_t>((n * 13 + seed * 29 + 1) ^ (n >> 7));
    return v;
}

// Address block of page 5 in blocks 1, 2, 3, 4 (rows 69, 133, 197, 261; 64 pages per
// block): two column bytes, then the row bytes, byte lane k for socket k.
const uint32_t kAddrBlocks1234Page5[5] = {0, 0, 0x05C58545, 0x01000000, 0};
// Page 9 of block 7 on every socket (row 457 = 0x1C9).
const uint32_t kAddrBlock7Page9[5] = {0, 0, 0xC9C9C9C9, 0x01010101, 0};

uint8_t ProgramPage(NANDHardwareAPI* api, const std::vector<uint8_t>& data, const uint32_t addr[5],
                    bool second = false) {
    api->CopyData2BRAM(data.data(), second, kPage);
    api->SM_SetNandAddr(addr, second);
    api->SM_DataWriteBuff8(kPage, second);
    return api->SM_ProgData_GetResult();
}

uint8_t ComparePage(NANDHardwareAPI* api, const std::vector<uint8_t>& data, const uint32_t addr[5]) {
    api->CopyData2BRAM(data.data(), false, kPage);
    api->SM_SetNandAddr(addr, false);
    api->SM_DataCompareBuff8(kPage, false, true);
    return api->SM_VerData_GetResult();
}

NANDHardwareAPI* ReadyForBatch(NandRig& rig) {
    rig.SetUpForDevice();
    NANDHardwareAPI* api = rig.Driver();
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    return api;
}

class Batch : public ::testing::Test {
protected:
    Batch() : rig(0xF116, 5) { api = ReadyForBatch(rig); }
    void TearDown() override { rig.ExpectClean(); }
    uint8_t ProgramPage(const std::vector<uint8_t>& data, const uint32_t addr[5], bool second = false) {
        return ::ProgramPage(api, data, addr, second);
    }
    uint8_t ComparePage(const std::vector<uint8_t>& data, const uint32_t addr[5]) {
        return ::ComparePage(api, data, addr);
    }
    static bool Holds(const SimNand& n, uint32_t block, uint32_t page, const std::vector<uint8_t>& data) {
        const auto p = n.Page(block, page);
        return std::equal(p.begin(), p.end(), data.begin());
    }

    NandRig rig;
    NANDHardwareAPI* api = nullptr;
};

TEST_F(Batch, ProgramCompareAndReadAPageWithOneSocketOff) {
    rig.SocketOff(2);
    const auto image = PageImage(1);
    ASSERT_EQ(ProgramPage(image, kAddrBlocks1234Page5), 0);
    EXPECT_TRUE(Holds(rig.Nand(0), 1, 5, image));
    EXPECT_TRUE(Holds(rig.Nand(1), 2, 5, image));
    EXPECT_TRUE(Holds(rig.Nand(3), 4, 5, image));
    EXPECT_EQ(rig.Nand(2).PagesStored(), 0u);
    for (int i : {0, 1, 3}) EXPECT_EQ(rig.Nand(i).PagesStored(), 1u) << i;

    EXPECT_EQ(ComparePage(image, kAddrBlocks1234Page5), 0);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBitErr), 0u);

    // Two bits wrong on socket 3, one on socket 0; socket 2 is off and not looked at.
    rig.Nand(3).AddReadFlip(4, 5, 100, 0x03);
    rig.Nand(0).AddReadFlip(1, 5, 2050, 0x01);
    rig.Nand(2).AddReadFlip(3, 5, 0, 0xFF);
    EXPECT_EQ(ComparePage(image, kAddrBlocks1234Page5), 0x9);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBitErr), 0x02000001u);

    // The page read back word by word from socket 1.
    theLM_Phapi.SetSingleSktMode(2);
    auto cmd = [&](uint8_t c) {
        api->SetCLE(true);
        TheBus().Wr16(simmap::kSingleSktPort, c);
        api->SetCLE(false);
    };
    cmd(0x00);
    api->SetALE(true);
    for (uint8_t a : {0x00, 0x00, 0x85, 0x00}) TheBus().Wr16(simmap::kSingleSktPort, a);
    api->SetALE(false);
    cmd(0x30);
    cmd(0x70);
    while ((TheBus().Rd16(simmap::kSingleSktPort) & 0x40) == 0) {
    }
    cmd(0x00);
    std::vector<uint8_t> got(kPage);
    for (auto& b : got) b = static_cast<uint8_t>(TheBus().Rd16(simmap::kSingleSktPort));
    EXPECT_EQ(got, image);
}

TEST_F(Batch, SecondBufferAndAddressBlock) {
    const auto first = PageImage(2), second = PageImage(3);
    api->CopyData2BRAM(first.data(), false, kPage);
    api->SM_SetNandAddr(kAddrBlocks1234Page5, false);
    ASSERT_EQ(ProgramPage(second, kAddrBlock7Page9, true), 0);
    // Bit 29 and the buffers' distance (0x4000 bytes) in 32-bit words in bits 16-28.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPageCount), 0x20000000u | (0x1000u << 16) | kPage);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Holds(rig.Nand(i), 7, 9, second)) << i;
        EXPECT_EQ(rig.Nand(i).PagesStored(), 1u) << i;
    }
    // The first buffer and address block are still there for the next page.
    api->SM_DataWriteBuff8(kPage, false);
    ASSERT_EQ(api->SM_ProgData_GetResult(), 0);
    EXPECT_TRUE(Holds(rig.Nand(0), 1, 5, first));
    EXPECT_TRUE(Holds(rig.Nand(3), 4, 5, first));
}

TEST_F(Batch, CopyToPageRamKeepsTheByteOrder) {
    const auto image = PageImage(4);
    std::vector<uint8_t> odd(image.begin(), image.end());
    odd.push_back(0x5A);  // 2113 bytes: 529 words, the last one padded
    const BusAddr last = api->CopyData2BRAM(odd.data(), false, 2113);
    EXPECT_EQ(last, D + 0x10000 + 4 * 528);
    EXPECT_EQ(rig.fpga.RamWord(0x10000), LoadBE32(image.data()));
    // Bytes 0..3 of PageImage(4): (n * 13 + 117) ^ 0 = 0x75, 0x82, 0x8F, 0x9C.
    EXPECT_EQ(rig.fpga.RamWord(0x10000), 0x75828F9Cu);
    EXPECT_EQ(rig.fpga.RamWord(0x10000 + 4 * 528), 0x5AFFFFFFu);
    EXPECT_EQ(rig.fpga.RamWord(0x10000 + 4 * 529), 0u);
    // Second buffer from revision 4: D + 0x14000.
    EXPECT_EQ(api->CopyData2BRAM(image.data(), true, 8), D + 0x14004);
    EXPECT_EQ(rig.fpga.RamWord(0x14000), 0x75828F9Cu);
}

TEST_F(Batch, OverlongCopyIsCutAtTheBuffer) {
    std::vector<uint8_t> big(9000, 0x11);
    EXPECT_EQ(api->CopyData2BRAM(big.data(), false, 9000), D + 0x10000 + 8192 - 4);
    EXPECT_EQ(rig.fpga.RamWord(0x12000), 0u);  // the address RAM is untouched
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: byte count fits the page buffer"}));
    rig.Host().ClearLogs();
}

struct FailCase {
    const char* name;
    int socket;  // the faulty socket, -1 = all
    enum Kind { ProgramFail, NeverReady, WriteProtect, InterleavedMismatch } kind;
    uint8_t result;
    const char* console;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class BatchFailure : public Batch, public ::testing::WithParamInterface<FailCase> {};

TEST_P(BatchFailure, EndsInItsReportAndResetsTheStateMachine) {
    const FailCase& c = GetParam();
    const auto image = PageImage(5);
    switch (c.kind) {
        case FailCase::ProgramFail:
            rig.Nand(c.socket).FailProgramOnBlock(7);
            break;
        case FailCase::NeverReady:
            rig.Nand(c.socket).SetNeverReady(true);
            break;
        case FailCase::WriteProtect:
            rig.fpga.HostPinLevel(PIN_WP, PIN_LEVEL_LOW);
            break;
        case FailCase::InterleavedMismatch:
            api->SM_SetInterleavedVerify(true);
            rig.Nand(c.socket).AddReadFlip(7, 9, 2000, 0x20);
            break;
    }
    EXPECT_EQ(ProgramPage(image, kAddrBlock7Page9), c.result);
    EXPECT_TRUE(rig.ConsoleHas(c.console)) << c.console;
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmCtrl) & 0xFFFFu, 0u);
    if (c.kind == FailCase::NeverReady) {
        // The compare of a socket that never gets ready ends the same way.
        EXPECT_EQ(ComparePage(image, kAddrBlock7Page9), c.result);
        EXPECT_TRUE(rig.ConsoleHas("VerData_GetResult: DUT timeout, mask 0x4\n"));
        rig.Nand(c.socket).ClearNotes();  // the device was sent cycles while busy
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailure,
    ::testing::Values(
        FailCase{"ProgramStatusFail", 1, FailCase::ProgramFail, 0x22, "ProgData_GetResult: DUT timeout, mask 0x2\n"},
        FailCase{"SocketNeverReady", 2, FailCase::NeverReady, 0x44, "ProgData_GetResult: DUT timeout, mask 0x4\n"},
        FailCase{"WriteProtected", -1, FailCase::WriteProtect, 0xFF, "ProgData_GetResult: DUT timeout, mask 0xF\n"},
        FailCase{"InterleavedVerifyMismatch", 3, FailCase::InterleavedMismatch, 0x88,
                 "ProgData_GetResult: DUT timeout, mask 0x8\n"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(Batch, InterleavedVerifyPassesAGoodPage) {
    api->SM_SetInterleavedVerify(true);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmConfig) & 0x20u, 0x20u);
    EXPECT_EQ(ProgramPage(PageImage(6), kAddrBlock7Page9), 0);
    api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmConfig) & 0x20u, 0u);
}

TEST_F(Batch, StuckStateMachineEndsInTimeoutsNotAHang) {
    rig.fpga.SetStateMachineStuck(true);
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0xFF);
    EXPECT_TRUE(rig.ConsoleHas("ProgData_GetResult: SM timeout\n"));
    EXPECT_EQ(api->SM_VerData_GetResult(), 0xFF);
    EXPECT_TRUE(rig.ConsoleHas("VerData_GetResult: SM timeout\n"));
    api->SM_Clear();
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: Clear: SM busy fail", "32: Clear: SM reset failed"}));
    rig.Host().ClearLogs();
}

TEST_F(Batch, ClearResetsResults) {
    const auto image = PageImage(7);
    ASSERT_EQ(ProgramPage(image, kAddrBlock7Page9), 0);
    rig.Nand(1).AddReadFlip(7, 9, 3, 0x01);
    ASSERT_EQ(ComparePage(image, kAddrBlock7Page9), 0x2);
    api->SM_Clear();
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmCompQ), 0u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBitErr), 0u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPageCount), 0u);
    // The reset was held for a tick of the simulated timer.
    EXPECT_GT(rig.Bus().TimeNs(), 0u);
}

TEST_F(Batch, ClearWithAStandingTimerReportsAndStillResets) {
    const auto image = PageImage(10);
    ASSERT_EQ(ProgramPage(image, kAddrBlock7Page9), 0);
    rig.Nand(2).AddReadFlip(7, 9, 40, 0x01);
    ASSERT_EQ(ComparePage(image, kAddrBlock7Page9), 0x4);
    rig.Bus().SetTimerStopped(true);
    api->SM_Clear();  // must come back: the wait for the tick is bounded
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: Clear: timer does not advance"}));
    EXPECT_EQ(rig.Host().Errors()[0].file, "NANDAPI");
    // The reset went on all the same: results and page count are clear, the next page passes.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmCompQ), 0u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBitErr), 0u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPageCount), 0u);
    rig.Host().ClearLogs();
    rig.Bus().SetTimerStopped(false);
    api->SM_Clear();
    EXPECT_TRUE(rig.ErrorTexts().empty());
    ASSERT_EQ(ProgramPage(PageImage(11), kAddrBlocks1234Page5), 0);
    EXPECT_TRUE(Holds(rig.Nand(1), 2, 5, PageImage(11)));
}

TEST_F(Batch, MissingAddressBlockIsReportedAndTheOldOneStays) {
    api->SM_SetNandAddr(kAddrBlock7Page9, false);
    api->SM_SetNandAddr(nullptr, false);
    api->SM_SetNandAddr(nullptr, true);
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: addr != NULL",
                                                          "32: assert failed: addr != NULL"}));
    rig.Host().ClearLogs();
    for (uint32_t w = 0; w < 5; ++w) {
        EXPECT_EQ(rig.fpga.RamWord(SimFpga::kAddrRam + 4 * w), kAddrBlock7Page9[w]) << w;
        EXPECT_EQ(rig.fpga.RamWord(SimFpga::kAddrRam + 32 + 4 * w), 0u) << w;
    }
    // A page programmed now goes where the first block said.
    api->CopyData2BRAM(PageImage(12).data(), false, kPage);
    api->SM_DataWriteBuff8(kPage, false);
    ASSERT_EQ(api->SM_ProgData_GetResult(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Holds(rig.Nand(i), 7, 9, PageImage(12))) << i;
        EXPECT_EQ(rig.Nand(i).PagesStored(), 1u) << i;
    }
}

// The second page buffer's distance in the page-count register, in 32-bit words: 0x4000
// bytes from revision 4, 0x1000 bytes (the first RAM's upper half) before, on both bus widths.
struct SpareOffsetCase {
    uint16_t id;
    uint8_t rev;
    uint32_t width;
    uint32_t field;  // bits 16-28
};

void PrintTo(const SpareOffsetCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.id << " rev " << int{c.rev} << std::dec << " x" << c.width;
}

class SpareOffset : public ::testing::TestWithParam<SpareOffsetCase> {};

TEST_P(SpareOffset, SecondBufferIsFoundAtItsDistance) {
    const SpareOffsetCase& c = GetParam();
    NandRig rig(c.id, c.rev);
    NANDHardwareAPI* api = ReadyForBatch(rig);
    NAND_API_PARMS p = NandRig::DeviceParams();
    p.DataWidth = c.width;
    api->SM_InitNandParameters(&p);
    const auto image = PageImage(13);
    ProgramPage(api, image, kAddrBlock7Page9, true);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPageCount), 0x20000000u | (c.field << 16) | kPage);
    EXPECT_TRUE(rig.ErrorTexts().empty());
    if (c.width == 8) {
        // The devices got the page from the second buffer.
        for (int i = 0; i < 4; ++i) {
            const auto got = rig.Nand(i).Page(7, 9);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin())) << i;
        }
        rig.ExpectClean();
    } else {
        // The simulated devices are 8-bit: the model objects to the 16-bit transfer itself.
        EXPECT_EQ(rig.fpga.Notes(), (std::vector<std::string>{"16-bit transfer on 8-bit devices"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, SpareOffset,
                         ::testing::Values(SpareOffsetCase{0xF116, 5, 8, 0x4000 / 4},
                                           SpareOffsetCase{0xF116, 5, 16, 0x4000 / 4},
                                           SpareOffsetCase{0xF110, 3, 8, 0x1000 / 4},
                                           SpareOffsetCase{0xF110, 3, 16, 0x1000 / 4}),
                         testsupport::PrintedName());

// Records on a 16-bit bus hold word offsets: word 300 is byte 600, word 1025 byte 2050
// (spare chunk 0), word 1040 byte 2080 (spare chunk 2).
struct WideSectorCase {
    uint32_t structure;
    uint8_t counts[4];  // socket 0, by sector
};

void PrintTo(const WideSectorCase& c, std::ostream* os) { *os << "structure " << c.structure; }

class BitErrSectorsWide : public ::testing::TestWithParam<WideSectorCase> {};

TEST_P(BitErrSectorsWide, RecordOffsetsAreWords) {
    const WideSectorCase& c = GetParam();
    NandRig rig;
    rig.Host().SetSetting("Error bits allowed per sector", 2);
    rig.Host().SetSetting("sector structure for error bits", c.structure);
    NANDHardwareAPI* api = ReadyForBatch(rig);
    NAND_API_PARMS p = NandRig::DeviceParams();
    p.DataWidth = 16;
    api->SM_InitNandParameters(&p);
    rig.fpga.SetReadFault(D + SimFpga::kSmBitErr, 0, 0x00000003);  // socket 0: 3 bits
    rig.fpga.SetReadFault(D + SimFpga::kErrBitRam, 0, (1025u << 16) | 0x1);
    rig.fpga.SetReadFault(D + SimFpga::kErrBitRam + 4, 0, (300u << 16) | 0x1);
    rig.fpga.SetReadFault(D + SimFpga::kErrBitRam + 8, 0, (1040u << 16) | 0x1);
    NAND_SECTOR_BITERR report[4] = {};
    EXPECT_EQ(api->GetBitErrStatus(report, 2048), 0x3u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(report[s].count[0], c.counts[s]) << "sector " << s;
        for (int j = 1; j < 4; ++j) EXPECT_EQ(report[s].count[j], 0) << "sector " << s << " socket " << j;
    }
    EXPECT_TRUE(rig.ErrorTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Structures, BitErrSectorsWide,
    ::testing::Values(
        // 528-byte sectors: 600 -> 1, 2050 -> 3, 2080 -> 3.
        WideSectorCase{0, {0, 1, 0, 2}},
        // 512 main bytes per sector, 16 spare bytes per sector: 600 -> 1, 2050 -> 0, 2080 -> 2.
        WideSectorCase{1, {1, 1, 1, 0}}),
                         testsupport::PrintedName());

TEST(BitErrSectorsBounds, ARecordBeyondTheReportIsCountedButWrittenNowhere) {
    NandRig rig;
    rig.Host().SetSetting("Error bits allowed per sector", 2);
    NANDHardwareAPI* api = ReadyForBatch(rig);
    const auto image = PageImage(14);
    ASSERT_EQ(ProgramPage(api, image, kAddrBlock7Page9), 0);
    rig.Nand(0).AddReadFlip(7, 9, 100, 0x01);   // sector 0
    rig.Nand(0).AddReadFlip(7, 9, 2050, 0x03);  // two bits, 528-byte sector 3
    rig.Nand(1).AddReadFlip(7, 9, 1500, 0x01);  // sector 2
    ASSERT_EQ(ComparePage(api, image, kAddrBlock7Page9), 0x3);
    // A caller with 512 main bytes holds one sector; the entries after it must stay as they are.
    NAND_SECTOR_BITERR report[4];
    for (auto& r : report)
        for (auto& n : r.count) n = 0xA5;
    report[0] = NAND_SECTOR_BITERR{};
    EXPECT_EQ(api->GetBitErrStatus(report, 512), 0x00000103u);
    EXPECT_EQ(report[0].count[0], 1);
    EXPECT_EQ(report[0].count[1], 0);
    for (int s = 1; s < 4; ++s)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(report[s].count[j], 0xA5) << "sector " << s << " socket " << j;
    // All three records were read: counting stopped at the sum of the counters, not before.
    EXPECT_TRUE(rig.ConsoleHas("ErrBRecord = 0x8020002\n"));
    EXPECT_TRUE(rig.ErrorTexts().empty());
}

struct SectorCase {
    uint32_t structure;
    NAND_SECTOR_BITERR report[4];  // by sector
};

void PrintTo(const SectorCase& c, std::ostream* os) { *os << "structure " << c.structure; }

class BitErrSectors : public ::testing::TestWithParam<SectorCase> {};

TEST_P(BitErrSectors, RecordsGoToTheirSectors) {
    const SectorCase& c = GetParam();
    NandRig rig;
    rig.Host().SetSetting("Error bits allowed per sector", 2);
    rig.Host().SetSetting("sector structure for error bits", c.structure);
    NANDHardwareAPI* api = ReadyForBatch(rig);
    const auto image = PageImage(8);
    ASSERT_EQ(ProgramPage(api, image, kAddrBlock7Page9), 0);
    rig.Nand(0).AddReadFlip(7, 9, 2050, 0x01);
    rig.Nand(3).AddReadFlip(7, 9, 100, 0x03);
    rig.Nand(1).AddReadFlip(7, 9, 1000, 0x07);
    ASSERT_EQ(ComparePage(api, image, kAddrBlock7Page9), 0xB);
    // One record per differing byte, in page order: offset << 16, socket j's bits in nibble j.
    EXPECT_EQ(rig.fpga.RamWord(0x16000), 0x00642000u);
    EXPECT_EQ(rig.fpga.RamWord(0x16004), 0x03E80030u);
    EXPECT_EQ(rig.fpga.RamWord(0x16008), 0x08020001u);
    EXPECT_EQ(rig.fpga.RamWord(0x1600C), 0u);

    NAND_SECTOR_BITERR report[4] = {};
    EXPECT_EQ(api->GetBitErrStatus(report, 2048), 0x02000301u);
    for (int s = 0; s < 4; ++s)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(report[s].count[j], c.report[s].count[j]) << "sector " << s << " socket " << j;
    EXPECT_TRUE(rig.ConsoleHas("dwErrBRegValue = 0x2000301\n"));
    EXPECT_TRUE(rig.ConsoleHas("ErrBRecord = 0x8020001\n"));
    EXPECT_TRUE(rig.ErrorTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Structures, BitErrSectors,
    ::testing::Values(
        // 528-byte sectors through the page: 100 -> 0, 1000 -> 1, 2050 -> 3.
        SectorCase{0, {{{0, 0, 0, 2}}, {{0, 3, 0, 0}}, {{0, 0, 0, 0}}, {{1, 0, 0, 0}}}},
        // 512 main bytes per sector, spare chunk k of 16 bytes to sector k: 2050 -> 0.
        SectorCase{1, {{{1, 0, 0, 2}}, {{0, 3, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}}}),
                         testsupport::PrintedName());

TEST(BitErrCounters, NarrowCountersOnTheFirstAcceleratedBuild) {
    NandRig rig(0xF110, 3);
    NANDHardwareAPI* api = ReadyForBatch(rig);
    const auto image = PageImage(9);
    ASSERT_EQ(ProgramPage(api, image, kAddrBlock7Page9), 0);
    rig.Nand(1).AddReadFlip(7, 9, 10, 0x07);
    rig.Nand(2).AddReadFlip(7, 9, 0, 0xFF);
    rig.Nand(2).AddReadFlip(7, 9, 1, 0xFF);  // 16 bits: the 4-bit counter stops at 15
    ASSERT_EQ(ComparePage(api, image, kAddrBlock7Page9), 0x6);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBitErr), 0x00000F30u);
    EXPECT_FALSE(api->HasErrBitRam());
    NAND_SECTOR_BITERR report[4] = {};
    EXPECT_EQ(api->GetBitErrStatus(report, 2048), 0x00000F30u);
    EXPECT_EQ(report[0].count[1], 0);
    EXPECT_TRUE(rig.ErrorTexts().empty());
    EXPECT_TRUE(rig.Bus().Violations().empty());
}

}  // namespace
