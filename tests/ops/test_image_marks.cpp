// Bad-block marks in the data a job writes: an image page with a mark byte is reported to
// the host as such, and a mark byte the job itself programmed is never taken for a block
// gone bad when the devices are scanned again at power-down.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OpsRig.h"
#include "schemes/skip/BBMgr_Skip.h"

using namespace opstest;

namespace {

constexpr uint32_t kHeaderSchemeId = 0x7F10;  // test-only, far from the registered range
constexpr uint8_t kHeaderTag = 0x4E;

// A target format that writes a header into logical blocks 0 and 3: page 0 of each is
// the image page with spare byte 0, the factory mark position, set to a tag.
class HeaderScheme : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<HeaderScheme>(p, 0); }
    explicit HeaderScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if ((blk != 0 && blk != 3) || page != 0 || data[0] == nullptr) return;
        static unsigned char header[kPageBytes];  // outside the scheme: the arena is small
        std::memcpy(header, data[0], kPageBytes);
        header[kMainBytes] = kHeaderTag;
        data[0] = header;
    }
};

}  // namespace

BB_REGISTER_SCHEME(HeaderScheme, "Test header in block 0", kHeaderSchemeId, "..\test_image_marks");

namespace {

class ImageMark : public ::testing::TestWithParam<uint16_t> {
protected:
    OpsRig rig{GetParam()};
};

TEST_P(ImageMark, MarkByteInTheImageReachesTheHostAsSuch) {
    std::vector<uint8_t> img = MakeImage(4);
    // Image block 2, page 1: spare byte 0, the factory mark position, is not 0xFF.
    img[(size_t{2} * kPages + 1) * kPageBytes + kMainBytes] = 0x00;
    rig.SetImage(img);
    rig.Start();
    rig.Program();
    const auto errors = rig.host().Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 553u);
    EXPECT_EQ(errors[0].file, "stdnand");
    EXPECT_EQ(errors[0].text, "Datafile has invalid bad block mark: blk=2, page=1\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, ImageMark, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

}  // namespace

namespace {

struct RescanRow {
    const char* name;
    uint16_t fpga;
    bool checkInDataFile;  // "Check BB Marker In DataFile"
};

void PrintTo(const RescanRow& r, std::ostream* os) { *os << r.name; }

class ProgrammedMark : public ::testing::TestWithParam<RescanRow> {
protected:
    ProgrammedMark() : rig(GetParam().fpga) {
        rig.host().SetSetting("Bad block handling type", kHeaderSchemeId);
        if (!GetParam().checkInDataFile) rig.host().SetSetting("Check BB Marker In DataFile", 0);
        // Logical block 3 lands on block 4 of host socket 2 and on block 5 of host socket 3.
        rig.MarkBad(2, {1});
        rig.MarkBad(3, {2, 3});
        rig.SetImage(MakeImage(6));
    }
    OpsRig rig;
};

TEST_P(ProgrammedMark, RescanDoesNotTakeAProgrammedMarkForABlockGoneBad) {
    rig.Start();
    rig.Program();
    // The header went to every socket where the skip layout puts logical blocks 0 and 3.
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(rig.nand(s).Byte(0, 0, kMainBytes), kHeaderTag) << "socket " << s;
        const uint32_t third = NthGoodBlock(3, rig.BadOf(s));
        EXPECT_EQ(rig.nand(s).Byte(third, 0, kMainBytes), kHeaderTag) << "socket " << s << " block " << third;
    }
    // The data-file check reports the header's byte as before, when it is on.
    std::vector<std::string> marks;
    for (const auto& e : rig.host().Errors()) marks.push_back(e.text);
    if (GetParam().checkInDataFile)
        EXPECT_EQ(marks, (std::vector<std::string>{"Datafile has invalid bad block mark: blk=0, page=0\n",
                                                   "Datafile has invalid bad block mark: blk=3, page=0\n"}));
    else
        EXPECT_TRUE(marks.empty()) << marks.front();
    ASSERT_TRUE(rig.host().FailReports().empty());

    // A block that does go bad during the job is still found, on its socket alone.
    rig.nand(4).SetByte(9, 1, kMainBytes, 0x00);
    rig.alg->PowerDown();
    const std::string log = rig.host().EventLogText();
    EXPECT_EQ(log.find("Inconsistent Bad Block Info: Block 0 "), std::string::npos) << log;
    EXPECT_EQ(log.find("Inconsistent Bad Block Info: Block 4 "), std::string::npos) << log;
    EXPECT_EQ(log.find("Inconsistent Bad Block Info: Block 5 "), std::string::npos) << log;
    const auto fails = rig.host().FailReports();
    if (GetParam().checkInDataFile) {
        EXPECT_NE(log.find("Inconsistent Bad Block Info: Block 9 was 0x0, now it's 0x1"), std::string::npos) << log;
        ASSERT_EQ(fails.size(), 1u);
        EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(fails[0].mask, OpsRig::MaskOf(4));
    } else {
        // Without the check there is no rescan.
        EXPECT_TRUE(fails.empty());
    }
}

TEST_P(ProgrammedMark, NextPowerCycleForgetsWhatTheLastOneProgrammed) {
    rig.Start();
    rig.Program();
    rig.alg->PowerDown();
    // New devices in the sockets: a mark that appears on their block 0 during the next
    // power cycle is not excused by what the last one programmed there.
    for (int s = 1; s <= 4; ++s) rig.nand(s).ClearArray();
    rig.host().NewJob();
    rig.host().ClearLogs();
    rig.alg->PowerUp();
    rig.nand(1).SetByte(0, 0, kMainBytes, 0x00);
    rig.alg->PowerDown();
    const auto fails = rig.host().FailReports();
    if (!GetParam().checkInDataFile) {
        EXPECT_TRUE(fails.empty());  // no rescan
        return;
    }
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(fails[0].mask, OpsRig::MaskOf(1));
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgrammedMark,
                         ::testing::Values(RescanRow{"WordCheckOn", kWordFpga, true},
                                           RescanRow{"BatchCheckOn", kBatchFpga, true},
                                           RescanRow{"WordCheckOff", kWordFpga, false},
                                           RescanRow{"BatchCheckOff", kBatchFpga, false}),
                         [](const ::testing::TestParamInfo<RescanRow>& i) { return std::string(i.param.name); });

}  // namespace
