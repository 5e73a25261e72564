// Schemes whose pages the stream does not hold: the streaming run gives up with the
// engine's report instead of programming the stream's bytes where the scheme wanted others.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ops/OpsRig.h"
#include "schemes/skip/BBMgr_Skip.h"

using namespace opstest;

namespace {

constexpr uint32_t kStreamTestSchemeId = 0x7E02;
constexpr uint32_t kOddBlock = 1;
constexpr uint32_t kOddPage = 5;

// What the test scheme supplies for page (kOddBlock, kOddPage).
enum class OddPage {
    Image,        // the image page, as the skip scheme
    OtherImage,   // another page of the window
    BuiltFromWindow, // its own buffer, built from the window's page it rewrites first
    BuiltAside,      // its own buffer, built without the window
    PerSocket,       // a page of its own per socket, none for module socket 1
};

// The per-socket page of module socket k: (0x30 + k) everywhere but the mark byte.
SimNand::PageData PerSocketPage(int k) {
    SimNand::PageData d;
    d.fill(static_cast<uint8_t>(0x30 + k));
    d[kMainBytes] = 0xFF;
    return d;
}
OddPage g_odd = OddPage::Image;

class StreamTestScheme : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<StreamTestScheme>(p, 0); }
    explicit StreamTestScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BBMgr_Skip::PageDataGet(blk, page, mode, data, win);
        if (blk != kOddBlock || page != kOddPage || data[0] == nullptr) return;
        switch (g_odd) {
            case OddPage::Image: break;
            case OddPage::OtherImage: data[0] -= kPageBytes; break;
            case OddPage::BuiltFromWindow:
                std::memset(data[0], 0x42, kPageBytes);
                std::memcpy(m_page, data[0], sizeof m_page);
                data[0] = m_page;
                break;
            case OddPage::BuiltAside:
                std::memset(m_page, 0x42, sizeof m_page);
                data[0] = m_page;
                break;
            case OddPage::PerSocket:
                mode = DATA_MODE_SET;
                for (int k = 0; k < 4; ++k) {
                    m_socketPages[k] = PerSocketPage(k);
                    data[k] = k == 1 ? nullptr : m_socketPages[k].data();
                }
                break;
        }
    }

private:
    unsigned char m_page[kPageBytes] = {};
    SimNand::PageData m_socketPages[4] = {};
};

}  // namespace

BB_REGISTER_SCHEME(StreamTestScheme, "Stream test scheme", kStreamTestSchemeId, "..\\StreamTestScheme");

namespace {

// The test scheme on erased devices, streaming on, a three-block image.
void StartErased(OpsRig& rig) {
    rig.host().SetSetting("Bad block handling type", kStreamTestSchemeId);
    rig.host().SetStreamEnabled(true);
    rig.SetImage(MakeImage(3, 5));
    rig.Start();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().ClearLogs();
}

int ProgramStreamed(OpsRig& rig, bool program = true) {
    rig.host().SetCurrentOp(program ? 3 : 10);
    ImagePageInfo w = rig.Window(0, rig.ImageBlocks());
    w.image_mode = ImagePageInfo::IMAGE_MODE_STREAM;
    return program ? ImagePagingView(rig.alg)->Program(w) : ImagePagingView(rig.alg)->Verify(w);
}

struct OddCase {
    const char* name;
    OddPage odd;
    std::vector<std::string> errors;  // "code: text" of the host's reports
    bool pseudoWindow;                // the scheme was asked through a pseudo window
};
void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

class StreamForeignPage : public ::testing::TestWithParam<OddCase> {};

TEST_P(StreamForeignPage, EndsTheRunWithTheEnginesReport) {
    const OddCase& c = GetParam();
    g_odd = c.odd;
    OpsRig rig(kStreamFpga);
    StartErased(rig);
    const size_t buffersBefore = rig.host().LiveBuffers().size();
    EXPECT_EQ(ProgramStreamed(rig), 6);
    // The pseudo window's page went back to the host.
    EXPECT_EQ(rig.host().LiveBuffers().size(), buffersBefore);

    std::vector<std::string> errors;
    for (const auto& e : rig.host().Errors()) errors.push_back(std::to_string(e.code) + ": " + e.text);
    EXPECT_EQ(errors, c.errors);
    const std::string console = SimProgrammer::ConsoleText();
    EXPECT_EQ(console.find("blk_idx = #1 page_idx = #5 i = 0x23940\n") != std::string::npos, c.pseudoWindow);
    // The pages before the odd one went to the devices, the odd one and later not.
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(rig.nand(s).Page(1, kOddPage - 1), rig.ExpectedPage(s, 1, kOddPage - 1)) << "host socket " << s;
        EXPECT_FALSE(rig.nand(s).IsWritten(1, kOddPage)) << "host socket " << s;
    }
    EXPECT_TRUE(rig.host().Violations().empty());
    g_odd = OddPage::Image;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamForeignPage,
    ::testing::Values(
        OddCase{"OtherImagePage", OddPage::OtherImage, {"553: buf_p != data_pp[0]"}, false},
        // The scheme rewrites the page wherever the window puts it: the pseudo page is
        // written, only the run's own report remains.
        OddCase{"BuiltFromWindow", OddPage::BuiltFromWindow, {"553: "}, true},
        // The scheme never touches the pseudo page.
        OddCase{"BuiltAside", OddPage::BuiltAside, {"552: ZW not compatible with this BBM\n", "553: "}, true}),
    [](const ::testing::TestParamInfo<OddCase>& i) { return std::string(i.param.name); });

TEST(StreamScheme, ImagePagesOfTheSchemeStreamAsUsual) {
    g_odd = OddPage::Image;
    OpsRig rig(kStreamFpga);
    StartErased(rig);
    EXPECT_EQ(ProgramStreamed(rig), 0);
    EXPECT_TRUE(rig.host().Errors().empty());
    rig.ExpectSkipLayout();
}

// Per-socket pages of the scheme go the word level between the streamed pages; the
// socket without data is left out of that page only.
TEST(StreamScheme, PerSocketPagesGoTheWordLevel) {
    g_odd = OddPage::PerSocket;
    OpsRig rig(kStreamFpga);
    StartErased(rig);
    EXPECT_EQ(ProgramStreamed(rig), 0);
    EXPECT_EQ(ProgramStreamed(rig, false), 0);
    EXPECT_TRUE(rig.host().Errors().empty());
    EXPECT_TRUE(rig.host().FailReports().empty());
    SimNand::PageData blank;
    blank.fill(0xFF);
    for (int s = 1; s <= 4; ++s) {
        const int k = 4 - s;
        EXPECT_TRUE(rig.host().SocketEnabled(static_cast<uint16_t>(s))) << "host socket " << s;
        for (uint32_t b = 0; b < rig.ImageBlocks(); ++b)
            for (uint32_t p = 0; p < kPages; ++p) {
                const SimNand::PageData want = (b == kOddBlock && p == kOddPage)
                                                   ? (k == 1 ? blank : PerSocketPage(k))
                                                   : rig.ExpectedPage(s, b, p);
                ASSERT_EQ(rig.nand(s).Page(b, p), want) << "host socket " << s << " block " << b << " page " << p;
            }
    }
    g_odd = OddPage::Image;
}

}  // namespace
