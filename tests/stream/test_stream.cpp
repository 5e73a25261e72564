// The streaming path: the image comes from the host's mass-storage stream into the FPGA's
// page ring, and the state machine programs or compares each page out of it. Device
// contents are read back from the simulated devices and compared with the layout derived
// from the image and the factory bad blocks (image block n on the n-th good block).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nandhw/NANDHardwareAPI.h"
#include "ops/OpsRig.h"

using namespace opstest;

namespace {

constexpr uint32_t kImageBlocks = 6;

class StreamRig : public OpsRig {
public:
    explicit StreamRig(uint16_t fpgaId = kStreamFpga) : OpsRig(fpgaId) {
        // Different factory bad blocks per socket, inside and above the image.
        MarkBad(1, {1});
        MarkBad(2, {2, 5});
        MarkBad(3, {3, 4, 9});
        host().SetStreamEnabled(true);
        SetImage(MakeImage(kImageBlocks, 3));
    }
    // The image as made, apart from the window buffer that the run hands pages back into.
    const std::vector<uint8_t> pristine = MakeImage(kImageBlocks, 3);
    ~StreamRig() {
        EXPECT_TRUE(host().Violations().empty());
        EXPECT_TRUE(prog.BusSim().Violations().empty());
        EXPECT_TRUE(fpga.Notes().empty());
        if (streamFpga() != nullptr) {
            EXPECT_TRUE(streamFpga()->StreamNotes().empty());
        }
    }

    void StartErased() {
        Start();
        ASSERT_EQ(Erase(), 0);
    }
    // A window of the image as the host hands it over while it streams it.
    ImagePageInfo StreamWindow(uint32_t firstBlock, uint32_t blocks, uint32_t mode = ImagePageInfo::IMAGE_MODE_STREAM) {
        ImagePageInfo w = Window(firstBlock, blocks);
        w.image_mode = mode;
        return w;
    }
    // The whole image in windows of `step` blocks, as the host pages it.
    int Run(bool program, uint32_t step = 2, uint32_t mode = ImagePageInfo::IMAGE_MODE_STREAM) {
        host().SetCurrentOp(program ? 3 : 10);
        for (uint32_t b = 0; b < ImageBlocks(); b += step) {
            ImagePageInfo w = StreamWindow(b, std::min(step, ImageBlocks() - b), mode);
            const int r = program ? ImagePagingView(alg)->Program(w) : ImagePagingView(alg)->Verify(w);
            // Pages handed back into the window are exactly the image's bytes.
            EXPECT_TRUE(image == pristine) << "window at block " << b;
            if (r != 0) return r;
        }
        return 0;
    }
    int ErrorCount(uint32_t code, const std::string& file) {
        int n = 0;
        for (const auto& e : host().Errors()) n += (e.code == code && e.file == file) ? 1 : 0;
        return n;
    }
    // Every host socket reads the image back through the algorithm, block by block.
    void ExpectReadBack() {
        for (int s = 1; s <= 4; ++s) {
            std::vector<uint8_t> out;
            ASSERT_EQ(Read(s, ImageBlocks(), out), 0) << "host socket " << s;
            EXPECT_TRUE(out == pristine) << "host socket " << s;
        }
    }
};

TEST(Streaming, ImageIsProgrammedAndVerifiedFromTheStreamOnFourSockets) {
    StreamRig rig;
    rig.Start();
    ASSERT_TRUE(rig.engine->IsSupported(AlgorithmTypes::ALG_SUPPORT_ZW_STREAM, nullptr));
    ASSERT_EQ(rig.Erase(), 0);
    SimFpgaStream& fpga = *rig.streamFpga();

    ASSERT_EQ(rig.Run(true), 0);
    // Every page of the image went through the ring once, four pages per load.
    const uint64_t imageBytes = rig.image.size();
    EXPECT_EQ(fpga.LoadedBytes(), imageBytes);
    EXPECT_EQ(fpga.Loads(), (uint64_t{kImageBlocks} * kPages + 3) / 4);
    rig.ExpectSkipLayout();
    // Each page was programmed once.
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b = 0; b < kImageBlocks + 3; ++b)
            for (uint32_t p = 0; p < kPages; ++p) ASSERT_LE(rig.nand(s).ProgramCount(b, p), 1u);

    ASSERT_EQ(rig.Run(false), 0);
    EXPECT_EQ(fpga.LoadedBytes(), 2 * imageBytes);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_NE(SimProgrammer::ConsoleText().find("StdNand::Program_ZW() blk 0 to 2\n"), std::string::npos);
    EXPECT_NE(SimProgrammer::ConsoleText().find("StdNand::Verify _ZW() blk 4 to 6\n"), std::string::npos);
    rig.ExpectReadBack();
}

TEST(Streaming, ConsecutiveWindowsContinueTheStreamWithoutSeeking) {
    StreamRig rig;
    rig.StartErased();
    ASSERT_EQ(rig.Run(true, 1), 0);
    // The stream starts at 0 and each window starts where the last one ended.
    EXPECT_EQ(rig.host().StreamSeeks(), 0);
    EXPECT_EQ(rig.host().StreamPosition(), rig.image.size());
    // The verify starts again at 0: one seek.
    ASSERT_EQ(rig.Run(false, 3), 0);
    EXPECT_EQ(rig.host().StreamSeeks(), 1);
    EXPECT_NE(SimProgrammer::ConsoleText().find("StdNand::PV_ZW: runnning Seek\n"), std::string::npos);
    rig.ExpectSkipLayout();
}

TEST(Streaming, VerifyReportsTheSocketWhosePageDiffers) {
    StreamRig rig;
    rig.StartErased();
    ASSERT_EQ(rig.Run(true), 0);
    // Image block 2, page 9 lies on socket 3's physical block 2 (blocks 3 and 4 are bad
    // above it); one bit of it reads back wrong.
    ASSERT_EQ(NthGoodBlock(2, rig.BadOf(3)), 2u);
    rig.nand(3).AddReadFlip(2, 9, 100, 0x04);
    ASSERT_EQ(rig.Run(false), 0);
    const auto reports = rig.host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(3));
    EXPECT_EQ(reports[0].address, (2u << 12) | 9u);
    EXPECT_TRUE(rig.host().SocketFailed(3));
    EXPECT_NE(SimProgrammer::ConsoleText().find("Prog/Verify fail @ blk 2, page 9\n"), std::string::npos);
}

TEST(Streaming, ProgramFailureOnOneSocketIsReported) {
    StreamRig rig;
    rig.StartErased();
    // Socket 4 has no bad blocks: image block 1 lies on its block 1.
    rig.nand(4).FailProgramOnBlock(1);
    rig.host().SetFailReportAnswer(0);
    EXPECT_EQ(rig.Run(true), 6);
    const auto reports = rig.host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(4));
    EXPECT_EQ(reports[0].address, (1u << 12) | 0u);
}

// A load that never ends, or ends with a load error: one report and the operation fails.
struct LoadFault {
    const char* name;
    bool stuck;
    uint32_t errorBits;
};
void PrintTo(const LoadFault& c, std::ostream* os) { *os << c.name; }

class StreamLoadFault : public ::testing::TestWithParam<LoadFault> {};

TEST_P(StreamLoadFault, EndsTheOperationWithOneReport) {
    StreamRig rig;
    rig.StartErased();
    SimFpgaStream& fpga = *rig.streamFpga();
    fpga.SetLoadStuck(GetParam().stuck);
    fpga.SetLoadErrors(GetParam().errorBits);
    rig.host().ClearLogs();
    EXPECT_EQ(rig.Run(true), 6);
    EXPECT_EQ(rig.ErrorCount(553, NANDHardwareAPI::kFile), 1);
    EXPECT_EQ(rig.host().Errors().size(), 1u);
    // Nothing reached the devices from the failed run.
    for (int s = 1; s <= 4; ++s) EXPECT_FALSE(rig.nand(s).IsWritten(NthGoodBlock(0, rig.BadOf(s)), 0));
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamLoadFault,
                         ::testing::Values(LoadFault{"Stuck", true, 0}, LoadFault{"LoadError", false, 0x1000}),
                         [](const ::testing::TestParamInfo<LoadFault>& i) { return std::string(i.param.name); });

// Streams the host cannot serve: the operation fails with the engine's report.
struct StreamHostFault {
    const char* name;
    uint32_t state;
    bool seekFails;
    uint32_t code;
};
void PrintTo(const StreamHostFault& c, std::ostream* os) { *os << c.name; }

class StreamHostFaults : public ::testing::TestWithParam<StreamHostFault> {};

TEST_P(StreamHostFaults, FailWithTheEnginesReport) {
    StreamRig rig;
    rig.Start();
    rig.host().SetStreamState(0, GetParam().state);
    rig.host().SetStreamSeekFails(GetParam().seekFails);
    rig.host().ClearLogs();
    // A window that does not start at the stream's position needs a seek.
    rig.host().SetCurrentOp(3);
    ImagePageInfo w = rig.StreamWindow(2, 2);
    EXPECT_EQ(ImagePagingView(rig.alg)->Program(w), 6);
    ASSERT_EQ(rig.host().Errors().size(), 1u);
    EXPECT_EQ(rig.host().Errors()[0].code, GetParam().code);
    EXPECT_EQ(rig.streamFpga()->Loads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Host, StreamHostFaults,
                         ::testing::Values(StreamHostFault{"NotReady", 2, false, 552},
                                           StreamHostFault{"SeekFails", 1, true, 689}),
                         [](const ::testing::TestParamInfo<StreamHostFault>& i) { return std::string(i.param.name); });

// Without streaming the same windows go the batch path and give the same device contents.
struct Fallback {
    const char* name;
    bool disableSetting;  // "Disable Zoomwell"
    uint32_t imageMode;   // what the host hands over
};
void PrintTo(const Fallback& c, std::ostream* os) { *os << c.name; }

class StreamFallback : public ::testing::TestWithParam<Fallback> {};

TEST_P(StreamFallback, BatchPathGivesTheSameDevices) {
    StreamRig rig;
    if (GetParam().disableSetting) rig.host().SetSetting("Disable Zoomwell", 1);
    rig.Start();
    EXPECT_EQ(rig.engine->IsSupported(AlgorithmTypes::ALG_SUPPORT_ZW_STREAM, nullptr), !GetParam().disableSetting);
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().ClearLogs();
    ASSERT_EQ(rig.Run(true, 2, GetParam().imageMode), 0);
    ASSERT_EQ(rig.Run(false, 2, GetParam().imageMode), 0);
    EXPECT_EQ(rig.streamFpga()->Loads(), 0u);
    for (const std::string& c : rig.host().Calls()) EXPECT_EQ(c.find("MassStorageStreamCtrl"), std::string::npos);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_NE(SimProgrammer::ConsoleText().find("StdNand::Program_SM() blk 0 to 2"), std::string::npos);
    rig.ExpectSkipLayout();
    rig.ExpectReadBack();
}

INSTANTIATE_TEST_SUITE_P(Paths, StreamFallback,
                         ::testing::Values(Fallback{"DisableZoomwell", true, ImagePageInfo::IMAGE_MODE_STREAM},
                                           Fallback{"HostDoesNotStream", false, 1}),
                         [](const ::testing::TestParamInfo<Fallback>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The ring is 0x4800 bytes used as two halves of 0x2400: a seek points the loader at the
// start of the half after the one it stands in.
TEST(Streaming, SeekStartsTheLoaderInTheOtherHalf) {
    StreamRig rig;
    rig.Start();
    SimFpgaStream& fpga = *rig.streamFpga();
    ASSERT_EQ(fpga.LoadAddress(), 0u);
    uint32_t ring = 1, fill = 1, offset = 1;
    ASSERT_EQ(rig.engine->ZW_Seek(0, ring, fill, offset), 1);
    EXPECT_EQ(ring, 0x2400u);
    EXPECT_EQ(fill, 0u);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(fpga.LoadAddress(), 0x2400u);
    EXPECT_NE(fpga.ControlBits() & 0x800000u, 0u);  // wrap mode
    ASSERT_EQ(rig.engine->ZW_Seek(0, ring, fill, offset), 1);
    EXPECT_EQ(ring, 0u);
    EXPECT_EQ(fpga.LoadAddress(), 0u);
    // The stream stood where it was asked to: no seek.
    EXPECT_EQ(rig.host().StreamSeeks(), 0);
    ASSERT_EQ(rig.engine->ZW_Seek(3 * kPageBytes, ring, fill, offset), 1);
    EXPECT_EQ(rig.host().StreamSeeks(), 1);
    EXPECT_EQ(rig.host().StreamPosition(), 3u * kPageBytes);
}

struct PseudoCase {
    const char* name;
    uint32_t headWritten;  // bytes the scheme wrote at the start of the page
    uint32_t tailWritten;  // and at its end
    std::vector<std::string> errors;
};
void PrintTo(const PseudoCase& c, std::ostream* os) { *os << c.name; }

class StreamPseudoWindow : public ::testing::TestWithParam<PseudoCase> {};

TEST_P(StreamPseudoWindow, ChecksThatTheSchemeWroteThePage) {
    const PseudoCase& c = GetParam();
    StreamRig rig;
    rig.Start();
    rig.host().ClearLogs();
    const size_t before = rig.host().LiveBuffers().size();
    ImagePageInfo w{};
    rig.engine->CreatePseudoImagePageInfo(w, 2, 3);
    ASSERT_NE(w.beg_data_p, nullptr);
    const uint64_t offset = (2u * kPages + 3u) * kPageBytes;
    EXPECT_EQ(w.offset64, offset);
    EXPECT_EQ(w.offset_lo, offset);
    EXPECT_EQ(w.num_sectors, 1u);
    EXPECT_EQ(w.image_mode, 1u);
    EXPECT_EQ(w.end_data_p - w.beg_data_p + 1, static_cast<std::ptrdiff_t>(kPageBytes));
    for (uint32_t k = 0; k < kPageBytes; ++k) ASSERT_EQ(w.beg_data_p[k], 0xDE);
    std::memset(w.beg_data_p, 0x11, c.headWritten);
    std::memset(w.beg_data_p + kPageBytes - c.tailWritten, 0x22, c.tailWritten);
    rig.engine->DestroyPseudoImagePageInfo(w);
    std::vector<std::string> errors;
    for (const auto& e : rig.host().Errors()) errors.push_back(std::to_string(e.code) + ": " + e.text);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(rig.host().LiveBuffers().size(), before);
    EXPECT_EQ(w.beg_data_p, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamPseudoWindow,
    ::testing::Values(PseudoCase{"Written", kPageBytes, 0, {}},
                      PseudoCase{"HeadOfSevenLeft", kPageBytes - 7, 0, {}},
                      PseudoCase{"HeadOfEightLeft", 0, kPageBytes - 8, {"552: ZW not compatible with this BBM\n"}},
                      PseudoCase{"TailOfEightLeft", kPageBytes - 8, 0, {}},
                      PseudoCase{"TailOfNineLeft", kPageBytes - 9, 0, {"552: "}},
                      PseudoCase{"Untouched", 0, 0, {"552: ZW not compatible with this BBM\n"}}),
    [](const ::testing::TestParamInfo<PseudoCase>& i) { return std::string(i.param.name); });

TEST(Streaming, PseudoWindowWithoutAHostBufferIsReported) {
    StreamRig rig;
    rig.Start();
    rig.host().ClearLogs();
    rig.host().FailNextAllocs(1);
    ImagePageInfo w{};
    rig.engine->CreatePseudoImagePageInfo(w, 0, 0);
    EXPECT_EQ(w.beg_data_p, nullptr);
    ASSERT_EQ(rig.host().Errors().size(), 1u);
    EXPECT_EQ(rig.host().Errors()[0].code, 32u);
    EXPECT_EQ(rig.host().Errors()[0].text, "assert failed: impi.beg_data_p != NULL");
    rig.engine->DestroyPseudoImagePageInfo(w);  // nothing to give back
    EXPECT_EQ(rig.host().Errors().size(), 1u);
}

}  // namespace
