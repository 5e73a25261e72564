// The device records built for a simulated geometry: what the engine reads from them,
// written out by hand for each preset, and the device factory building the engine from
// them while they are installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/StdNand.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "sim/SimDeviceFile.h"
#include "sim/SimGeometry.h"
#include "sim/SimProgrammer.h"

namespace {

using sim::SimGeometry;

// Checks the device records that SimDeviceFile derives from a SimGeometry against values worked
// out by hand. One table of presets feeds two tests: the first reads the records directly, the
// second installs them through ScopedDeviceFile and lets AlgoCreate build a StdNand from them.
// Page sizes and sector addresses count bus words, so a 16-bit part shows half the figures of an
// 8-bit part with the same page, while total_bytes counts bytes. A last test adds OTP sectors
// behind the array.
struct RecordRow {
    const char* name;
    SimGeometry geometry;
    uint16_t idWord1, idWord2;
    uint32_t pageWords, spareWords;
    uint32_t aleStyle;    // 0/1 small pages with 2/3 row cycles, 2/3 large pages
    uint32_t devFlags;    // bit 0: read confirm
    uint32_t bbmarkPos;   // 0x8000 | spare word of the mark
    uint32_t maxBad;      // 20 per 1024 blocks
    uint32_t sectorWords; // a block in bus words
    bool groups;          // the device's words pass 32-bit addresses
};

void PrintTo(const RecordRow& r, std::ostream* os) { *os << r.name; }

// For Large2048x16, 2048 + 64 bytes are 1024 + 32 words: 1056 a page, 64 * 1056 a block.
const RecordRow kRecords[] = {
    {"Fmnd1g08u3b", SimGeometry::Fmnd1g08u3b(), 0xF8, 0xF1, 2048, 64, 2, 1, 0x8000, 20, 64 * 2112, false},
    {"Small512x8", SimGeometry::Small512x8(), 0xF8, 0x76, 512, 16, 1, 0, 0x8005, 80, 32 * 528, false},
    {"Small512x16", SimGeometry::Small512x16(), 0xF8, 0x56, 256, 8, 1, 0, 0x8000, 80, 32 * 264, false},
    {"Large2048x16", SimGeometry::Large2048x16(), 0xF8, 0xC1, 1024, 32, 2, 1, 0x8000, 20, 64 * 1056, false},
    {"Large1024x16", SimGeometry::Large1024x16(), 0xF8, 0xB6, 512, 16, 2, 1, 0x8000, 20, 64 * 528, false},
    {"Large4096x128", SimGeometry::Large4096x128(), 0xF8, 0xD5, 4096, 224, 3, 1, 0x8000, 80, 128 * 4320, false},
    {"Large8192x256", SimGeometry::Large8192x256(), 0xF8, 0xD7, 8192, 448, 3, 1, 0x8000, 40, 256 * 8640, true},
    {"Large2048x16384", SimGeometry::Large2048x16384(), 0xF8, 0xD5, 2048, 64, 3, 1, 0x8000, 320, 64 * 2112, false},
};

class Records : public ::testing::TestWithParam<RecordRow> {};

TEST_P(Records, FollowFromTheGeometry) {
    const RecordRow& r = GetParam();
    const SimGeometry& g = r.geometry;
    sim::SimDeviceFile f(g);
    EXPECT_EQ(f.parms.id_word1, r.idWord1);
    EXPECT_EQ(f.parms.id_word2, r.idWord2);
    EXPECT_EQ(f.parms.data_width, g.busWidth);
    EXPECT_EQ(f.parms.sector_count, g.blocks);
    EXPECT_EQ(f.parms.dev_flags, r.devFlags);
    EXPECT_EQ(f.parms.bbmark_pos, r.bbmarkPos);
    EXPECT_EQ(f.params.num_blocks, g.blocks);
    EXPECT_EQ(f.params.img_blocks, g.blocks);
    EXPECT_EQ(f.params.pages_per_block, g.pagesPerBlock);
    EXPECT_EQ(f.params.page_size, r.pageWords);
    EXPECT_EQ(f.params.spare_size, r.spareWords);
    EXPECT_EQ(f.params.ale_style, r.aleStyle);
    EXPECT_EQ(f.params.max_bad_blocks, r.maxBad);
    EXPECT_EQ(f.die.first_block, 0u);
    EXPECT_EQ(f.die.last_block, g.blocks - 1);
    EXPECT_EQ(f.die.id_word, r.idWord2);
    // Has to stop on a mismatch, because the branches below index different vectors, groups or
    // sectors.
    ASSERT_EQ(f.UsesSectorGroups(), r.groups);
    if (r.groups) {
        ASSERT_EQ(f.groups.size(), 2u);
        EXPECT_EQ(f.groups[0].sector_size, r.sectorWords);
        EXPECT_EQ(f.groups[0].group_count, g.blocks);
        EXPECT_EQ(f.groups[1].group_count, 0u);
        // 2048 blocks of 256 * 8640 bytes make 4,529,848,320, more than 32 bits hold, so the
        // record carries 0xFFFFFFFF instead.
        EXPECT_EQ(f.parms.total_bytes, 0xFFFFFFFFu);
    } else {
        ASSERT_EQ(f.sectors.size(), g.blocks);
        EXPECT_EQ(f.sectors[1].start_addr, r.sectorWords);
        // end_addr is inclusive, hence the - 1; the 64-bit product keeps the expected value from
        // wrapping.
        EXPECT_EQ(f.sectors.back().end_addr, uint64_t{g.blocks} * r.sectorWords - 1);
        // Small512x16 has 4096 * 32 * 264 = 34,603,008 words, which is 69,206,016 bytes.
        EXPECT_EQ(f.parms.total_bytes, uint64_t{g.blocks} * r.sectorWords * g.WordBytes());
    }
}

// While installed, the device factory builds the engine of that geometry.
TEST_P(Records, FactoryBuildsTheEngineFromThem) {
    const RecordRow& r = GetParam();
    SimProgrammer prog(r.geometry);
    prog.InstallFpga(0x0008, 0);
    {
        // The inner braces matter: leaving them destroys file, which puts the default factory back
        // before the check that follows.
        sim::ScopedDeviceFile file(r.geometry);
        KLAlgorithm* alg = AlgoCreate();
        ASSERT_NE(alg, nullptr);
        auto* e = dynamic_cast<StdNand*>(alg);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_NumBlocks, r.geometry.blocks);
        EXPECT_EQ(e->m_PageSize, r.pageWords);
        EXPECT_EQ(e->m_PageBytes, r.geometry.PageBytes());
        EXPECT_EQ(e->m_DataWidth, r.geometry.busWidth);
        EXPECT_EQ(static_cast<FlashAlg*>(alg)->GetNumSectors(), r.geometry.blocks);
        // Ends the engine while its records are still installed; e points to the same object and
        // must not be used afterwards.
        KLAlgorithm::AlgorithmDestruct(alg);
        // A second device file is refused while one is installed, and the refused one leaves
        // nothing to undo: a constructor that throws gets no destructor call.
        EXPECT_THROW(sim::ScopedDeviceFile{SimGeometry::Small512x8()}, std::logic_error);
    }
    // The device file's own factory is back.
    EXPECT_EQ(AlgoFactoryGet(), &AlgoFactoryDefault);
    EXPECT_TRUE(prog.Host().Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Presets, Records, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordRow>& i) { return std::string(i.param.name); });

TEST(SimDeviceFileOtp, SectorsFollowTheArraysInWords) {
    sim::SimDeviceFile f(SimGeometry::Small512x16());
    // The array takes sectors 0 to 4095, so the first OTP sector is number 4096.
    EXPECT_EQ(f.AddOtpSector(0, 1, 0, 264), 4096u);
    EXPECT_EQ(f.AddOtpSector(0, 2, 8, 16), 4097u);
    EXPECT_EQ(f.parms.sector_count, 4098u);
    EXPECT_EQ(f.sectors[4096].start_addr, 4096u * 32 * 264);
    EXPECT_EQ(f.sectors[4096].end_addr, 4096u * 32 * 264 + 263);
    EXPECT_EQ(f.sectors[4097].start_addr, 4096u * 32 * 264 + 264);
    // Follows the 264 words of the first OTP sector and takes 16: 264 + 16 - 1 = 279. Its column,
    // 8, does not enter the address.
    EXPECT_EQ(f.sectors[4097].end_addr, 4096u * 32 * 264 + 279);
    ASSERT_EQ(f.otp.num_entries, 2u);
    EXPECT_EQ(f.otp.entries[1].column, 8u);
    EXPECT_EQ(f.otp.options, 0x02);  // small pages read without a confirm
}

}  // namespace
