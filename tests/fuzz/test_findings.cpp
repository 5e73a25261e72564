// The fuzz job's checks: a stand-in scheme, registered for the test only, does one wrong
// thing, and the job reports exactly that as a finding.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "fuzz/FuzzJob.h"
#include "phapi/LM_Phapi.h"

namespace {

constexpr uint32_t kStandInId = 0x7E02;

enum class Fault { None, KeepsHostBuffer, FreesTwice, LongEventLine, KeepsArenaBlock };
Fault g_fault = Fault::None;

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

class FuzzJobFindings : public ::testing::TestWithParam<FindingCase> {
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

}  // namespace
