// BBMgr_NC_L300_04: the v2.1 layout whose partition 0 is written one to one, a bad block
// left out on its socket instead of skipped; a socket with block 7 bad fails at every
// further used partition, and a 16-bit device's mark position indexes the table directly.
#include <algorithm>
#include <cstdio>

#include "schemes/multipartition/MpfCountScheme.h"

namespace {

class BBMgr_NC_L300_04 : public MpfCountScheme {
public:
    static constexpr mpf::CountRow kRow = {mpf::ShortageTest::Unsigned, mpf::MarkPosition16::Direct,
                                           "BBMgr_NC_L300_04", "BBMgr_NC_L300_04: dtor\n"};
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_NC_L300_04>(params, 0); }
    explicit BBMgr_NC_L300_04(BB_SCHEME_CTOR_PARAMS) : MpfCountScheme(BB_SCHEME_CTOR_ARGS, kRow) {}

protected:
    void MapPartition(int s, uint32_t i, uint32_t* map, const uint32_t* bad, uint32_t count) override {
        if (i == 0) {
            MapOneToOne(map, bad, count);
            return;
        }
        if (!IsPartitionUsed(i)) return;
        const uint32_t inRange = CountIn(bad, count, m_dwPartitionStart[i], m_dwPartitionEnd[i]);
        m_dwPartitionBadBlks[s][i] = inRange;
        if (inRange > m_dwPartitionSize[i] - m_dwPartitionLength[i])
            mpf::ReportShortage(*this, mpf::FailLine::Dut, i, s);
        if (std::binary_search(bad, bad + count, 7u)) {
            char line[48];
            std::snprintf(line, sizeof line, "Block#7 is bad on DUT%d \n",
                          static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            FailSocket(s, line);
        }
        WalkPartition(i, map, bad, count);
    }

private:
    // Partition 0 whatever its Start: image block x + offset holds block x, or nothing on a
    // socket where x is bad.
    void MapOneToOne(uint32_t* map, const uint32_t* bad, uint32_t count) const {
        const int64_t o = m_data_offset_blocks;
        const int64_t first = std::max<int64_t>(static_cast<int32_t>(m_dwPartitionStart[0]), -o);
        const int64_t last = std::min<int64_t>(static_cast<int32_t>(m_dwPartitionEnd[0]), int64_t{m_dev_blocks} - 1 - o);
        for (int64_t x = first; x <= last; ++x) {
            const bool none = x < 0 || std::binary_search(bad, bad + count, static_cast<uint32_t>(x));
            map[x + o] = none ? mpf::kNoBlock : static_cast<uint32_t>(x);
        }
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_NC_L300_04, "NComputing L300 0.4", 0xb6, "..\\BBMgr_NC_L300_04");
