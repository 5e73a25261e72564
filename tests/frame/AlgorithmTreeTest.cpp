// The algorithm class tree: default operations and their reports, the host pointer,
// the host values, IsSupported and the destroy rules with the arena.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimAddressMap.h"
#include "sim/SimProgrammer.h"
#include "tests/frame/FrameTestUtil.h"

using frametest::CountOf;

namespace {

int g_dtors = 0;
std::vector<std::string> g_events;

class TestKLAlg : public KLAlgorithm {
public:
    TestKLAlg() : KLAlgorithm(&devfile::_parms, devfile::_pins) {}
};

class TestFlashAlg : public FlashAlg {
public:
    TestFlashAlg() : FlashAlg(&devfile::_parms, devfile::_pins, devfile::_sects) {}
};

class TestFlashAlg64 : public FlashAlg64 {
public:
    explicit TestFlashAlg64(uint32_t kind = ALGO_TYPE_STDNAND, bool arena = false)
        : FlashAlg64(&devfile::_parms, devfile::_pins, devfile::_sects, static_cast<ALGO_TYPE_E>(kind)) {
        if (arena) ArenaResidentSet();
    }
    ~TestFlashAlg64() override { ++g_dtors; }
};

// An arena object that owns a second arena block, as the engine owns its driver and
// scheme, and gives it back in its destructor.
class ArenaOwnerAlg : public FlashAlg64 {
public:
    explicit ArenaOwnerAlg(bool answerLowHalf)
        : FlashAlg64(&devfile::_parms, devfile::_pins, devfile::_sects, ALGO_TYPE_STDNAND),
          m_answerLowHalf(answerLowHalf) {
        ArenaResidentSet();
        m_child = theLM_Phapi.AlignedBufGet(100);
    }
    ~ArenaOwnerAlg() override {
        g_events.push_back("dtor with " + std::to_string(theLM_Phapi.ArenaBlocksLive()) + " blocks");
        theLM_Phapi.AlignedBufFree(m_child);
        g_events.push_back("child freed, " + std::to_string(theLM_Phapi.ArenaBlocksLive()) + " left");
    }
    uint32_t AlgoTypeGet() override { return m_answerLowHalf ? AlgoTypeWord() & kTypeMask : AlgoTypeWord(); }
    void* Child() const { return m_child; }

private:
    bool m_answerLowHalf;
    void* m_child;
};

// An algorithm with neither the image-paging nor the 64-bit view, answering a kind that
// is destroyed: nothing could reach its destructor safely.
class NoViewAlg final : public KLAlgorithm {
public:
    explicit NoViewAlg(bool arena) : KLAlgorithm(&devfile::_parms, devfile::_pins) {
        if (arena) ArenaResidentSet();
    }
    ~NoViewAlg() { ++g_dtors; }
    uint32_t AlgoTypeGet() override { return 3; }
};

// A host that is only a ProgAPI (no flash services).
class BasicHost : public ProgAPI {
public:
    void Supply1Set(uint16_t level, int flag) override { calls.push_back("S1 " + Str(level, flag)); }
    void Supply2Set(uint16_t level, int flag) override { calls.push_back("S2 " + Str(level, flag)); }
    void Supply3Set(uint16_t level, int flag) override { calls.push_back("S3 " + Str(level, flag)); }
    void PinLevelSet(PIN_NAME_E, PIN_LEVEL_E, int, int) override {}
    int SysEvtChk() override { return 0; }
    void PinConfigure(PIN_NAME_E, PIN_KIND_E, int) override {}
    void DelayUs(uint32_t) override {}
    void DelayMs(uint32_t) override {}
    BusAddr DevBaseAddrGet() override { return 0x1000; }
    BusAddr GangSktBaseAddrGet() override { return 0x2000; }
    BusAddr GangCompareAddrGet() override { return 0x3000; }
    BusAddr GangCompareMaskAddrGet() override { return 0x4000; }
    std::vector<std::string> calls;

private:
    static std::string Str(uint16_t level, int flag) { return std::to_string(level) + "," + std::to_string(flag); }
};

class AlgTree : public ::testing::Test {
protected:
    void SetUp() override {
        g_dtors = 0;
        g_events.clear();
    }
    SimHost& Host() { return m_prog.Host(); }
    // Runs `call` and checks that exactly one report 33 with line and header reached the host.
    template <class F>
    void ExpectNotProvided(F call, uint16_t line, const char* header, const std::string& what) {
        const size_t before = Host().Errors().size();
        call();
        const auto errors = Host().Errors();
        ASSERT_EQ(errors.size(), before + 1) << what;
        EXPECT_EQ(errors.back().code, 33u) << what;
        EXPECT_EQ(errors.back().line, line) << what;
        EXPECT_EQ(errors.back().file, header) << what;
        EXPECT_FALSE(errors.back().hasText) << what;
    }

    SimProgrammer m_prog;
};

struct DefaultCase {
    const char* op;
    int (*call)(TestFlashAlg64&);  // -1 for operations without a result
    uint16_t line;
    const char* header;
    int result;
};

constexpr const char* kFA = "include/FlashAlg.h";
constexpr const char* kFA64 = "include/FlashAlg64.h";

ImagePageInfo g_info;

// Every call goes through the view the host uses, so the slot's override is what runs.
const DefaultCase kFlashAlg64Defaults[] = {
    {"PowerUp", [](TestFlashAlg64& a) { static_cast<KLAlgorithm&>(a).PowerUp(); return -1; }, 27, kFA64, -1},
    {"PowerDown", [](TestFlashAlg64& a) { static_cast<KLAlgorithm&>(a).PowerDown(); return -1; }, 33, kFA64, -1},
    {"IDCheck", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).IDCheck(); }, 39, kFA64, 0},
    {"BlankCheck", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).BlankCheck(); }, 46, kFA64, 2},
    {"Erase", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Erase(); }, 53, kFA64, 2},
    {"Program(info)", [](TestFlashAlg64& a) { return static_cast<AlgImagePaging&>(a).Program(g_info); }, 60, kFA64, 2},
    {"Protect", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Protect(); }, 67, kFA64, 2},
    {"Verify(info)", [](TestFlashAlg64& a) { return static_cast<AlgImagePaging&>(a).Verify(g_info); }, 74, kFA64, 2},
    {"Read(info)", [](TestFlashAlg64& a) { return static_cast<AlgImagePaging&>(a).Read(g_info); }, 81, kFA64, 2},
    {"VerifySecProt", [](TestFlashAlg64& a) { return static_cast<AlgImagePaging&>(a).VerifySecProt(); }, 90, kFA64, 2},
    {"ReadSecProt", [](TestFlashAlg64& a) { return a.ReadSecProt(); }, 96, kFA64, 2},
    {"EraseBlock", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).EraseBlock(3); }, 108, kFA64, 0},
    {"ProgramBlock", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).ProgramBlock(3); }, 116, kFA64, 0},
    {"ProtectBlock", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).ProtectBlock(3); }, 124, kFA64, 0},
    {"Function1", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Function1(nullptr, 1); }, 133, kFA64, 0},
    {"Function2", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Function2(nullptr, 1); }, 142, kFA64, 0},
    {"Function3", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Function3(nullptr, 1); }, 151, kFA64, 0},
    {"Op1", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Op1(nullptr, 1); }, 160, kFA64, 0},
    {"Op2", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Op2(nullptr, 1); }, 169, kFA64, 0},
    {"Op3", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Op3(nullptr, 1); }, 178, kFA64, 0},
    // The argument-less forms stay FlashAlg's.
    {"Program()", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Program(); }, 61, kFA, 2},
    {"Verify()", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Verify(); }, 75, kFA, 2},
    {"Read()", [](TestFlashAlg64& a) { return static_cast<FlashAlg&>(a).Read(); }, 82, kFA, 2},
};

TEST_F(AlgTree, FlashAlg64DefaultsReportTheirLineAndHeader) {
    TestFlashAlg64 alg;
    alg.ProgApiPtrSet(&Host());
    for (const DefaultCase& c : kFlashAlg64Defaults) {
        int result = 0;
        ExpectNotProvided([&] { result = c.call(alg); }, c.line, c.header, c.op);
        EXPECT_EQ(result, c.result) << c.op;
    }
}

struct FlashAlgCase {
    const char* op;
    int (*call)(FlashAlg&);
    uint16_t line;
    int result;
};

const FlashAlgCase kFlashAlgDefaults[] = {
    {"PowerUp", [](FlashAlg& a) { static_cast<KLAlgorithm&>(a).PowerUp(); return -1; }, 28, -1},
    {"PowerDown", [](FlashAlg& a) { static_cast<KLAlgorithm&>(a).PowerDown(); return -1; }, 34, -1},
    {"IDCheck", [](FlashAlg& a) { return a.IDCheck(); }, 40, 0},
    {"BlankCheck", [](FlashAlg& a) { return a.BlankCheck(); }, 47, 2},
    {"Erase", [](FlashAlg& a) { return a.Erase(); }, 54, 2},
    {"Program", [](FlashAlg& a) { return a.Program(); }, 61, 2},
    {"Protect", [](FlashAlg& a) { return a.Protect(); }, 68, 2},
    {"Verify", [](FlashAlg& a) { return a.Verify(); }, 75, 2},
    {"Read", [](FlashAlg& a) { return a.Read(); }, 82, 2},
    {"EraseBlock", [](FlashAlg& a) { return a.EraseBlock(0); }, 90, 0},
    {"ProgramBlock", [](FlashAlg& a) { return a.ProgramBlock(0); }, 98, 0},
    {"ProtectBlock", [](FlashAlg& a) { return a.ProtectBlock(0); }, 106, 0},
    {"Function1", [](FlashAlg& a) { return a.Function1(nullptr, 0); }, 115, 0},
    {"Function2", [](FlashAlg& a) { return a.Function2(nullptr, 0); }, 124, 0},
    {"Function3", [](FlashAlg& a) { return a.Function3(nullptr, 0); }, 133, 0},
    {"Op1", [](FlashAlg& a) { return a.Op1(nullptr, 0); }, 142, 0},
    {"Op2", [](FlashAlg& a) { return a.Op2(nullptr, 0); }, 151, 0},
    {"Op3", [](FlashAlg& a) { return a.Op3(nullptr, 0); }, 160, 0},
};

TEST_F(AlgTree, FlashAlgDefaultsReportTheirLineAndHeader) {
    TestFlashAlg alg;
    EXPECT_EQ(alg.AlgoTypeGet(), 2u);
    EXPECT_EQ(alg.APITypeGet(), PROG_API_FLASH);
    alg.ProgApiPtrSet(&Host());
    EXPECT_EQ(alg.FlashApiGet(), &Host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &Host());
    for (const FlashAlgCase& c : kFlashAlgDefaults) {
        int result = 0;
        ExpectNotProvided([&] { result = c.call(alg); }, c.line, kFA, c.op);
        EXPECT_EQ(result, c.result) << c.op;
    }
}

TEST_F(AlgTree, WithoutAHostDefaultsReportOnTheConsole) {
    TestFlashAlg64 alg;
    EXPECT_EQ(static_cast<FlashAlg&>(alg).IDCheck(), 0);
    EXPECT_EQ(alg.ReadSecProt(), 2);
    const auto lines = SimProgrammer::ConsoleLines();
    EXPECT_EQ(CountOf(lines, "Error at include/FlashAlg64.h line 39"), 1);
    EXPECT_EQ(CountOf(lines, "Error at include/FlashAlg64.h line 96"), 1);
    EXPECT_TRUE(Host().Errors().empty());
}

TEST_F(AlgTree, AHostWithoutFlashServicesIsNotRegistered) {
    BasicHost basic;
    TestFlashAlg64 alg;
    alg.ProgApiPtrSet(&basic);
    EXPECT_EQ(alg.ProgApiPtrGet(), &basic);
    EXPECT_EQ(alg.FlashApiGet(), nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    // The report cannot go to that host; it goes to the console, not through a null pointer.
    EXPECT_EQ(static_cast<FlashAlg&>(alg).Erase(), 2);
    EXPECT_EQ(CountOf(SimProgrammer::ConsoleLines(), "Error at include/FlashAlg64.h line 53"), 1);
}

TEST_F(AlgTree, BaseAlgorithmPowersTheSuppliesOfTheDeviceRecord) {
    BasicHost basic;
    TestKLAlg alg;
    EXPECT_EQ(alg.AlgoTypeGet(), 1u);
    EXPECT_EQ(alg.APITypeGet(), PROG_API_BASIC);
    alg.PowerUp();  // no host yet: nothing to call
    EXPECT_TRUE(basic.calls.empty());
    alg.ProgApiPtrSet(&basic);
    alg.PowerUp();
    alg.PowerDown();
    const std::vector<std::string> want = {"S1 330,1", "S2 800,1", "S3 315,1", "S1 0,1", "S2 0,1", "S3 0,1"};
    EXPECT_EQ(basic.calls, want);
}

TEST_F(AlgTree, BasicApiTypeDoesNotRegisterTheHost) {
    TestKLAlg alg;
    alg.ProgApiPtrSet(&Host());
    EXPECT_EQ(alg.ProgApiPtrGet(), &Host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST_F(AlgTree, InitializeTakesTheHostValues) {
    TestFlashAlg64 alg;
    SimProgrammer::ClearConsole();
    alg.Initialize();  // no host: nothing
    EXPECT_EQ(CountOf(SimProgrammer::ConsoleLines(), "KLAlgorithm Initialized"), 0);
    EXPECT_EQ(alg.HostValueGet(0), 0u);

    alg.ProgApiPtrSet(&Host());
    alg.Initialize();
    const BusAddr want[8] = {simmap::kDevBase,    simmap::kGangSktPort, simmap::kDevBase,
                             simmap::kGangSktPort, simmap::kDevBase,    simmap::kGangSktPort,
                             simmap::kGangComparePort, simmap::kGangCompareMask};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(alg.HostValueGet(i), want[i]) << i;
    EXPECT_EQ(CountOf(SimProgrammer::ConsoleLines(), "KLAlgorithm Initialized"), 1);
}

TEST_F(AlgTree, ConstructionIsAnnounced) {
    SimProgrammer::ClearConsole();
    TestKLAlg a;
    TestFlashAlg64 b;
    EXPECT_EQ(CountOf(SimProgrammer::ConsoleLines(), "KLAlgorithm Constructed"), 2);
}

TEST_F(AlgTree, IsSupportedAnswersImagePagingOnly) {
    TestFlashAlg64 alg;
    AlgImagePaging& paging = alg;
    int marker = 0;
    void* out = &marker;
    EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    out = &marker;
    EXPECT_FALSE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_ZW_STREAM, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(paging.IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), nullptr));
    EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
}

TEST_F(AlgTree, ImagePagingViewOfTheHostsPointer) {
    TestFlashAlg64 alg;
    KLAlgorithm* host = &alg;
    EXPECT_EQ(ImagePagingView(host), static_cast<AlgImagePaging*>(&alg));
    TestFlashAlg plain;
    EXPECT_EQ(ImagePagingView(&plain), nullptr);
}

class ArenaDestruct : public AlgTree, public ::testing::WithParamInterface<bool> {};

TEST_P(ArenaDestruct, DestructorRunsBeforeTheObjectsBlockGoesBack) {
    Host();  // the host takes the reports
    TestFlashAlg64 registrar;
    registrar.ProgApiPtrSet(&Host());
    const size_t errorsBefore = Host().Errors().size();

    void* mem = theLM_Phapi.AlignedBufGet(sizeof(ArenaOwnerAlg));
    ASSERT_NE(mem, nullptr);
    auto* obj = new (mem) ArenaOwnerAlg(GetParam());
    ASSERT_NE(obj->Child(), nullptr);
    ASSERT_EQ(theLM_Phapi.ArenaBlocksLive(), 2);
    KLAlgorithm* view = obj;
    // The host's pointer is not the start of the object's block.
    EXPECT_NE(static_cast<void*>(view), mem);

    SimProgrammer::ClearConsole();
    KLAlgorithm::AlgorithmDestruct(view);
    const std::vector<std::string> want = {"dtor with 2 blocks", "child freed, 1 left"};
    EXPECT_EQ(g_events, want);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
    EXPECT_EQ(Host().Errors().size(), errorsBefore);  // no release out of order
    EXPECT_EQ(CountOf(SimProgrammer::ConsoleLines(), "KLAlg Destruct: manual delete from LM_Phapi buffer"), 1);
    // The object's block is free again: the next one starts at the same place.
    void* again = theLM_Phapi.AlignedBufGet(8);
    EXPECT_EQ(again, mem);
    theLM_Phapi.AlignedBufFree(again);
}

// Whether the object answers its kind with or without the arena bit.
INSTANTIATE_TEST_SUITE_P(KindAnswer, ArenaDestruct, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "WithArenaBit" : "WithoutArenaBit");
                         });

struct KindCase {
    uint32_t kind;
    bool destroyed;
};

TEST_F(AlgTree, HeapObjectsAreDeletedByKind) {
    const KindCase cases[] = {{1, false}, {2, false}, {3, true}, {4, true},  {5, true},
                              {6, true},  {7, false}, {8, true}, {9, true}, {10, false}};
    SimProgrammer::ClearConsole();
    for (const KindCase& c : cases) {
        g_dtors = 0;
        auto* alg = new TestFlashAlg64(c.kind);
        KLAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(g_dtors, c.destroyed ? 1 : 0) << "kind " << c.kind;
        if (!c.destroyed) delete alg;
    }
    EXPECT_EQ(CountOf(SimProgrammer::ConsoleLines(), "KLAlg Destruct: manual delete from LM_Phapi buffer"), 0);
    KLAlgorithm::AlgorithmDestruct(nullptr);
}

TEST_F(AlgTree, ArenaBitIsHonouredForEveryDestroyedKind) {
    for (uint32_t kind : {3u, 6u, 9u}) {
        g_dtors = 0;
        void* mem = theLM_Phapi.AlignedBufGet(sizeof(TestFlashAlg64));
        ASSERT_NE(mem, nullptr);
        KLAlgorithm* alg = new (mem) TestFlashAlg64(kind, true);
        KLAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(g_dtors, 1) << "kind " << kind;
        EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0) << "kind " << kind;
    }
}

TEST_F(AlgTree, AnObjectWithNeitherViewIsLeftAlone) {
    g_dtors = 0;
    auto* heap = new NoViewAlg(false);
    KLAlgorithm::AlgorithmDestruct(heap);
    EXPECT_EQ(g_dtors, 0);
    delete heap;
    EXPECT_EQ(g_dtors, 1);

    g_dtors = 0;
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(NoViewAlg));
    ASSERT_NE(mem, nullptr);
    auto* placed = new (mem) NoViewAlg(true);
    KLAlgorithm::AlgorithmDestruct(placed);
    EXPECT_EQ(g_dtors, 0);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 1);  // its block is not given back under it
    placed->~NoViewAlg();
    theLM_Phapi.AlignedBufFree(mem);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
    EXPECT_TRUE(Host().Errors().empty());
}

}  // namespace
