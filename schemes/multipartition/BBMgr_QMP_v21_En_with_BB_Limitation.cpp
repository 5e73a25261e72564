// BBMgr_QMP_v21_En_with_BB_Limitation: the v2.1 layout where each of the first 16
// partitions is written only with a limitation area ("BBL Partition <N> Start / End /
// Maximum Num of BB Allowed", N = index + 1): a socket with more listed bad blocks inside
// the area than allowed fails. A partition without an area is not mapped, so it writes
// nothing on any socket.
#include <cstdio>
#include <new>

#include "schemes/multipartition/MpfCountScheme.h"

namespace {

class BBMgr_QMP_v21_En_with_BB_Limitation : public MpfCountScheme {
public:
    static constexpr uint32_t kAreas = 16;
    static constexpr mpf::CountRow kRow = {mpf::ShortageTest::Signed, mpf::MarkPosition16::Halved,
                                           "BBMgr_QMP_v21_En_with_BB_Limitation",
                                           "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n"};
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_QMP_v21_En_with_BB_Limitation>(params, 0);
    }
    explicit BBMgr_QMP_v21_En_with_BB_Limitation(BB_SCHEME_CTOR_PARAMS) : MpfCountScheme(BB_SCHEME_CTOR_ARGS, kRow) {}
    ~BBMgr_QMP_v21_En_with_BB_Limitation() override { FreeCounts(); }

    int Initialize() override {
        for (uint32_t a = 0; a < kAreas; ++a) {
            m_dwBBLStart[a] = m_dwBBLEnd[a] = m_dwBBLMaxBad[a] = 0xFFFFFFFFu;
            char name[64];
            std::snprintf(name, sizeof name, "BBL Partition %u Start", static_cast<unsigned>(a + 1));
            SettingPresent(name, &m_dwBBLStart[a]);
            std::snprintf(name, sizeof name, "BBL Partition %u End", static_cast<unsigned>(a + 1));
            SettingPresent(name, &m_dwBBLEnd[a]);
            std::snprintf(name, sizeof name, "BBL Partition %u Maximum Num of BB Allowed", static_cast<unsigned>(a + 1));
            SettingPresent(name, &m_dwBBLMaxBad[a]);
            if (m_dwBBLEnd[a] != 0xFFFFFFFFu && m_dwBBLEnd[a] > m_dev_blocks)
                Report(ERR_ALG_RUNTIME, __LINE__, "BBL Partition End Address exceeds device size.");
        }
        const int rc = MpfCountScheme::Initialize();
        FreeCounts();
        bool ok = true;
        for (uint32_t*& c : m_dwBBLBadBlks) {
            if (m_num_partitions != 0) c = new (std::nothrow) uint32_t[m_num_partitions]();
            ok = ok && (m_num_partitions == 0 || c != nullptr);
        }
        if (!ok) {
            // Without the counts no partition is mapped.
            Report(ERR_ALG_RUNTIME, __LINE__, "Not Enough Available Memory.");
            FreeCounts();
        }
        return rc;
    }

    uint32_t m_dwBBLStart[kAreas] = {};
    uint32_t m_dwBBLEnd[kAreas] = {};
    uint32_t m_dwBBLMaxBad[kAreas] = {};
    uint32_t* m_dwBBLBadBlks[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

protected:
    void MapPartition(int s, uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count) override {
        if (m_dwBBLBadBlks[s] != nullptr) m_dwBBLBadBlks[s][i] = 0;
        // Partitions from index 16 on have no area.
        if (!IsPartitionUsed(i) || i >= kAreas || m_dwBBLStart[i] == 0xFFFFFFFFu || m_dwBBLBadBlks[s] == nullptr) return;
        const uint32_t inArea = CountIn(bad, count, m_dwBBLStart[i], m_dwBBLEnd[i]);
        m_dwBBLBadBlks[s][i] = inArea;
        if (inArea > m_dwBBLMaxBad[i]) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "Actual numbers of BB are over max number of BB allowed in the Special Area  %d on DUT%d \n",
                          static_cast<int>(i + 1), static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            FailSocket(s, line);
        }
        CountTestAndWalk(s, i, map, bad, count);
    }

private:
    void FreeCounts() {
        for (uint32_t*& c : m_dwBBLBadBlks) {
            delete[] c;
            c = nullptr;
        }
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_QMP_v21_En_with_BB_Limitation, "QMP v21 En with BB Limitation", 0x12a,
                   "..\\BBMgr_QMP_v21_En_with_BB_Limitation");
