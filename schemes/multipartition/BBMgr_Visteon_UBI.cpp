// BBMgr_Visteon_UBI: the 256-partition Visteon layout for UBI volumes. Partitions from
// "MTD1 Start block" on never fail a socket for bad blocks and never spill past their End:
// their logical blocks left without a good block stay unwritten on that socket (the event
// log counts the data blocks so lost), while the other sockets write the image.
#include <algorithm>
#include <cstdio>

#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::BelowMtd1, mpf::WalkBound::End,
                             mpf::FailLine::Skt, mpf::MarkTable::PerSpareByte, mpf::kPagesCore, true,
                             mpf::MarkWhen::Always, "BBMgr_Visteon_UBI", "BBMgr_Visteon_UBI: dtor\n"};

class BBMgr_Visteon_UBI : public MpfScheme<256> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Visteon_UBI>(params, 0); }
    explicit BBMgr_Visteon_UBI(BB_SCHEME_CTOR_PARAMS) : MpfScheme<256>(BB_SCHEME_CTOR_ARGS, kRow) {}

    // The layout, then the optional first blocks of the four MTD areas; only the first
    // one is used (the start of the UBI area).
    int Initialize() override {
        const int rc = MpfScheme<256>::Initialize();
        uint32_t* const mtd[4] = {&m_mtd1StartBlock, &m_MTD2_StartBLK, &m_MTD3_StartBLK, &m_MTD4_StartBLK};
        for (unsigned k = 0; k < 4; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "MTD%u Start block", k + 1);
            if (SettingPresent(name, mtd[k])) dbgprintf("m_MTD%u_StartBLK=%x\n", k + 1, static_cast<unsigned>(*mtd[k]));
        }
        return rc;
    }

    // The maps, then per socket the count of each UBI partition's data blocks that found
    // no block up to its End.
    bool BadBlocksReadNotify() override {
        const bool stop = MpfScheme<256>::BadBlocksReadNotify();
        if (stop) return stop;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t* map = m_dwBlockMap[s];
            if (map == nullptr) continue;
            for (uint32_t i = 0; i < kPartitions; ++i) {
                if (!IsPartitionUsed(i) || ShortageChecked(i)) continue;
                const uint32_t start = m_dwPartitionStart[i];
                const uint64_t dataEnd = uint64_t{start} + m_dwPartitionLength[i];
                const uint64_t last = std::min<uint64_t>({dataEnd, uint64_t{m_dwPartitionEnd[i]} + 1, m_dev_blocks});
                uint32_t lost = 0;
                for (uint64_t k = start; k < last; ++k) lost += map[k] == mpf::kNoBlock ? 1 : 0;
                if (lost != 0)
                    MgrLogPrintf("UBI partition %d on SKT %d: %d data blocks not written \n", static_cast<int>(i),
                                 static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)), static_cast<int>(lost));
            }
        }
        return stop;
    }

    // Error 40, and nothing given, for a page outside the device or the block. A socket
    // whose map has no block for blk writes nothing; the others write the image page.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        mode = DATA_MODE_GANG;
        if (blk >= NumBlocksProgGet() || page >= m_pages_per_block) {
            if (data != nullptr)
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
            Report(ERR_OUT_OF_BLOCKS, __LINE__, nullptr);
            return;
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (data == nullptr) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_dwBlockMap[s] != nullptr && m_dwBlockMap[s][blk] != mpf::kNoBlock) continue;
            mode = DATA_MODE_SET;
            data[s] = nullptr;
        }
    }

    uint32_t m_MTD2_StartBLK = 0;
    uint32_t m_MTD3_StartBLK = 0;
    uint32_t m_MTD4_StartBLK = 0;

protected:
    void GapChosen(uint32_t index, uint32_t gap) override {
        const bool used = IsPartitionUsed(index);
        if (used && index != kPartitions - 1) dbgprintf("PassCCCCC\n");
        if (index == 0 || (!used && IsPartitionUsed(index - 1)))
            dbgprintf("m_dwPad[%d]=%x\n", static_cast<int>(index), static_cast<unsigned>(gap));
    }
    void BlockLeftUnmapped(int, uint32_t logical, uint64_t p) override {
        if (p >= m_mtd1StartBlock) dbgprintf("m_dwBlockMap[3][%x]=%x\n", static_cast<unsigned>(logical), 0xFFFFFFFFu);
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Visteon_UBI, "BBM_Visteon_UBI", 0x114, "..\\BBMgr_Visteon_UBI");
