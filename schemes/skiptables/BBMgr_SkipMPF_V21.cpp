// "Skip with Partition V21 style": the 28-partition layout in pages with a special range
// of logical blocks laid out in pairs: inside it a physical pair is used only when both
// blocks are good, so two consecutive logical blocks always land on two consecutive
// physical blocks. The pair rule applies to the partition that holds the whole range.
#include "schemes/skiptables/PartitionSkip.h"

namespace {

constexpr pskip::PartitionSkipRow kV21Row = {
    {"SMP", "SMP Partition Number", 28, pskip::Unit::Pages, true},
    pskip::Selection::GapsThenOutside,
    pskip::MarkRule::Settings,
    64,
    mpf::FailLine::Dut,
    true,
    "BBMgr_SkipMPF_V21",
    "BBMgr_SkipMPF_V21: dtor\n",
};

class BBMgr_SkipMPF_V21 : public PartitionSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_SkipMPF_V21>(params, 0); }
    explicit BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_PARAMS) : PartitionSkip(BB_SCHEME_CTOR_ARGS, kV21Row) {}

    uint32_t m_dwSpecialRangeStart = 0;
    uint32_t m_dwSpecialRangeEnd = 0;

protected:
    void BaseInitialized() override {
        m_rangeValid = false;
        m_dwSpecialRangeStart = 509;
        m_dwSpecialRangeEnd = 3708;
        SettingPresent("SWP: Special Range Start Block", &m_dwSpecialRangeStart);
        SettingPresent("SWP: Special Range End Block", &m_dwSpecialRangeEnd);
        if (m_dwSpecialRangeEnd < m_dwSpecialRangeStart) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Unexpected setting for SWP: Special Range End Block");
            return;
        }
        if ((m_dwSpecialRangeEnd - m_dwSpecialRangeStart) % 2 == 0) {
            Report(ERR_ALG_RUNTIME, __LINE__, "The special Range must have even number of blocks!");
            return;
        }
        m_rangeValid = true;
    }

    void WalkPartition(int s, uint32_t index, const uint32_t* bad, uint32_t count, uint32_t* map) override {
        const uint32_t start = m_dwPartitionStart[index];
        const uint32_t end = m_dwPartitionEnd[index];
        if (!m_rangeValid || m_dwSpecialRangeStart < start || m_dwSpecialRangeEnd > end) {
            PartitionSkip::WalkPartition(s, index, bad, count, map);
            return;
        }
        auto put = [&](uint64_t k, uint64_t p) { map[k] = p < m_dev_blocks ? static_cast<uint32_t>(p) : pskip::kNoBlock; };
        uint32_t l = 0;
        uint64_t m = start;
        for (uint64_t k = start; k <= end;) {
            while (l < count && bad[l] < m) ++l;
            if (k >= m_dwSpecialRangeStart && k <= m_dwSpecialRangeEnd) {
                // A pair with a bad block is skipped whole.
                while (l < count && (bad[l] == m || bad[l] == m + 1)) {
                    m += 2;
                    while (l < count && bad[l] < m) ++l;
                }
                put(k, m);
                put(k + 1, m + 1);
                k += 2;
                m += 2;
            } else {
                while (l < count && bad[l] == m) {
                    ++m;
                    ++l;
                }
                put(k, m);
                ++k;
                ++m;
            }
        }
    }

private:
    bool m_rangeValid = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SkipMPF_V21, "Skip with Partition V21 style", 0xd7, "..\\BBMgr_SkipMPF_V21");
