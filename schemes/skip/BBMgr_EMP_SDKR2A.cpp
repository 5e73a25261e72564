// BBMgr_EMP_SDKR2A: the skip layout for the EMP file system. A bad block is one marked
// in all of spare words 0, 1 and 5; blocks 0 and 1 hold the file system's MBBS and IFBS
// and must be good, so a socket where either is bad fails at power-up.
#include <cstdio>
#include <initializer_list>

#include "bbm/SpecialMarkTable.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_EMP_SDKR2A : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_EMP_SDKR2A";
    static constexpr uint32_t kEntries = 9;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_EMP_SDKR2A>(params, 0);
    }

    explicit BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_EMP_SDKR2A:\tdtor\n") {}

    // The same table on 8- and 16-bit devices, built once.
    int Initialize() override {
        const int rc = BBMgr_Skip::Initialize();
        if (m_marks.Exists()) return rc;
        if (!m_marks.Allocate(m_flashapi_p, kEntries)) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block mark table.");
            return 0;
        }
        if (m_dev_word_size == 1 || m_dev_word_size == 2) {
            for (uint32_t i : {0u, 1u, 5u}) m_marks.Set(i, SPBBM_LOW_ALL);
            m_marks.Set(6, SPBBM_END);
        } else {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "device\tdata width specified niether 16\tnor\t8!?");
        }
        return rc;
    }

    // After the base checks: every listed block 0 or 1 fails its socket; the sockets are
    // numbered from 1 here.
    bool BadBlocksReadNotify() override {
        if (BBMgr_Skip::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t n = ListedCount(s);
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                if (b > 1 || m_flashapi_p == nullptr) continue;
                char text[48];
                std::snprintf(text, sizeof text, "\t%s block of DUT%d\tis bad\n", b == 0 ? "MBBS" : "IFBS", s + 1);
                m_flashapi_p->EventLogWrite(text);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 0) == 0)
                    stop = true;
            }
        }
        return stop;
    }

    int HasSpecialBBmark() override { return 1; }
    const uint16_t* GetSpecialBBmark() override { return m_marks.Codes(); }

private:
    SpecialMarkTable m_marks;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_EMP_SDKR2A, "EMP File System for SDKR2A", 0x92, "..\\BBMgr_EMP_SDKR2A");
