// Word-level operations of the driver against the simulated FPGA and its four devices:
// commands, per-socket addresses and page data reach the devices byte for byte, reads come
// back through the ports, and the gang compare finds the sockets and bits that differ.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <vector>

#include "sim/SimAddressMap.h"
#include "tests/support/NandFixture.h"

namespace {

constexpr uint32_t kPage = SimNand::kPageBytes;

// The page a test writes: every byte a function of its offset, different per seed.
std::vector<uint8_t> PageImage(uint32_t seed) {
    std::vector<uint8_t> v(kPage);
    for (uint32_t n = 0; n < kPage; ++n) v[n] = static_cast<uint8_t>((n * 7 + seed * 31 + 3) ^ (n >> 8));
    return v;
}

uint32_t Row(uint32_t block, uint32_t page) { return block * 64 + page; }

// The engine's cycles, built from the driver's operations.
class WordBus {
public:
    explicit WordBus(NANDHardwareAPI* api) : m_api(api) {}
    void Command(uint8_t c) {
        m_api->SetCLE(true);
        TheBus().Wr16(simmap::kGangSktPort, c);
        m_api->SetCLE(false);
    }
    // Two column cycles, then the row low byte first; a different row per socket.
    void Address(uint32_t column, const std::array<uint32_t, 4>& rows) {
        const auto c0 = static_cast<uint16_t>(column & 0xFF), c1 = static_cast<uint16_t>(column >> 8);
        m_api->AddrWriteSet(c0, c0, c0, c0);
        m_api->AddrWriteSet(c1, c1, c1, c1);
        m_api->AddrWriteSet(Lo(rows[0]), Lo(rows[1]), Lo(rows[2]), Lo(rows[3]));
        m_api->AddrWriteSet(Hi(rows[0]), Hi(rows[1]), Hi(rows[2]), Hi(rows[3]));
    }
    // Status poll as the engine does it: only the ready bit compared. Answers the sockets
    // still busy after at most polls reads.
    uint16_t WaitReady(int polls = 100) {
        TheBus().Wr16(simmap::kGangComparePort, 0x40);
        TheBus().Wr16(simmap::kGangCompareMask, static_cast<uint16_t>(~0x40));
        Command(0x70);
        uint16_t busy = 0;
        for (int i = 0; i < polls; ++i) {
            busy = TheBus().Rd16(simmap::kGangSktPort);
            if (busy == 0) break;
        }
        TheBus().Wr16(simmap::kGangCompareMask, 0xFF00);
        return busy;
    }
    void ReadSetup(const std::array<uint32_t, 4>& rows, uint32_t column = 0) {
        Command(0x00);
        Address(column, rows);
        Command(0x30);
        EXPECT_EQ(WaitReady(), 0);
        Command(0x00);
    }

private:
    static uint16_t Lo(uint32_t r) { return static_cast<uint16_t>(r & 0xFF); }
    static uint16_t Hi(uint32_t r) { return static_cast<uint16_t>((r >> 8) & 0xFF); }
    NANDHardwareAPI* m_api;
};

// A rig without the batch engine: set-up is quick and the word path is all there is.
class WordOps : public ::testing::Test {
protected:
    WordOps() : rig(0x0008, 0) {
        rig.SetUpForDevice();
        api = rig.Driver();
        TheBus().Wr16(simmap::kGangCompareMask, 0xFF00);
    }
    void TearDown() override { rig.ExpectClean(); }
    void ProgramAll(const std::array<uint32_t, 4>& rows, const uint8_t* data) {
        WordBus w(api);
        w.Command(0x80);
        w.Address(0, rows);
        api->DataWriteBuff8(data, kPage);
        w.Command(0x10);
        EXPECT_EQ(w.WaitReady(), 0);
    }

    NandRig rig;
    NANDHardwareAPI* api = nullptr;
};

TEST_F(WordOps, ProgramReachesEverySocketAtItsOwnAddress) {
    const std::array<uint32_t, 4> rows = {Row(10, 3), Row(11, 4), Row(12, 5), Row(1023, 63)};
    for (int i = 0; i < 4; ++i) rig.Nand(i).SetCycleLog(true);
    const auto image = PageImage(1);
    ProgramAll(rows, image.data());
    for (int i = 0; i < 4; ++i) {
        const auto got = rig.Nand(i).Page(rows[i] / 64, rows[i] % 64);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin())) << "socket " << i;
        EXPECT_EQ(rig.Nand(i).PagesStored(), 1u) << "socket " << i;
    }
    // The command and address cycles socket 3 saw, in order.
    const auto& log = rig.Nand(3).CycleLog();
    using K = SimNand::CycleKind;
    ASSERT_GE(log.size(), 6u + kPage);
    EXPECT_EQ(std::vector<SimNand::Cycle>(log.begin(), log.begin() + 5),
              (std::vector<SimNand::Cycle>{{K::Command, 0x80}, {K::Address, 0x00}, {K::Address, 0x00},
                                           {K::Address, 0xFF}, {K::Address, 0xFF}}));
    EXPECT_EQ(log[5 + kPage], (SimNand::Cycle{K::Command, 0x10}));
    // The per-socket data registers are clear again and the data mask is back.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.fpga.Reg(i), 0u);
    EXPECT_EQ(rig.fpga.Reg(7), 0u);
}

TEST_F(WordOps, BytesLandInMemoryOrderFromAnyAlignment) {
    const auto image = PageImage(2);
    // The same page from a 4-byte aligned start and from one byte past it.
    std::vector<uint8_t> shifted(kPage + 8, 0xEE);
    std::copy(image.begin(), image.end(), shifted.begin() + 1);
    const std::array<uint32_t, 4> a = {Row(1, 0), Row(1, 0), Row(1, 0), Row(1, 0)};
    const std::array<uint32_t, 4> b = {Row(2, 0), Row(2, 0), Row(2, 0), Row(2, 0)};
    ProgramAll(a, image.data());
    ProgramAll(b, shifted.data() + 1);
    for (int i = 0; i < 4; ++i) {
        const auto pa = rig.Nand(i).Page(1, 0), pb = rig.Nand(i).Page(2, 0);
        EXPECT_TRUE(std::equal(pa.begin(), pa.end(), image.begin())) << i;
        EXPECT_TRUE(std::equal(pb.begin(), pb.end(), image.begin())) << i;
    }
    // Hand-checked start of the page: (n * 7 + 65) ^ (n >> 8) for n = 0..4.
    EXPECT_EQ(rig.Nand(0).Byte(1, 0, 0), 0x41);
    EXPECT_EQ(rig.Nand(0).Byte(1, 0, 1), 0x48);
    EXPECT_EQ(rig.Nand(0).Byte(1, 0, 4), 0x5D);
}

TEST_F(WordOps, SixteenBitElementsGoOutInOrder) {
    WordBus w(api);
    const std::array<uint32_t, 4> rows = {Row(3, 1), Row(3, 1), Row(3, 1), Row(3, 1)};
    const uint16_t words[5] = {0x1234, 0x0056, 0x0078, 0x009A, 0x00BC};
    w.Command(0x80);
    w.Address(0, rows);
    api->DataWriteBuff16(words, 5);
    w.Command(0x10);
    EXPECT_EQ(w.WaitReady(), 0);
    // An 8-bit device takes bits 0-7 of each element.
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(rig.Nand(2).Byte(3, 1, k), words[k] & 0xFF) << k;
}

TEST_F(WordOps, ReadBackThroughTheSingleSocketPort) {
    const std::array<uint32_t, 4> rows = {Row(20, 0), Row(21, 1), Row(22, 2), Row(23, 3)};
    std::array<std::vector<uint8_t>, 4> pages;
    for (int i = 0; i < 4; ++i) {
        pages[i] = PageImage(10 + static_cast<uint32_t>(i));
        rig.Nand(i).SetPage(rows[i] / 64, rows[i] % 64, pages[i]);
    }
    WordBus w(api);
    w.ReadSetup(rows);
    for (int socket = 0; socket < 4; ++socket) {
        theLM_Phapi.SetSingleSktMode(static_cast<uint16_t>(socket + 1));  // DUT socket + 1
        std::vector<uint8_t> got(kPage);
        for (auto& b : got) b = static_cast<uint8_t>(TheBus().Rd16(simmap::kSingleSktPort));
        EXPECT_EQ(got, pages[socket]) << "socket " << socket;
    }
}

TEST_F(WordOps, IdentityCompareFindsTheOddSocket) {
    rig.Nand(3).SetId({0xEC, 0xF1});
    WordBus w(api);
    w.Command(0x90);
    api->AddrWriteSet(0, 0, 0, 0);
    TheBus().Wr16(simmap::kGangComparePort, 0x00F8);
    EXPECT_EQ(TheBus().Rd16(simmap::kGangSktPort), 0x8);
    EXPECT_EQ(rig.fpga.Reg(16), 0xECu);  // socket 3's read-back register
    EXPECT_EQ(rig.fpga.Reg(13), 0xF8u);
    TheBus().Wr16(simmap::kGangComparePort, 0x00F1);
    EXPECT_EQ(TheBus().Rd16(simmap::kGangSktPort), 0x0);
}

TEST_F(WordOps, GangCompareFindsTheSocketAndBitsOfAFlip) {
    const std::array<uint32_t, 4> rows = {Row(30, 7), Row(30, 7), Row(30, 7), Row(30, 7)};
    const auto image = PageImage(3);
    for (int i = 0; i < 4; ++i) rig.Nand(i).SetPage(30, 7, image);
    WordBus w(api);
    w.ReadSetup(rows);
    EXPECT_EQ(api->DataCompareBuff8(image.data(), kPage), 0);

    rig.Nand(2).AddReadFlip(30, 7, 700, 0x11);
    w.ReadSetup(rows);
    EXPECT_EQ(api->DataCompareBuff8(image.data(), kPage), 0x4);

    uint32_t results[4] = {1, 1, 1, 1};
    w.ReadSetup(rows);
    EXPECT_EQ(api->DataCompareBuff8(image.data(), kPage, 0, results), 0x4);
    EXPECT_EQ(results[2], 700u | (2u << 24));
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(results[1], 0u);
    EXPECT_EQ(results[3], 0u);
}

struct BitCase {
    const char* name;
    int32_t allowed;
    std::vector<std::array<uint32_t, 3>> flips;  // socket, offset, bits
    uint16_t over;
    std::array<uint32_t, 4> results;
};

void PrintTo(const BitCase& c, std::ostream* os) { *os << c.name; }

class WordBitCount : public WordOps, public ::testing::WithParamInterface<BitCase> {};

TEST_P(WordBitCount, CountsBitErrorsPerSocket) {
    const BitCase& c = GetParam();
    const std::array<uint32_t, 4> rows = {Row(40, 0), Row(40, 0), Row(40, 0), Row(40, 0)};
    const auto image = PageImage(4);
    for (int i = 0; i < 4; ++i) rig.Nand(i).SetPage(40, 0, image);
    for (const auto& f : c.flips) rig.Nand(static_cast<int>(f[0])).AddReadFlip(40, 0, f[1], static_cast<uint8_t>(f[2]));
    WordBus w(api);
    w.ReadSetup(rows);
    uint32_t results[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    EXPECT_EQ(api->DataCompareBuff8(image.data(), kPage, c.allowed, results), c.over);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(results[j], c.results[j]) << "socket " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordBitCount,
    ::testing::Values(
        // One bit at 5, 9 and 12 with 2 allowed: the count reaches 3 at offset 12.
        BitCase{"ThirdErrorOverAllowance", 2, {{1, 5, 0x01}, {1, 9, 0x80}, {1, 12, 0x10}}, 0x2,
                {0, 12u | (3u << 24), 0, 0}},
        // Eight bits of one byte at offset 0 with 7 allowed.
        BitCase{"WholeByteAtOffsetZero", 7, {{0, 0, 0xFF}}, 0x1, {0u | (8u << 24), 0, 0, 0}},
        // Within the allowance the count is still reported, and the socket passes.
        BitCase{"UnderAllowanceIsReported", 4, {{3, 100, 0x01}, {3, 2100, 0x02}}, 0x0, {0, 0, 0, 2100u | (2u << 24)}},
        // Past its allowance a socket is not counted further.
        BitCase{"NotCountedPastAllowance", 1, {{2, 10, 0x03}, {2, 20, 0x07}}, 0x4, {0, 0, 10u | (2u << 24), 0}},
        // Several sockets at once; a negative allowance fails every socket with errors only.
        BitCase{"NegativeAllowance", -1, {{0, 1, 0x01}, {3, 2111, 0x40}}, 0x9, {1u | (1u << 24), 0, 0, 2111u | (1u << 24)}}),
    [](const ::testing::TestParamInfo<BitCase>& info) { return std::string(info.param.name); });

TEST_F(WordOps, EmptyAndMissingBuffers) {
    uint32_t results[4] = {7, 7, 7, 7};
    EXPECT_EQ(api->DataCompareBuff8(nullptr, 0), 0);
    EXPECT_EQ(api->DataCompareBuff8(PageImage(0).data(), 0, 0, results), 0);
    EXPECT_EQ(results[0], 0u);
    api->DataWriteBuff8(nullptr, 0);
    EXPECT_TRUE(rig.ErrorTexts().empty());
    EXPECT_EQ(api->DataCompareBuff8(nullptr, 16, 0, results), 0);
    api->DataWriteBuff16(nullptr, 3);
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: pData != NULL",
                                                          "32: assert failed: pData != NULL"}));
    rig.Host().ClearLogs();  // the reports were the point here
}

TEST_F(WordOps, NeverReadySocketStaysBusyForEveryPoll) {
    rig.Nand(2).SetNeverReady(true);
    WordBus w(api);
    w.Command(0xFF);
    EXPECT_EQ(w.WaitReady(500), 0x4);
    rig.Nand(2).SetNeverReady(false);
    rig.Nand(2).ClearNotes();
}

TEST_F(WordOps, InactiveAndDeselectedSocketsTakeNoCycles) {
    rig.SocketOff(1);
    const std::array<uint32_t, 4> rows = {Row(5, 5), Row(5, 5), Row(5, 5), Row(5, 5)};
    const auto image = PageImage(5);
    ProgramAll(rows, image.data());
    EXPECT_TRUE(rig.Nand(0).IsWritten(5, 5));
    EXPECT_FALSE(rig.Nand(1).IsWritten(5, 5));
    EXPECT_TRUE(rig.Nand(3).IsWritten(5, 5));
    // CE high (the host's pin) reaches no socket at all.
    rig.fpga.HostPinLevel(PIN_CE, PIN_LEVEL_HIGH);
    const std::array<uint32_t, 4> other = {Row(6, 0), Row(6, 0), Row(6, 0), Row(6, 0)};
    WordBus w(api);
    w.Command(0x80);
    w.Address(0, other);
    api->DataWriteBuff8(image.data(), kPage);
    w.Command(0x10);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(rig.Nand(i).IsWritten(6, 0)) << i;
    rig.fpga.HostPinLevel(PIN_CE, PIN_LEVEL_LOW);
}

}  // namespace
