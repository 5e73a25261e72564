// The simulated NAND device on its own, driven cycle by cycle.
#include <gtest/gtest.h>

#include <vector>

#include "sim/SimNand.h"

namespace {

// Bus cycles of one device, as the FPGA model sends them.
struct Driver {
    // Held by reference, and all interface state stays in the device, so a temporary Driver can
    // carry on where another one stopped.
    SimNand& n;
    void Cmd(uint8_t c) { n.CommandCycle(c); }
    // Low byte first for both parts. Column 2049 (0x0801) goes out as 0x01, 0x08; the highest row
    // used here, 1023 * 64 + 63 = 65535, just fits the two row cycles.
    void Addr(uint32_t column, uint32_t row) {
        n.AddressCycle(static_cast<uint8_t>(column));
        n.AddressCycle(static_cast<uint8_t>(column >> 8));
        n.AddressCycle(static_cast<uint8_t>(row));
        n.AddressCycle(static_cast<uint8_t>(row >> 8));
    }
    // Polls the status until ready; answers the status byte, or -1 after limit polls.
    int WaitStatus(int limit = 100) {
        // After 0x70 the data output carries the status instead of page data until another command
        // changes it, which is why Read sends 0x00 before fetching bytes.
        Cmd(0x70);
        for (int i = 0; i < limit; ++i) {
            const uint8_t s = n.DataOut();
            // Only the ready bit ends the poll. The whole byte is returned so that callers can
            // also check the fail and protect bits, and -1 cannot be mistaken for a status.
            if ((s & 0x40) != 0) return s;
        }
        return -1;
    }
    // Sends only the bytes in data, starting at column; the rest of the page keeps its contents.
    // The result is the final status, so a failed program comes back as 0xE1, not as -1.
    int Program(uint32_t block, uint32_t page, const std::vector<uint8_t>& data, uint32_t column = 0) {
        Cmd(0x80);
        Addr(column, block * 64 + page);
        for (uint8_t b : data) n.DataIn(b);
        Cmd(0x10);
        return WaitStatus();
    }
    int Erase(uint32_t block) {
        Cmd(0x60);
        // An erase takes the row cycles alone, without a column. Block 7 starts at row 448
        // (0x01C0), sent as 0xC0, 0x01.
        n.AddressCycle(static_cast<uint8_t>(block * 64));
        n.AddressCycle(static_cast<uint8_t>((block * 64) >> 8));
        Cmd(0xD0);
        return WaitStatus();
    }
    std::vector<uint8_t> Read(uint32_t block, uint32_t page, uint32_t column, size_t count) {
        Cmd(0x00);
        Addr(column, block * 64 + page);
        Cmd(0x30);
        // Catches a timeout only; a status with the fail bit set would still pass.
        EXPECT_GE(WaitStatus(), 0);
        Cmd(0x00);  // back to the data after the status poll
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i) out.push_back(n.DataOut());
        return out;
    }
};

// Values wrap after 0xFF: with start 7, index 249 is 0 again.
std::vector<uint8_t> Ramp(size_t n, uint8_t start = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + i);
    return v;
}

}  // namespace

TEST(SimNand, UntouchedDeviceReadsErasedAndCostsNoMemory) {
    SimNand nand;
    Driver d{nand};
    // Last row of the device, and the 12 bytes from column 2100 run up to offset 2111, the end of
    // the page.
    EXPECT_EQ(d.Read(1023, 63, 2100, 12), std::vector<uint8_t>(12, 0xFF));
    EXPECT_EQ(nand.PagesStored(), 0u);
    EXPECT_FALSE(nand.IsWritten(1023, 63));
    const auto page = nand.Page(5, 5);
    for (uint8_t b : page) ASSERT_EQ(b, 0xFF);
    EXPECT_TRUE(nand.Notes().empty()) << (nand.Notes().empty() ? "" : nand.Notes()[0]);
}

TEST(SimNand, ProgramOnlyClearsBitsAndEraseRestoresFF) {
    SimNand nand;
    Driver d{nand};
    EXPECT_EQ(d.Program(7, 3, {0xF0, 0x0F, 0xAA}), 0xE0);
    // No erase in between, so bits cleared the first time stay cleared: 0xF0 & 0x3C = 0x30, 0xAA &
    // 0x55 = 0x00. The fourth byte is never sent and stays 0xFF.
    EXPECT_EQ(d.Program(7, 3, {0x3C, 0xFF, 0x55}), 0xE0);
    // Old AND new, worked out by hand.
    EXPECT_EQ(d.Read(7, 3, 0, 4), (std::vector<uint8_t>{0x30, 0x0F, 0x00, 0xFF}));
    EXPECT_EQ(nand.ProgramCount(7, 3), 2u);
    EXPECT_EQ(nand.PagesStored(), 1u);

    EXPECT_EQ(d.Erase(7), 0xE0);
    EXPECT_FALSE(nand.IsWritten(7, 3));
    EXPECT_EQ(nand.Byte(7, 3, 0), 0xFF);
    EXPECT_EQ(nand.EraseCount(7), 1u);
    // Erasing releases the stored page rather than filling it with 0xFF.
    EXPECT_EQ(nand.PagesStored(), 0u);
    EXPECT_TRUE(nand.Notes().empty()) << (nand.Notes().empty() ? "" : nand.Notes()[0]);
}

TEST(SimNand, ColumnAddressPlacesDataAndReadsFromTheColumn) {
    SimNand nand;
    Driver d{nand};
    // Spare area of page 0 of block 2: column 2048.
    ASSERT_EQ(d.Program(2, 0, {0x11, 0x22, 0x33}, 2048), 0xE0);
    EXPECT_EQ(nand.Byte(2, 0, 2047), 0xFF);
    EXPECT_EQ(nand.Byte(2, 0, 2048), 0x11);
    EXPECT_EQ(nand.Byte(2, 0, 2050), 0x33);
    // Starts in the middle of the written bytes and runs one past them, so the last byte is still
    // erased.
    EXPECT_EQ(d.Read(2, 0, 2049, 3), (std::vector<uint8_t>{0x22, 0x33, 0xFF}));
    // The row address reaches the last block of the device.
    ASSERT_EQ(d.Program(1023, 63, {0x5A}), 0xE0);
    EXPECT_EQ(nand.Byte(1023, 63, 0), 0x5A);
}

TEST(SimNand, WholePageRoundTrip) {
    SimNand nand;
    Driver d{nand};
    const auto data = Ramp(SimNand::kPageBytes, 7);
    ASSERT_EQ(d.Program(100, 10, data), 0xE0);
    const auto p = nand.Page(100, 10);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), data.begin()));
    // Page looked into the array directly; this read takes the same data through the bus cycles.
    EXPECT_EQ(d.Read(100, 10, 0, SimNand::kPageBytes), data);
}

TEST(SimNand, ReadIdGivesTheRecordsIdentityBytes) {
    SimNand nand;
    Driver d{nand};
    d.Cmd(0x90);
    nand.AddressCycle(0x00);
    EXPECT_EQ(nand.DataOut(), 0xF8);
    EXPECT_EQ(nand.DataOut(), 0xF1);
}

TEST(SimNand, StatusShowsBusyThenReadyAndFailures) {
    SimNand nand;
    nand.SetBusyObservations(2, 3, 4, 1);
    Driver d{nand};
    // Stepped by hand because Program would poll through the busy answers that are checked here.
    d.Cmd(0x80);
    d.Addr(0, 0);
    nand.DataIn(0x00);
    d.Cmd(0x10);
    d.Cmd(0x70);
    EXPECT_EQ(nand.DataOut(), 0x80);  // busy: only "not protected"
    EXPECT_EQ(nand.DataOut(), 0x80);
    EXPECT_EQ(nand.DataOut(), 0x80);
    EXPECT_EQ(nand.DataOut(), 0xE0);

    nand.FailProgramOnBlock(9);
    // 0xE1 is the passing 0xE0 plus fail bit 0x01. The failed program leaves the page unwritten.
    EXPECT_EQ(Driver{nand}.Program(9, 0, {0x00}), 0xE1);
    EXPECT_FALSE(nand.IsWritten(9, 0));
    nand.FailEraseOnBlock(3);
    EXPECT_EQ(Driver{nand}.Erase(3), 0xE1);
    // A reset clears the fail bit.
    d.Cmd(0xFF);
    EXPECT_EQ(d.WaitStatus(), 0xE0);
}

TEST(SimNand, WriteProtectStopsProgramAndErase) {
    SimNand nand;
    Driver d{nand};
    // Placed straight in the array, so there is something for the blocked erase to leave intact.
    nand.SetByte(4, 0, 0, 0x12);
    nand.SetWriteProtect(true);
    EXPECT_EQ(d.Program(4, 1, {0x00}), 0x60);  // ready, protected, no fail
    EXPECT_EQ(d.Erase(4), 0x60);
    EXPECT_FALSE(nand.IsWritten(4, 1));
    EXPECT_EQ(nand.Byte(4, 0, 0), 0x12);
    nand.SetWriteProtect(false);
    EXPECT_EQ(d.Program(4, 1, {0x00}), 0xE0);
}

TEST(SimNand, FactoryBadMarkSitsInTheSpareAreaOfPagesZeroAndOne) {
    SimNand nand;
    nand.MarkFactoryBad(12);
    for (uint32_t page : {0u, 1u}) {
        EXPECT_EQ(nand.Byte(12, page, 2047), 0xFF);
        EXPECT_EQ(nand.Byte(12, page, 2048), 0x00);  // spare byte 0
        EXPECT_EQ(nand.Byte(12, page, 2053), 0x00);  // spare byte 5
    }
    // The mark touches neither the third page of the block nor the block before it.
    EXPECT_FALSE(nand.IsWritten(12, 2));
    EXPECT_FALSE(nand.IsWritten(11, 0));
}

TEST(SimNand, ReadFlipsChangeWhatIsReadNotWhatIsStored) {
    SimNand nand;
    Driver d{nand};
    nand.SetByte(1, 1, 10, 0x0F);
    nand.AddReadFlip(1, 1, 10, 0x81);
    nand.AddReadFlip(1, 1, 2048, 0x01);
    // Flips are XORed into the output: 0x0F ^ 0x81 = 0x8E. The next one acts on a byte never
    // written: 0xFF ^ 0x01 = 0xFE.
    EXPECT_EQ(d.Read(1, 1, 10, 1)[0], 0x8E);
    EXPECT_EQ(d.Read(1, 1, 2048, 1)[0], 0xFE);
    EXPECT_EQ(nand.Byte(1, 1, 10), 0x0F);
    nand.ClearReadFlips();
    EXPECT_EQ(d.Read(1, 1, 10, 1)[0], 0x0F);
}

TEST(SimNand, NeverReadyDeviceStaysBusy) {
    SimNand nand;
    nand.SetNeverReady(true);
    Driver d{nand};
    d.Cmd(0xFF);
    EXPECT_EQ(d.WaitStatus(10000), -1);
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(nand.ReadyObserved());
}

TEST(SimNand, AbsentSocketIgnoresCyclesAndReadsPullUps) {
    SimNand nand;
    nand.SetPresent(false);
    Driver d{nand};
    // The status is ignored: the pulled-up 0xFF has the ready bit set, so it says nothing about
    // success. The page count does.
    d.Program(0, 0, {0x00});
    EXPECT_EQ(nand.PagesStored(), 0u);
    d.Cmd(0x90);
    nand.AddressCycle(0);
    EXPECT_EQ(nand.DataOut(), 0xFF);
    EXPECT_TRUE(nand.ReadyObserved());
    EXPECT_EQ(nand.Time().TotalNs(), 0u);
}

TEST(SimNand, PowerOffResetsTheInterfaceButKeepsTheArray) {
    SimNand nand;
    Driver d{nand};
    ASSERT_EQ(d.Program(3, 3, {0x42}), 0xE0);
    // Set-up, address and data without the confirm, so power goes off with a program pending.
    d.Cmd(0x80);
    d.Addr(0, 3 * 64 + 4);
    nand.DataIn(0x00);
    nand.SetPower(false);
    nand.SetPower(true);
    d.Cmd(0x10);  // the program set-up did not survive
    EXPECT_FALSE(nand.IsWritten(3, 4));
    EXPECT_EQ(nand.Byte(3, 3, 0), 0x42);
    ASSERT_EQ(nand.Notes().size(), 1u);
    EXPECT_EQ(nand.Notes()[0], "program confirm without program setup");
}

TEST(SimNand, OtpEntryReachesTheOtpAreaUntilReset) {
    SimNand nand;
    Driver d{nand};
    // Four commands in this order, with no address cycles between them, switch to the OTP area.
    for (uint8_t c : {0x29, 0x17, 0x04, 0x19}) d.Cmd(c);
    EXPECT_TRUE(nand.InOtpMode());
    ASSERT_EQ(d.Program(0, 2, {0xC3, 0x3C}), 0xE0);
    EXPECT_EQ(nand.OtpPage(0, 2)[1], 0x3C);
    // Block 0, page 2 exists in both areas; the program above reached only the OTP one.
    EXPECT_FALSE(nand.IsWritten(0, 2));
    EXPECT_EQ(d.Read(0, 2, 0, 2), (std::vector<uint8_t>{0xC3, 0x3C}));
    EXPECT_EQ(d.Erase(0), 0xE1);  // the OTP area cannot be erased
    // One reset both clears the fail bit left by the erase and leaves OTP mode, so the same
    // address reads the main array again.
    d.Cmd(0xFF);
    EXPECT_EQ(d.WaitStatus(), 0xE0);
    EXPECT_FALSE(nand.InOtpMode());
    EXPECT_EQ(d.Read(0, 2, 0, 1)[0], 0xFF);
    EXPECT_TRUE(nand.Notes().empty()) << (nand.Notes().empty() ? "" : nand.Notes()[0]);
}

TEST(SimNand, TimeAccountAddsCyclesAndArrayTimes) {
    SimNand nand;
    nand.SetAccessTimeNs(100);
    Driver d{nand};
    ASSERT_EQ(d.Program(0, 0, Ramp(2112)), 0xE0);
    const auto& t = nand.Time();
    EXPECT_EQ(t.commandCycles, 3u);  // 0x80, 0x10, 0x70
    EXPECT_EQ(t.addressCycles, 4u);
    EXPECT_EQ(t.dataInCycles, 2112u);
    EXPECT_EQ(t.programs, 1u);
    // Data output cycles are taken from the counter, since they depend on how many status polls
    // the program needed.
    const uint64_t cycles = 3 + 4 + 2112 + t.dataOutCycles;
    EXPECT_EQ(t.TotalNs(), cycles * 100 + 250000u);
    d.Erase(0);
    // Busy time holds the array operations alone, one program and one erase, without the bus
    // cycles.
    EXPECT_EQ(nand.Time().BusyNs(), 250000u + 2000000u);
}

TEST(SimNand, ProtocolMisuseIsNoted) {
    SimNand nand;
    // Raw cycles instead of Driver, which would keep the proper order. Notes are collected in the
    // order of the misuse.
    nand.DataIn(0x00);
    nand.CommandCycle(0x30);
    nand.CommandCycle(0x42);
    nand.CommandCycle(0x80);
    // One address cycle where a program needs four. The confirm is noted but still starts the
    // program, so the 0x60 after it finds the device busy.
    nand.AddressCycle(0);
    nand.CommandCycle(0x10);
    nand.CommandCycle(0x60);  // still busy with the program
    EXPECT_EQ(nand.Notes(), (std::vector<std::string>{"data input outside a program", "read confirm without read setup",
                                                      "unknown command 0x42", "program with a short address",
                                                      "command 0x60 while busy"}));
}

TEST(SimNand, CycleLogRecordsEveryCycle) {
    SimNand nand;
    nand.SetCycleLog(true);
    nand.CommandCycle(0x90);
    nand.AddressCycle(0x00);
    // The returned byte is dropped; the log keeps it as 0xF8, the first ID byte.
    nand.DataOut();
    using K = SimNand::CycleKind;
    EXPECT_EQ(nand.CycleLog(), (std::vector<SimNand::Cycle>{{K::Command, 0x90}, {K::Address, 0x00}, {K::DataOut, 0xF8}}));
}
