// The engine on simulated devices of other geometries, through its own code and the
// records of that geometry given to the device factory: power-up (ID check and
// bad-block scan), erase, blank check, program, verify, read and power-down with the None
// and Skip schemes on the word and batch paths. Every page of every socket is read back
// and compared with the layout derived in the test from the image and the factory bad
// blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
#include "tests/support/HostRecords.h"

namespace {

using sim::SimGeometry;

constexpr uint16_t kWordFpga = 0x0008;   // word level only
constexpr uint16_t kBatchFpga = 0xF116;  // state machine, page RAM
constexpr uint16_t kStreamFpga = 0xF117; // and the loader from the host's image stream
constexpr uint16_t kOldBatchFpga = 0xF110;  // revision 3: page buffers of 4096 bytes
constexpr uint32_t kImageBlocks = 3;
constexpr uint32_t kNone = 0x0;
constexpr uint32_t kSkip = 0x1;

struct JobRow {
    const char* name;
    SimGeometry geometry;
    uint16_t fpga;
    uint32_t scheme;
    // The mark bytes of a factory bad block in pages 0 and 1 (page byte offsets), by hand.
    uint32_t markFrom;
    uint32_t markTo;
};

std::string JobName(const ::testing::TestParamInfo<JobRow>& info) { return info.param.name; }
void PrintTo(const JobRow& r, std::ostream* os) { *os << r.name; }

// Factory bad blocks by module socket index (Skip rows): block 1 on socket 0, blocks 2
// and 3 on socket 1, none on socket 2, the last block on socket 3 (the skip scheme
// wants block 0 good).
std::set<uint32_t> BadBlocks(const SimGeometry& g, int socket) {
    switch (socket) {
        case 0: return {1};
        case 1: return {2, 3};
        case 3: return {g.blocks - 1};
        default: return {};
    }
}

// Image pages of main then spare bytes, every byte from its position; the mark position
// of the mark pages (spare byte 0, byte 5 on 8-bit small pages, both bytes of spare word 0
// on 16-bit devices) erased, and page 4 of each block wholly erased.
std::vector<uint8_t> MakeImage(const SimGeometry& g) {
    std::vector<uint8_t> img(size_t{kImageBlocks} * g.BlockBytes());
    uint32_t x = 0x9E3779B9u ^ g.PageBytes();
    for (uint8_t& b : img) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 3);
    }
    const uint32_t markOffset = g.busWidth == 8 && g.mainBytes == 512 ? 5 : 0;
    const uint32_t markBytes = g.busWidth == 16 ? 2 : 1;
    for (uint32_t b = 0; b < kImageBlocks; ++b) {
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            uint8_t* page = img.data() + (size_t{b} * g.pagesPerBlock + p) * g.PageBytes();
            std::memset(page + g.mainBytes + markOffset, 0xFF, markBytes);
            if (p == 4) std::memset(page, 0xFF, g.PageBytes());
        }
    }
    return img;
}

ImagePageInfo Window(const SimGeometry& g, uint8_t* image, uint32_t blocks, bool stream = false) {
    ImagePageInfo w{};
    if (stream) w.image_mode = ImagePageInfo::IMAGE_MODE_STREAM;
    w.beg_data_p = image;
    w.end_data_p = image + uint64_t{blocks} * g.BlockBytes() - 1;
    w.first_sector = 0;
    w.num_sectors = blocks;
    return w;
}

class GeometryJob : public ::testing::TestWithParam<JobRow> {
protected:
    void SetUp() override {
        const JobRow& r = GetParam();
        g = r.geometry;
        file = std::make_unique<sim::ScopedDeviceFile>(g);
        prog = std::make_unique<SimProgrammer>(g);
        fpga = &prog->InstallFpga(r.fpga, r.fpga == kBatchFpga ? 5 : r.fpga == kOldBatchFpga ? 3 : 0);
        Host().SetStreamEnabled(r.fpga == kStreamFpga);
        Host().SetSetting("Bad block handling type", r.scheme);
        // Erase and the other operations cover the image blocks and a few more.
        for (int kind : {0, 1}) {
            Host().SelectAll(kind, false);
            for (uint32_t b = 0; b < kImageBlocks + 4; ++b) Host().SetUserSelection(kind, b, true);
            Host().SetUserSelection(kind, g.blocks - 1, true);
        }
        if (r.scheme == kSkip)
            for (int s = 0; s < 4; ++s) {
                bad[s] = BadBlocks(g, s);
                for (uint32_t b : bad[s]) fpga->Nand(s).MarkFactoryBad(b);
            }
        image = MakeImage(g);
        Host().SetImage(image);
    }
    void TearDown() override {
        if (alg != nullptr) KLAlgorithm::AlgorithmDestruct(alg);
        alg = nullptr;
        EXPECT_TRUE(Host().LiveBuffers().empty());
        EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
        for (const auto& e : testsupport::ErrorTexts(Host())) ADD_FAILURE() << "error report " << e;
        if (!expectFailReports)
            for (const auto& f : Host().FailReports())
                ADD_FAILURE() << "fail report op " << f.op << " mask 0x" << std::hex << int(f.mask) << " address 0x"
                              << f.address;
        for (const auto& v : Host().Violations()) ADD_FAILURE() << "host " << v;
        for (const auto& v : prog->BusSim().Violations()) ADD_FAILURE() << "bus " << v;
        for (const auto& n : fpga->Notes()) ADD_FAILURE() << "fpga " << n;
        for (int s = 0; s < 4; ++s)
            for (const auto& n : fpga->Nand(s).Notes())
                // The batch paths read the gang port once after a reset of a large-page
                // device, whose read mode the reset left without a page.
                if (GetParam().fpga == kWordFpga || n != "data output without a page read")
                    ADD_FAILURE() << "socket " << s << ": " << n;
        prog.reset();
        file.reset();
    }

    SimHost& Host() { return prog->Host(); }
    FlashAlg* Flash() { return static_cast<FlashAlg*>(alg); }

    void Start() {
        alg = AlgoCreate();
        ASSERT_NE(alg, nullptr);
        alg->ProgApiPtrSet(&Host());
        alg->Initialize();
        ASSERT_NE(dynamic_cast<StdNand*>(alg), nullptr);
        alg->PowerUp();
    }
    int Program() {
        Host().SetCurrentOp(3);
        ImagePageInfo w = Window(g, image.data(), kImageBlocks, GetParam().fpga == kStreamFpga);
        return ImagePagingView(alg)->Program(w);
    }
    int Verify() {
        Host().SetCurrentOp(10);
        ImagePageInfo w = Window(g, image.data(), kImageBlocks, GetParam().fpga == kStreamFpga);
        return ImagePagingView(alg)->Verify(w);
    }
    // The image read from module socket s: the host makes that socket the read socket.
    int Read(int s, std::vector<uint8_t>& out) {
        out.assign(image.size(), 0x5A);
        ImagePageInfo w = Window(g, out.data(), kImageBlocks);
        fpga->SetReg(6, (fpga->Reg(6) & ~0x300u) | (static_cast<uint32_t>(s) << 8));
        fpga->SetReg(5, fpga->Reg(5) | 0x200u);
        const int r = ImagePagingView(alg)->Read(w);
        fpga->SetReg(5, fpga->Reg(5) & ~0x200u);
        return r;
    }

    // What a page of socket s holds after the job, derived from the image and the bad
    // blocks alone: image block n in the n-th good block, marks left as they were.
    std::vector<uint8_t> Expected(int s, uint32_t block, uint32_t page) const {
        const JobRow& r = GetParam();
        std::vector<uint8_t> d(g.PageBytes(), 0xFF);
        if (bad[s].count(block) != 0) {
            if (page < 2)
                for (uint32_t i = r.markFrom; i < r.markTo; ++i) d[i] = 0x00;
            return d;
        }
        uint32_t n = block;
        for (uint32_t b : bad[s])
            if (b < block) --n;
        if (n < kImageBlocks)
            std::memcpy(d.data(), image.data() + (size_t{n} * g.pagesPerBlock + page) * g.PageBytes(), g.PageBytes());
        return d;
    }
    void ExpectLayout() {
        for (int s = 0; s < 4; ++s) {
            // The blocks that can hold anything: the image blocks, the bad blocks
            // before them and the last block; nothing else may be written.
            for (uint32_t b : {0u, 1u, 2u, 3u, 4u, 5u, 6u, g.blocks - 1}) {
                for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                    const std::vector<uint8_t> got = fpga->Nand(s).PageContent(b, p);
                    const std::vector<uint8_t> want = Expected(s, b, p);
                    if (got != want) {
                        size_t off = 0;
                        while (got[off] == want[off]) ++off;
                        ADD_FAILURE() << "socket " << s << " block " << b << " page " << p << " differs at byte "
                                      << off << ": 0x" << std::hex << int(got[off]) << " instead of 0x"
                                      << int(want[off]);
                        return;
                    }
                }
            }
            // Mark pages of bad blocks and image pages only: no stray page elsewhere.
            size_t expectedStored = bad[s].size() * 2;
            for (uint32_t n = 0; n < kImageBlocks; ++n)
                for (uint32_t p = 0; p < g.pagesPerBlock; ++p) expectedStored += p == 4 ? 0 : 1;
            EXPECT_LE(fpga->Nand(s).PagesStored(), expectedStored + kImageBlocks) << "socket " << s;
        }
    }

    SimGeometry g;
    std::unique_ptr<sim::ScopedDeviceFile> file;
    std::unique_ptr<SimProgrammer> prog;
    SimFpga* fpga = nullptr;
    KLAlgorithm* alg = nullptr;
    std::vector<uint8_t> image;
    std::set<uint32_t> bad[4];
    bool expectFailReports = false;
};

TEST_P(GeometryJob, EraseBlankCheckProgramVerifyReadBack) {
    Start();
    ASSERT_FALSE(HasFailure());
    // The power-up scan found exactly the factory bad blocks.
    const unsigned char* table = dynamic_cast<StdNand*>(alg)->PrimaryTable();
    for (uint32_t b : {0u, 1u, 2u, 3u, g.blocks - 2, g.blocks - 1}) {
        unsigned char want = 0;
        for (int s = 0; s < 4; ++s)
            if (bad[s].count(b) != 0) want = static_cast<unsigned char>(want | (1u << s));
        EXPECT_EQ(table[b], want) << "block " << b;
    }
    EXPECT_EQ(Flash()->Erase(), 0);
    EXPECT_EQ(Flash()->BlankCheck(), 0);
    EXPECT_EQ(Program(), 0);
    EXPECT_EQ(Verify(), 0);
    EXPECT_TRUE(Host().FailReports().empty());
    if (auto* stream = dynamic_cast<SimFpgaStream*>(fpga); stream != nullptr) {
        // The pages came through the loader: two passes over the image.
        EXPECT_EQ(stream->LoadedBytes(), 2 * image.size());
        EXPECT_TRUE(stream->StreamNotes().empty());
    }
    ExpectLayout();
    // A socket whose image is shifted by bad blocks and one without any.
    for (int s : {1, 2}) {
        std::vector<uint8_t> out;
        EXPECT_EQ(Read(s, out), 0) << "socket " << s;
        EXPECT_TRUE(out == image) << "read from socket " << s << " differs";
    }
    alg->PowerDown();
    EXPECT_TRUE(Host().FailReports().empty());
}

// A bit that reads back wrong is found by verify on that socket alone; the report names
// the image block and the page.
TEST_P(GeometryJob, VerifyFindsAFlippedBitOnOneSocket) {
    Start();
    EXPECT_EQ(Flash()->Erase(), 0);
    EXPECT_EQ(Program(), 0);
    const uint32_t block = GetParam().scheme == kSkip ? 4 : 2;  // image block 2 on socket 1
    fpga->Nand(1).AddReadFlip(block, 5, 7, 0x10);
    Host().SetFailReportAnswer(0);
    expectFailReports = true;
    EXPECT_EQ(Verify(), 11);
    const auto reports = Host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, (2u << 12) | 5);
    alg->PowerDown();
}

const SimGeometry kSmall16 = SimGeometry::Small512x16();
const SimGeometry kSmall8 = SimGeometry::Small512x8();
const SimGeometry kWide2048 = SimGeometry::Large2048x16();
const SimGeometry k4096 = SimGeometry::Large4096x128();
// 8192 + 448 bytes with 64 pages a block: the large page at a quarter of the test time.
const SimGeometry k8192 = [] {
    SimGeometry g = SimGeometry::Large8192x256();
    g.pagesPerBlock = 64;
    return g;
}();
const SimGeometry kMany = SimGeometry::Large2048x16384();
// A small device: 2048 pages take two row cycles (three address cycles in all).
const SimGeometry kTiny = [] {
    SimGeometry g = SimGeometry::Small512x8();
    g.blocks = 64;
    return g;
}();

const JobRow kJobs[] = {
    {"Small512x16_Word_Skip", kSmall16, kWordFpga, kSkip, 512, 514},
    {"Small512x16_Batch_Skip", kSmall16, kBatchFpga, kSkip, 512, 514},
    {"Small512x16_Batch_None", kSmall16, kBatchFpga, kNone, 512, 514},
    {"Small512x8_Word_Skip", kSmall8, kWordFpga, kSkip, 517, 518},
    {"Small512x8_Batch_None", kSmall8, kBatchFpga, kNone, 517, 518},
    {"Small512x8x64_Word_Skip", kTiny, kWordFpga, kSkip, 517, 518},
    {"Small512x8x64_Batch_Skip", kTiny, kBatchFpga, kSkip, 517, 518},
    {"Large2048x16_Word_Skip", kWide2048, kWordFpga, kSkip, 2048, 2050},
    {"Large2048x16_Batch_Skip", kWide2048, kBatchFpga, kSkip, 2048, 2050},
    {"Large4096x128_Word_Skip", k4096, kWordFpga, kSkip, 4096, 4097},
    {"Large4096x128_Batch_Skip", k4096, kBatchFpga, kSkip, 4096, 4097},
    {"Large4096x128_Batch_None", k4096, kBatchFpga, kNone, 4096, 4097},
    // 4320-byte pages pass the 4096-byte page buffers of an older batch build.
    {"Large4096x128_OldBatch_Skip", k4096, kOldBatchFpga, kSkip, 4096, 4097},
    {"Large2048x16_OldBatch_Skip", kWide2048, kOldBatchFpga, kSkip, 2048, 2050},
    // 8640-byte pages pass the batch engine's 8192-byte page buffer: word by word.
    {"Large8192x64_Batch_Skip", k8192, kBatchFpga, kSkip, 8192, 8193},
    {"Large8192x64_Word_None", k8192, kWordFpga, kNone, 8192, 8193},
    {"Large2048x16384_Batch_Skip", kMany, kBatchFpga, kSkip, 2048, 2049},
    {"Small512x16_Stream_Skip", kSmall16, kStreamFpga, kSkip, 512, 514},
    {"Large2048x16_Stream_Skip", kWide2048, kStreamFpga, kSkip, 2048, 2050},
    {"Large4096x128_Stream_Skip", k4096, kStreamFpga, kSkip, 4096, 4097},
    {"Large8192x64_Stream_None", k8192, kStreamFpga, kNone, 8192, 8193},
};

INSTANTIATE_TEST_SUITE_P(Geometries, GeometryJob, ::testing::ValuesIn(kJobs), JobName);

// The OTP record of a geometry: one OTP sector, a whole OTP page (page 1 of block 0) in bus
// words, programmed, verified and read back on every socket.
class GeometryOtp : public GeometryJob {
protected:
    ImagePageInfo OtpWindow(std::vector<uint8_t>& buf) {
        ImagePageInfo w{};
        w.beg_data_p = buf.data();
        w.end_data_p = buf.data() + buf.size() - 1;
        w.first_sector = otpSector;
        w.num_sectors = 1;
        return w;
    }
    uint32_t otpSector = 0;
};

TEST_P(GeometryOtp, OtpPageTakesTheSectorsWords) {
    otpSector = file->File().AddOtpSector(0, 1, 0, g.PageWords());
    EXPECT_EQ(otpSector, g.blocks);
    Host().SetUserSelection(1, otpSector, true);
    std::vector<uint8_t> otpImage(g.PageBytes());
    for (size_t i = 0; i < otpImage.size(); ++i) otpImage[i] = static_cast<uint8_t>(i * 11 + (i >> 8));
    Start();
    Host().SetCurrentOp(3);
    ImagePageInfo w = OtpWindow(otpImage);
    ASSERT_EQ(ImagePagingView(alg)->Program(w), 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(fpga->Nand(s).OtpPageContent(0, 1) == otpImage) << "socket " << s;
        EXPECT_EQ(fpga->Nand(s).OtpProgramCount(0, 1), 1u) << "socket " << s;
        EXPECT_FALSE(fpga->Nand(s).IsWritten(0, 1)) << "socket " << s;
    }
    Host().SetCurrentOp(10);
    w = OtpWindow(otpImage);
    EXPECT_EQ(ImagePagingView(alg)->Verify(w), 0);
    std::vector<uint8_t> out(otpImage.size(), 0x5A);
    ImagePageInfo r = OtpWindow(out);
    fpga->SetReg(6, (fpga->Reg(6) & ~0x300u) | (2u << 8));
    fpga->SetReg(5, fpga->Reg(5) | 0x200u);
    EXPECT_EQ(ImagePagingView(alg)->Read(r), 0);
    fpga->SetReg(5, fpga->Reg(5) & ~0x200u);
    EXPECT_TRUE(out == otpImage);
    alg->PowerDown();
}

const JobRow kOtpJobs[] = {
    {"Small512x16_Word", kSmall16, kWordFpga, kNone, 512, 514},
    {"Large2048x16_Batch", kWide2048, kBatchFpga, kNone, 2048, 2050},
    {"Large4096x128_Batch", k4096, kBatchFpga, kNone, 4096, 4097},
};

INSTANTIATE_TEST_SUITE_P(Geometries, GeometryOtp, ::testing::ValuesIn(kOtpJobs), JobName);

}  // namespace
