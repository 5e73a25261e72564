// The fuzz job's checks: a stand-in scheme, registered for the test only, does one wrong
// thing, and the job reports exactly that as a finding.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "platform/FlashProgAPI.h"
#include "fuzz/FuzzJob.h"
#include "phapi/LM_Phapi.h"

namespace {

constexpr uint32_t kStandInId = 0x7E02;

enum class Fault { None, KeepsHostBuffer, FreesTwice, LongEventLine, KeepsArenaBlock, ReadsData, NotesDevice };
Fault g_fault = Fault::None;

// What the stand-in's SFDataGet of "Fuzz data A" and "Fuzz data B" answered: the bytes up
// to and with the first zero byte, or nothing when the setting was missing.
struct DataSeen {
    bool present = false;
    std::vector<uint8_t> bytes;
};
DataSeen g_seen[2];

// The device the stand-in's set-up was given: blocks, pages a block, main words a page,
// bytes a word.
struct DeviceSeen {
    uint32_t blocks = 0, pagesPerBlock = 0, pageWords = 0, wordBytes = 0;
    bool operator==(const DeviceSeen&) const = default;
};
DeviceSeen g_device;

DataSeen ReadData(FlashProgAPI* api, const char* name, size_t limit) {
    DataSeen d;
    unsigned char* p = nullptr;
    if (api->SFDataGet(name, &p) == 0 || p == nullptr) return d;
    d.present = true;
    for (size_t i = 0; i < limit; ++i) {
        d.bytes.push_back(p[i]);
        if (p[i] == 0) break;
    }
    api->BufferFree(p);
    return d;
}

class StandInScheme : public BBMgr_None {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<StandInScheme>(p, 0); }
    explicit StandInScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_None(BB_SCHEME_CTOR_ARGS) {}
    int Initialize() override {
        const int rc = BBMgr_None::Initialize();
        switch (g_fault) {
        case Fault::None: break;
        case Fault::KeepsHostBuffer: m_flashapi_p->BufferAlloc(40); break;
        case Fault::FreesTwice: {
            void* p = m_flashapi_p->BufferAlloc(8);
            m_flashapi_p->BufferFree(p);
            m_flashapi_p->BufferFree(p);
            break;
        }
        case Fault::LongEventLine: m_flashapi_p->EventLogWrite(std::string(120, 'x').c_str()); break;
        case Fault::KeepsArenaBlock: theLM_Phapi.AlignedBufGet(16); break;
        case Fault::NotesDevice: g_device = {m_dev_blocks, m_pages_per_block, m_page_size, m_dev_word_size}; break;
        case Fault::ReadsData:
            g_seen[0] = ReadData(m_flashapi_p, "Fuzz data A", 16);
            g_seen[1] = ReadData(m_flashapi_p, "Fuzz data B", 16);
            break;
        }
        return rc;
    }
};

const BadBlockMgr::BBSchemeRecord kStandIn{"Fuzz stand-in", kStandInId, "..\\StandIn", &StandInScheme::Construct};
bool StandInQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer) {
    return BadBlockMgr::BBSchemeQueryAnswer(kStandIn, q, answer);
}

struct FindingCase {
    const char* name;
    Fault fault;
    const char* finding;  // the one finding expected, "" for none
};

void PrintTo(const FindingCase& c, std::ostream* os) { *os << c.name; }

// The stand-in registered for the test's length.
class StandInRegistered : public ::testing::Test {
protected:
    void SetUp() override {
        m_count = BadBlockMgr::BBSchemeCount();
        ASSERT_GT(BadBlockMgr::AddBBScheme(&StandInQuery), 0);
    }
    void TearDown() override {
        BadBlockMgr::BBSchemeRegistryTruncate(m_count);
        g_fault = Fault::None;
    }
    int m_count = 0;
};

class FuzzJobFindings : public StandInRegistered, public ::testing::WithParamInterface<FindingCase> {};

TEST_P(FuzzJobFindings, ReportsWhatTheSchemeDidWrong) {
    g_fault = GetParam().fault;
    // The stand-in's ID, the word path, one image block, no operations: set-up, power-up
    // and power-down only.
    const std::vector<uint8_t> input = {kStandInId & 0xFF, kStandInId >> 8, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::string> findings = fuzzjob::RunInput(input.data(), input.size());
    const std::string want = GetParam().finding;
    if (want.empty()) {
        EXPECT_TRUE(findings.empty()) << findings.front();
        return;
    }
    std::string all;
    for (const std::string& f : findings) all += f + "\n";
    ASSERT_EQ(findings.size(), 1u) << all;
    EXPECT_EQ(findings[0].rfind("scheme 0x7E02: ", 0), 0u) << findings[0];
    EXPECT_NE(findings[0].find(want), std::string::npos) << findings[0];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FuzzJobFindings,
    ::testing::Values(FindingCase{"Clean", Fault::None, ""},
                      FindingCase{"HostBufferKept", Fault::KeepsHostBuffer, "host buffer of 40 bytes"},
                      FindingCase{"DoubleFree", Fault::FreesTwice, "host interface misuse: BufferFree"},
                      FindingCase{"LongEventLine", Fault::LongEventLine, "EventLogWrite: line of 120"},
                      FindingCase{"ArenaBlockKept", Fault::KeepsArenaBlock, "arena blocks left after the job"}),
    [](const ::testing::TestParamInfo<FindingCase>& info) { return std::string(info.param.name); });

// The data-setting pool reaches a scheme the way the host hands a data setting out: its
// bytes followed by a zero byte, in the order the job asks for the names.
struct DataCase {
    const char* name;
    std::vector<uint8_t> pool;  // the input's data pool (after its length byte)
    DataSeen a, b;
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

class FuzzJobData : public StandInRegistered, public ::testing::WithParamInterface<DataCase> {};

TEST_P(FuzzJobData, ReachesTheSchemeAsBytesAndAZero) {
    g_fault = Fault::ReadsData;
    g_seen[0] = g_seen[1] = DataSeen{};
    const DataCase& c = GetParam();
    // The stand-in, word path, no bad blocks, faults or operations, no settings, then the
    // data pool.
    std::vector<uint8_t> input = {kStandInId & 0xFF, kStandInId >> 8, 0, 0, 0, 0, 0, 0, 0,
                                  static_cast<uint8_t>(c.pool.size())};
    input.insert(input.end(), c.pool.begin(), c.pool.end());
    const std::vector<std::string> findings = fuzzjob::RunInput(input.data(), input.size());
    for (const std::string& f : findings) ADD_FAILURE() << f;
    EXPECT_EQ(g_seen[0].present, c.a.present);
    EXPECT_EQ(g_seen[0].bytes, c.a.bytes);
    EXPECT_EQ(g_seen[1].present, c.b.present);
    EXPECT_EQ(g_seen[1].bytes, c.b.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Pools, FuzzJobData,
    ::testing::Values(
        DataCase{"TextThenMissing", {3, 'a', 'b', 'c', 0}, {true, {'a', 'b', 'c', 0}}, {}},
        DataCase{"BytesThenText", {2, 0xFE, 0x01, 1, 'x'}, {true, {0xFE, 0x01, 0}}, {true, {'x', 0}}},
        DataCase{"InnerZeroEndsTheText", {3, 'p', 0, 'q'}, {true, {'p', 0}}, {}},
        // 0xFF: a setting that is there and empty, as a host hands out an empty file.
        DataCase{"EmptyThenCutShort", {0xFF, 5, 'z'}, {true, {0}}, {true, {'z', 0}}},
        DataCase{"EmptyPool", {}, {}, {}}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// The path byte's bits 5-7 choose the devices, and the engine runs on them through the
// records of that geometry: the stand-in sees the device's blocks and page size.
struct GeometryCase {
    const char* name;
    uint8_t code;
    DeviceSeen device;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class FuzzJobGeometry : public StandInRegistered, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(FuzzJobGeometry, TheEngineRunsOnTheChosenDevice) {
    g_fault = Fault::NotesDevice;
    g_device = {};
    // The stand-in on the word path, the geometry in bits 5-7; power-up and power-down.
    const std::vector<uint8_t> input = {kStandInId & 0xFF, kStandInId >> 8, static_cast<uint8_t>(GetParam().code << 5),
                                        0, 0, 0, 0, 0, 0, 0};
    for (const std::string& f : fuzzjob::RunInput(input.data(), input.size())) ADD_FAILURE() << f;
    EXPECT_EQ(g_device.blocks, GetParam().device.blocks);
    EXPECT_EQ(g_device.pagesPerBlock, GetParam().device.pagesPerBlock);
    EXPECT_EQ(g_device.pageWords, GetParam().device.pageWords);
    EXPECT_EQ(g_device.wordBytes, GetParam().device.wordBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FuzzJobGeometry,
    ::testing::Values(GeometryCase{"Large2048On64Blocks", 0, {64, 64, 2048, 1}},
                      GeometryCase{"Small512x8", 1, {128, 32, 512, 1}},
                      GeometryCase{"Small512x16", 2, {128, 32, 256, 2}},
                      GeometryCase{"Large2048x16", 3, {64, 64, 1024, 2}},
                      GeometryCase{"Large4096x128", 4, {64, 128, 4096, 1}},
                      GeometryCase{"Large2048MarkByte0", 5, {128, 64, 2048, 1}},
                      GeometryCase{"Small512x16On64Blocks", 6, {64, 32, 256, 2}},
                      GeometryCase{"Fmnd1g08u3b", 7, {1024, 64, 2048, 1}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

}  // namespace
