// The paired-plane partition table skip end to end on four simulated devices of 4096
// blocks of 128 pages of 4096 + 128 bytes, each with its own factory bad blocks: power-up,
// erase, blank check, program, verify, read and power-down through the engine on the word,
// batch and streaming paths. Every page of every device is compared with the layout
// derived in the test from the image and the bad blocks (pairs skipped whole, the leading
// area never written, the table pages patched per socket). On this programmer's own
// device the scheme refuses the geometry and fails every socket at power-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/StdNand.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg64.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimDeviceFile.h"
#include "sim/SimFpga.h"
#include "sim/SimFpgaStream.h"
#include "sim/SimGeometry.h"
#include "sim/SimProgrammer.h"
#include "support/HostRecords.h"
#include "support/JobRunner.h"
#include "support/PartitionTableReference.h"

using namespace ptref;
using sim::SimGeometry;

namespace {

constexpr uint16_t kWordFpga = 0x0008;
constexpr uint16_t kBatchFpga = 0xF116;
constexpr uint16_t kStreamFpga = 0xF117;
constexpr uint32_t kImageBlocks = 12;  // the leading pair, the eight table blocks, two more
constexpr uint32_t kSelected = 32;     // blocks the job covers
constexpr uint32_t kMarkByte = kMain;  // spare byte 0

// T = 2 keeps the job short; the table then describes data blocks from D = 0.
const Layout kLayout{2, 3776, 0, 208};

struct PathRow {
    const char* name;
    uint16_t fpga;
};
void PrintTo(const PathRow& r, std::ostream* os) { *os << r.name; }
std::string PathRowName(const ::testing::TestParamInfo<PathRow>& i) { return i.param.name; }

// Factory bad blocks by module socket index: a bad table-block pair; a bad leading pair
// and a bad pair inside the table blocks; none; a bad pair after them and two far ones.
const std::set<uint32_t> kBad[4] = {{3}, {1, 8}, {}, {10, 11, 100, 4095}};

SimGeometry Geometry4096x128() {
    SimGeometry g = SimGeometry::Large4096x128();
    g.spareBytes = kSpare;
    return g;
}

std::vector<uint8_t> MakeImage(const SimGeometry& g) {
    std::vector<uint8_t> img(size_t{kImageBlocks} * g.BlockBytes());
    uint32_t x = 0x2545F491u;
    for (uint8_t& b : img) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 5);
    }
    // The mark byte of pages 0 and 1 erased, so the read-back scan sees no mark.
    for (uint32_t blk = 0; blk < kImageBlocks; ++blk)
        for (uint32_t p = 0; p < 2; ++p) img[(size_t{blk} * g.pagesPerBlock + p) * g.PageBytes() + kMarkByte] = 0xFF;
    return img;
}

class PartitionTableJob : public ::testing::TestWithParam<PathRow> {
protected:
    void SetUp() override {
        g = Geometry4096x128();
        ASSERT_EQ(g.Check(), "");
        file = std::make_unique<sim::ScopedDeviceFile>(g);
        prog = std::make_unique<SimProgrammer>(g);
        const uint16_t id = GetParam().fpga;
        fpga = &prog->InstallFpga(id, id == kBatchFpga ? 5 : 0);
        Host().SetStreamEnabled(id == kStreamFpga);
        Host().SetSetting("Bad block handling type", 0xB7);
        Host().SetSetting("SPWT:Table Partition Start Block", kLayout.T);
        Host().SetSetting("SPWT:Table Partition Block Number", kLayout.L);
        Host().SetSetting("SPWT:Data Partition Start Block", kLayout.D);
        Host().SetSetting("SPWT:Free Block Numer", kLayout.F);
        for (int kind : {0, 1}) {
            Host().SelectAll(kind, false);
            for (uint32_t b = 0; b < kSelected; ++b) Host().SetUserSelection(kind, b, true);
        }
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : kBad[s]) fpga->Nand(s).MarkFactoryBad(b);
        image = MakeImage(g);
        Host().SetImage(image);
    }
    void TearDown() override {
        if (alg != nullptr) KLAlgorithm::AlgorithmDestruct(alg);
        alg = nullptr;
        EXPECT_TRUE(Host().LiveBuffers().empty());
        EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
        for (const auto& e : testsupport::ErrorTexts(Host())) ADD_FAILURE() << "error report " << e;
        for (const auto& f : Host().FailReports()) ADD_FAILURE() << "fail report op " << f.op << " mask " << int(f.mask);
        for (const auto& v : Host().Violations()) ADD_FAILURE() << "host " << v;
        for (const auto& v : prog->BusSim().Violations()) ADD_FAILURE() << "bus " << v;
        for (const auto& n : fpga->Notes()) ADD_FAILURE() << "fpga " << n;
        for (int s = 0; s < 4; ++s)
            for (const auto& n : fpga->Nand(s).Notes())
                if (GetParam().fpga == kWordFpga || n != "data output without a page read")
                    ADD_FAILURE() << "socket " << s << ": " << n;
        prog.reset();
        file.reset();
    }

    SimHost& Host() { return prog->Host(); }
    FlashAlg* Flash() { return static_cast<FlashAlg*>(alg); }
    ImagePageInfo Window(uint8_t* data, bool stream) const {
        ImagePageInfo w{};
        if (stream) w.image_mode = ImagePageInfo::IMAGE_MODE_STREAM;
        w.beg_data_p = data;
        w.end_data_p = data + uint64_t{kImageBlocks} * g.BlockBytes() - 1;
        w.num_sectors = kImageBlocks;
        return w;
    }
    const uint8_t* ImagePage(uint32_t blk, uint32_t page) const {
        return image.data() + (size_t{blk} * kPpb + page) * kPage;
    }
    // What logical block L's page holds on socket s: the table pages patched.
    std::vector<uint8_t> LogicalPage(const Reference& r, uint32_t L, uint32_t page) const {
        return ExpectedPage(r, ImagePage(L, page), L, page);
    }

    // The logical block programmed on physical block b (logical 0 .. T - 1 never are), or -1.
    static int64_t LogicalAt(const Reference& r, uint32_t b) {
        for (uint32_t L = kLayout.T; L < kImageBlocks; ++L)
            if (r.map[L] == b) return L;
        return -1;
    }
    // What physical page (b, p) of socket s holds after the job.
    std::vector<uint8_t> PhysicalPage(const Reference& r, int s, uint32_t b, uint32_t p) const {
        std::vector<uint8_t> want(kPage, 0xFF);
        if (kBad[s].count(b) != 0) {
            if (p < 2) want[kMarkByte] = 0x00;
            return want;
        }
        const int64_t L = LogicalAt(r, b);
        return L < 0 ? want : LogicalPage(r, static_cast<uint32_t>(L), p);
    }

    SimGeometry g;
    std::unique_ptr<sim::ScopedDeviceFile> file;
    std::unique_ptr<SimProgrammer> prog;
    SimFpga* fpga = nullptr;
    KLAlgorithm* alg = nullptr;
    std::vector<uint8_t> image;
};

TEST_P(PartitionTableJob, EveryPageOfEveryDeviceHoldsTheLayout) {
    const bool stream = GetParam().fpga == kStreamFpga;
    alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    alg->ProgApiPtrSet(&Host());
    alg->Initialize();
    alg->PowerUp();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Flash()->Erase(), 0);
    EXPECT_EQ(Flash()->BlankCheck(), 0);
    Host().SetCurrentOp(3);
    ImagePageInfo w = Window(image.data(), stream);
    EXPECT_EQ(ImagePagingView(alg)->Program(w), 0);
    Host().SetCurrentOp(10);
    w = Window(image.data(), stream);
    EXPECT_EQ(ImagePagingView(alg)->Verify(w), 0);

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const Reference ref(kLayout, kBad[s], kImageBlocks);
        ASSERT_TRUE(ref.fits);
        size_t stored = 0;
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (b >= kSelected && kBad[s].count(b) == 0 && LogicalAt(ref, b) < 0) continue;
            for (uint32_t p = 0; p < kPpb; ++p) {
                const std::vector<uint8_t> want = PhysicalPage(ref, s, b, p);
                if (want != std::vector<uint8_t>(kPage, 0xFF)) ++stored;
                const std::vector<uint8_t> got = fpga->Nand(s).PageContent(b, p);
                if (got != want) {
                    size_t off = 0;
                    while (got[off] == want[off]) ++off;
                    FAIL() << "block " << b << " page " << p << " differs at byte " << off;
                }
            }
        }
        // Nothing written anywhere else on the device.
        EXPECT_EQ(fpga->Nand(s).PagesStored(), stored);
    }

    // A read of the image from the socket with a bad leading pair: the table pages come
    // back as that socket's, and the leading area (mapped, never written) reads whatever
    // its pairs' blocks hold: there the first table pair.
    std::vector<uint8_t> out(image.size(), 0x5A);
    ImagePageInfo r = Window(out.data(), false);
    fpga->SetReg(6, (fpga->Reg(6) & ~0x300u) | (1u << 8));
    fpga->SetReg(5, fpga->Reg(5) | 0x200u);
    EXPECT_EQ(ImagePagingView(alg)->Read(r), 0);
    fpga->SetReg(5, fpga->Reg(5) & ~0x200u);
    const Reference ref1(kLayout, kBad[1], kImageBlocks);
    for (uint32_t L = 0; L < kImageBlocks; ++L)
        for (uint32_t p = 0; p < kPpb; ++p) {
            const uint8_t* got = out.data() + (size_t{L} * kPpb + p) * kPage;
            const std::vector<uint8_t> want = PhysicalPage(ref1, 1, ref1.map[L], p);
            ASSERT_EQ(std::vector<uint8_t>(got, got + kPage), want) << "read block " << L << " page " << p;
        }
    alg->PowerDown();
}

const PathRow kPaths[] = {{"Word", kWordFpga}, {"Batch", kBatchFpga}, {"Streaming", kStreamFpga}};
INSTANTIATE_TEST_SUITE_P(Paths, PartitionTableJob, ::testing::ValuesIn(kPaths), PathRowName);

// On the FMND1G08U3B: the geometry error at set-up, every socket failed at power-up, and
// nothing but the factory marks on the devices.
TEST(PartitionTableJobDefaultDevice, RefusesTheGeometryAndFailsEverySocket) {
    jobrun::JobSpec spec;
    spec.name = "partition table on 2048 + 64";
    spec.scheme = 0xB7;
    spec.image = jobrun::PatternImage(jobrun::Geometry{}, 6, 2);
    spec.BadOf(1) = {3};
    spec.BadOf(3) = {700};
    spec.stopOnError = false;
    spec.selectBlocks = 16;
    spec.ops = {jobrun::Op::PowerUp, jobrun::Op::Program, jobrun::Op::PowerDown};
    const jobrun::JobResult r = jobrun::RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(),
              std::vector<std::string>{"553: Skip in Partitions with Table needs 4096+128-byte pages and 128 pages per block"});
    std::set<int> masks;
    for (const auto& f : r.fails)
        if (f.op == AlgorithmTypes::DEV_OP_READ && f.address == 0 && f.data == 1) masks.insert(f.mask);
    EXPECT_EQ(masks, (std::set<int>{1, 2, 4, 8}));
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(r.Failed(s)) << "host socket " << s;
        EXPECT_EQ(r.Socket(s).pages.size(), spec.BadOf(s).size() * 2) << "host socket " << s;
    }
}

}  // namespace
