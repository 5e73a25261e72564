// Simulated devices of other geometries, driven cycle by cycle: the address cycles a part
// of that size takes, small-page reads, 16-bit words and word columns, factory marks where
// such a part has them, spare bytes set before a job, sparse storage, and the programmer
// holding four devices of one geometry. Every expected cycle count, offset and byte is
// written out in the test rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/SimFpga.h"
#include "sim/SimGeometry.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"

namespace {

using sim::SimGeometry;

struct Row {
    const char* name;
    SimGeometry geometry;
    unsigned columnCycles;  // as the part is addressed
    unsigned rowCycles;
    uint32_t markFrom;      // page bytes of a factory mark in pages 0 and 1
    uint32_t markTo;        // (exclusive)
};

// Column and row cycles and mark bytes, by hand: small pages take one column byte, large
// pages two; up to 65536 pages two row bytes, above three.
const Row kRows[] = {
    {"Fmnd1g08u3b", SimGeometry::Fmnd1g08u3b(), 2, 2, 2048, 2112},      // whole spare area
    {"Small512x8", SimGeometry::Small512x8(), 1, 3, 517, 518},          // 131072 pages, byte 5
    {"Small512x16", SimGeometry::Small512x16(), 1, 3, 512, 514},        // spare word 0
    {"Large2048x16", SimGeometry::Large2048x16(), 2, 2, 2048, 2050},    // 65536 pages, word 0
    {"Large1024x16", SimGeometry::Large1024x16(), 2, 2, 1024, 1026},    // 528 words: two column bytes
    {"Large4096x128", SimGeometry::Large4096x128(), 2, 3, 4096, 4097},  // 524288 pages
    {"Large8192x256", SimGeometry::Large8192x256(), 2, 3, 8192, 8193},  // 524288 pages
    {"Large2048x16384", SimGeometry::Large2048x16384(), 2, 3, 2048, 2049},
};

// Cycles of one device, with the address bytes a part of this row's size takes.
struct Bus {
    SimNand& n;
    const Row& row;
    void Cmd(uint8_t c) { n.CommandCycle(c); }
    void Addr(uint32_t column, uint32_t page) {
        for (unsigned k = 0; k < row.columnCycles; ++k) n.AddressCycle(static_cast<uint8_t>(column >> (8 * k)));
        for (unsigned k = 0; k < row.rowCycles; ++k) n.AddressCycle(static_cast<uint8_t>(page >> (8 * k)));
    }
    bool WaitReady() {
        Cmd(0x70);
        for (int i = 0; i < 100; ++i)
            if ((n.DataOut() & 0x40) != 0) return true;
        return false;
    }
    // Read set-up as the part takes it: 0x00 (or 0x50) and the address, 0x30 on large pages.
    void ReadSetUp(uint8_t cmd, uint32_t column, uint32_t page) {
        Cmd(cmd);
        Addr(column, page);
        if (row.columnCycles == 2) Cmd(0x30);
        EXPECT_TRUE(WaitReady());
        Cmd(cmd);  // back to the data after the status poll
    }
    std::vector<uint16_t> Read(uint32_t column, uint32_t page, size_t units, uint8_t cmd = 0x00) {
        ReadSetUp(cmd, column, page);
        std::vector<uint16_t> out;
        for (size_t i = 0; i < units; ++i) out.push_back(n.DataOut());
        return out;
    }
    void Program(uint32_t column, uint32_t page, const std::vector<uint16_t>& units) {
        Cmd(0x80);
        Addr(column, page);
        for (uint16_t u : units) n.DataIn(u);
        Cmd(0x10);
        EXPECT_TRUE(WaitReady());
    }
};

class Geometries : public ::testing::TestWithParam<Row> {};

std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// The last page of the last block: every row byte the part decodes is used.
TEST_P(Geometries, LastPageTakesThePartsAddressCyclesAndReadsBack) {
    const Row& r = GetParam();
    SimNand n(r.geometry);
    Bus bus{n, r};
    const SimGeometry& g = r.geometry;
    const uint32_t block = g.blocks - 1, page = g.pagesPerBlock - 1;
    const uint32_t rowAddr = block * g.pagesPerBlock + page;
    const bool wide = g.busWidth == 16;
    const uint32_t units = g.PageBytes() / (wide ? 2 : 1);

    std::vector<uint16_t> data(units);
    for (uint32_t k = 0; k < units; ++k) data[k] = static_cast<uint16_t>(wide ? 0x1234 + 7 * k : (k * 13 + 5) & 0xFF);
    bus.Program(0, rowAddr, data);

    // Stored as bytes: a word high byte first.
    const std::vector<uint8_t> stored = n.PageContent(block, page);
    ASSERT_EQ(stored.size(), g.PageBytes());
    for (uint32_t k = 0; k < units; ++k) {
        if (wide) {
            ASSERT_EQ(stored[2 * k], data[k] >> 8) << k;
            ASSERT_EQ(stored[2 * k + 1], data[k] & 0xFF) << k;
        } else {
            ASSERT_EQ(stored[k], data[k]) << k;
        }
    }
    EXPECT_EQ(n.PagesStored(), 1u);
    EXPECT_EQ(bus.Read(0, rowAddr, units), data);
    EXPECT_TRUE(n.Notes().empty()) << n.Notes().front();

    // Erase by the row cycles alone.
    bus.Cmd(0x60);
    for (unsigned k = 0; k < r.rowCycles; ++k) n.AddressCycle(static_cast<uint8_t>(rowAddr >> (8 * k)));
    bus.Cmd(0xD0);
    EXPECT_TRUE(bus.WaitReady());
    EXPECT_FALSE(n.IsWritten(block, page));
    EXPECT_EQ(n.EraseCount(block), 1u);
    EXPECT_TRUE(n.Notes().empty()) << n.Notes().front();
}

TEST_P(Geometries, AnAddressWithACycleTooFewIsNoted) {
    const Row& r = GetParam();
    SimNand n(r.geometry);
    n.CommandCycle(0x80);
    for (unsigned k = 0; k + 1 < r.columnCycles + r.rowCycles; ++k) n.AddressCycle(0);
    n.DataIn(0);
    n.CommandCycle(0x10);
    ASSERT_FALSE(n.Notes().empty());
    EXPECT_EQ(n.Notes().front(), "program with a short address");
}

TEST_P(Geometries, FactoryMarkSitsWhereThePartHasIt) {
    const Row& r = GetParam();
    SimNand n(r.geometry);
    const uint32_t block = r.geometry.blocks - 1;
    n.MarkFactoryBad(block);
    for (uint32_t page = 0; page < 3; ++page) {
        const std::vector<uint8_t> p = n.PageContent(block, page);
        for (uint32_t i = 0; i < p.size(); ++i) {
            const bool mark = page < 2 && i >= r.markFrom && i < r.markTo;
            ASSERT_EQ(p[i], mark ? 0x00 : 0xFF) << "page " << page << " byte " << i;
        }
    }
}

TEST_P(Geometries, IdBytesAreTheGeometrys) {
    const Row& r = GetParam();
    SimNand n(r.geometry);
    n.CommandCycle(0x90);
    n.AddressCycle(0x00);
    for (uint8_t b : r.geometry.id) EXPECT_EQ(n.DataOut(), b);
}

INSTANTIATE_TEST_SUITE_P(Presets, Geometries, ::testing::ValuesIn(kRows), RowName);

// A 16-bit device counts its columns in words: column 3 is page bytes 6 and 7.
TEST(SimNand16, ColumnsCountWords) {
    const Row r{"x16", SimGeometry::Large2048x16(), 2, 2, 0, 0};
    SimNand n(r.geometry);
    Bus bus{n, r};
    bus.Program(3, 5, {0xA1B2, 0xC3D4});
    const std::vector<uint8_t> p = n.PageContent(0, 5);
    EXPECT_EQ(p[5], 0xFF);
    EXPECT_EQ(p[6], 0xA1);
    EXPECT_EQ(p[7], 0xB2);
    EXPECT_EQ(p[8], 0xC3);
    EXPECT_EQ(p[9], 0xD4);
    EXPECT_EQ(p[10], 0xFF);
    // The spare area starts at word 1024.
    n.SetSpare(0, 5, 0, std::vector<uint8_t>{0x12, 0x34});
    EXPECT_EQ(bus.Read(1024, 5, 1), std::vector<uint16_t>{0x1234});
    EXPECT_EQ(bus.Read(4, 5, 1), std::vector<uint16_t>{0xC3D4});
    EXPECT_TRUE(n.Notes().empty());
}

// 512 + 16 words: the spare area starts at word 512, the ninth and tenth column bits in
// the second column byte.
TEST(SimNand16, SpareOf528WordPagesStartsAtWord512) {
    const Row r{"x16", SimGeometry::Large1024x16(), 2, 2, 0, 0};
    SimNand n(r.geometry);
    Bus bus{n, r};
    bus.Program(512 + 15, 9, {0x5AA5});
    const std::vector<uint8_t> p = n.PageContent(0, 9);
    ASSERT_EQ(p.size(), 1056u);
    EXPECT_EQ(p[1054], 0x5A);
    EXPECT_EQ(p[1055], 0xA5);
    EXPECT_EQ(std::count(p.begin(), p.end(), uint8_t{0xFF}), 1054);
    n.SetSpare(0, 9, 0, std::vector<uint8_t>{0x12, 0x34});
    EXPECT_EQ(bus.Read(512, 9, 1), std::vector<uint16_t>{0x1234});
    EXPECT_EQ(bus.Read(0, 9, 1), std::vector<uint16_t>{0xFFFF});
    EXPECT_TRUE(n.Notes().empty());
}

// Small pages: 0x50 points the column at the spare area, no confirm command; 0x00 points it
// back at the main area.
TEST(SimNandSmallPage, SpareReadStartsAtTheSpareColumn) {
    const Row r{"x8", SimGeometry::Small512x8(), 1, 3, 0, 0};
    SimNand n(r.geometry);
    Bus bus{n, r};
    const uint32_t page = 70000;  // block 2187, page 16: the third row byte is 1
    std::vector<uint8_t> bytes(528);
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    n.SetPage(page / 32, page % 32, bytes);
    EXPECT_EQ(bus.Read(5, page, 3, 0x50), (std::vector<uint16_t>{(517 ^ 0x5A) & 0xFF, (518 ^ 0x5A) & 0xFF,
                                                                 (519 ^ 0x5A) & 0xFF}));
    EXPECT_EQ(bus.Read(2, page, 2, 0x00), (std::vector<uint16_t>{2 ^ 0x5A, 3 ^ 0x5A}));
    EXPECT_TRUE(n.Notes().empty()) << n.Notes().front();
}

TEST(SimNandSmallPage, SixteenBitSpareColumnCountsWords) {
    const Row r{"x16", SimGeometry::Small512x16(), 1, 3, 0, 0};
    SimNand n(r.geometry);
    Bus bus{n, r};
    n.SetSpare(7, 3, 0, std::vector<uint8_t>{0x00, 0x00, 0xAB, 0xCD});
    EXPECT_EQ(bus.Read(1, 7 * 32 + 3, 1, 0x50), std::vector<uint16_t>{0xABCD});
    EXPECT_EQ(bus.Read(0, 7 * 32 + 3, 1, 0x50), std::vector<uint16_t>{0x0000});
    // 0x50 on a large-page part is no command of it.
    SimNand large(SimGeometry::Large4096x128());
    large.CommandCycle(0x50);
    ASSERT_EQ(large.Notes().size(), 1u);
    EXPECT_EQ(large.Notes()[0], "unknown command 0x50");
}

TEST(SimNandSpare, SetSpareKeepsTheRestOfThePage) {
    SimNand n(SimGeometry::Large4096x128());
    std::vector<uint8_t> page(4320);
    for (uint32_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i);
    n.SetPage(9, 127, page);
    n.SetSpare(9, 127, 200, std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44});
    const std::vector<uint8_t> got = n.PageContent(9, 127);
    for (uint32_t i = 0; i < got.size(); ++i) {
        const bool set = i >= 4296 && i < 4300;
        ASSERT_EQ(got[i], set ? 0x11 * (i - 4295) : static_cast<uint8_t>(i)) << i;
    }
    EXPECT_THROW(n.SetSpare(9, 127, 221, std::vector<uint8_t>{1, 2, 3, 4}), std::out_of_range);
}

// 16384 blocks of 8640-byte pages cost only the pages written.
TEST(SimNandSparse, LargestDeviceCostsOnlyWrittenPages) {
    SimGeometry g = SimGeometry::Large8192x256();
    g.blocks = 16384;
    const auto start = std::chrono::steady_clock::now();
    SimNand n(g);
    n.MarkFactoryBad(16383);
    n.SetPage(8000, 255, std::vector<uint8_t>(8640, 0x42));
    EXPECT_EQ(n.PagesStored(), 3u);  // two mark pages and one page
    EXPECT_EQ(n.Byte(8000, 255, 8639), 0x42);
    EXPECT_EQ(n.Byte(0, 0, 0), 0xFF);
    EXPECT_FALSE(n.IsWritten(12345, 17));
    n.ClearArray();
    EXPECT_EQ(n.PagesStored(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(SimNandGeometry, RefusesSizesNoPartHas) {
    SimGeometry g;
    g.mainBytes = 1024;
    EXPECT_THROW(SimNand{g}, std::invalid_argument);
    g = SimGeometry::Large1024x16();
    g.spareBytes = 64;  // 1024 main bytes come with 32 spare bytes only
    EXPECT_THROW(SimNand{g}, std::invalid_argument);
    g = SimGeometry{};
    g.spareBytes = 32;
    EXPECT_THROW(SimNand{g}, std::invalid_argument);
    g = SimGeometry{};
    g.blocks = 16385;
    EXPECT_THROW(SimNand{g}, std::invalid_argument);
    g = SimGeometry{};
    g.busWidth = 32;
    EXPECT_THROW(SimNand{g}, std::invalid_argument);
    g = SimGeometry{};
    g.id.clear();
    EXPECT_THROW(SimNand{g}, std::invalid_argument);
    // The default-size page view is for the default page size only.
    SimNand small(SimGeometry::Small512x16());
    EXPECT_THROW(small.Page(0, 0), std::logic_error);
    EXPECT_EQ(small.PageContent(0, 0), std::vector<uint8_t>(528, 0xFF));
}

TEST(SimNandGeometry, DefaultIsTheFmnd1g08u3b) {
    const SimNand n;
    EXPECT_EQ(n.Blocks(), SimNand::kBlocks);
    EXPECT_EQ(n.PagesPerBlock(), SimNand::kPagesPerBlock);
    EXPECT_EQ(n.MainBytes(), SimNand::kMainBytes);
    EXPECT_EQ(n.SpareBytes(), SimNand::kSpareBytes);
    EXPECT_EQ(n.PageBytes(), SimNand::kPageBytes);
    EXPECT_EQ(n.BusWidth(), 8);
    EXPECT_EQ(n.Geometry(), SimGeometry::Fmnd1g08u3b());
    EXPECT_EQ(n.Geometry().Name(), "m2048s64p64b1024x8w");
    EXPECT_EQ(SimGeometry::Small512x16().Name(), "m512s16p32b4096x16");
}

// The programmer builds four devices of its geometry, or of the one InstallFpga names.
TEST(SimProgrammerGeometry, FourDevicesOfOneGeometry) {
    SimProgrammer prog(SimGeometry::Small512x16());
    SimFpga& fpga = prog.InstallFpga(0xF116, 5);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(fpga.Nand(s).Geometry(), SimGeometry::Small512x16()) << s;
    SimFpga& other = prog.InstallFpga(0xF117, 0, SimGeometry::Large8192x256());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(other.Nand(s).PageBytes(), 8640u) << s;
    EXPECT_EQ(other.Geometry(), SimGeometry::Large8192x256());
}

}  // namespace
