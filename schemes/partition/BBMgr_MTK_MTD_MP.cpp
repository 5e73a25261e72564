// BBMgr_MTK_MTD_MP: the MTK MTD layout. The image's partitions lie one after the other in
// the image; each goes to the physical start its settings give in bytes, and every socket
// skips all of its bad blocks from block 0 upward, so bad blocks of an earlier partition
// move the later ones too. Image blocks outside every partition are never written.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "phapi/LM_Phapi.h"

namespace {

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_MTK_MTD_MP";
    static constexpr uint32_t kPartitions = 32;
    static constexpr uint32_t kUnused = 0xFFFFFFFFu;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MTK_MTD_MP>(params, 0); }

    explicit BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        zt_printf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    ~BBMgr_MTK_MTD_MP() override { zt_printf("BBMgr_MTK_MTD_MP: dtor\n"); }

    bool IsPartitionUsed(uint32_t n) const { return n < kPartitions && m_dwPhyStartBlock[n] != kUnused; }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        zt_printf("BBMgr_MTK_MTD_MP::Initialize()\n");
        // Main bytes only: the settings count the image without its spare areas.
        const uint64_t blockBytes = uint64_t{m_mainarea_sz_bytes} * m_pages_per_block;
        for (uint32_t n = 0; n < kPartitions; ++n) {
            m_dwDataStartBlock[n] = n == 0 ? 0 : m_dwDataStartBlock[n - 1] + m_dwDataBlocks[n - 1];
            m_dwPhyStartBlock[n] = kUnused;
            m_dwDataBlocks[n] = 0;
            char name[48];
            uint32_t value = 0;
            std::snprintf(name, sizeof name, "Partition %d Physical Start", static_cast<int>(n));
            if (SettingPresent(name, &value) && blockBytes != 0)
                m_dwPhyStartBlock[n] = static_cast<uint32_t>(value / blockBytes);
            value = 0;
            std::snprintf(name, sizeof name, "Partition %d Data Size", static_cast<int>(n));
            if (SettingPresent(name, &value) && blockBytes != 0)
                m_dwDataBlocks[n] = static_cast<uint32_t>(value / blockBytes);
            if (IsPartitionUsed(n))
                MgrLogPrintf("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", static_cast<int>(n),
                             static_cast<int>(m_dwPhyStartBlock[n]), static_cast<int>(m_dwDataStartBlock[n]),
                             static_cast<int>(m_dwDataBlocks[n]));
        }
        // Image blocks of no partition are padding the target never sees.
        if (m_flashapi_p != nullptr) {
            const uint32_t blocks = NumBlocksProgGet();
            for (uint32_t b = 0; b < blocks; ++b)
                if (m_flashapi_p->SectorSelectedGet(1, b) != 0 && PartitionOf(b) == kPartitions)
                    m_flashapi_p->SectorSelectSet(1, b, 0);
            m_flashapi_p->SectorSelectApply();
        }
        MgrLogPrintf("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
        MgrLogPrintf("Please note FW >= 5.35.00 required!!!!\n");
        return rc;
    }

    uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (phys == nullptr) {
            SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: phys != NULL");
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
        const uint32_t n = PartitionOf(blk);
        if (n == kPartitions) {
            zt_printf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(blk));
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return;
        }
        // A start past 32-bit block numbers is past the device in any case.
        const uint64_t p = uint64_t{blk} - m_dwDataStartBlock[n] + m_dwPhyStartBlock[n];
        BlockNumTranslate_Skip(p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(p), phys, 0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (phys[s] < m_dev_blocks) continue;
            zt_printf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(blk), s, static_cast<int>(phys[s]), static_cast<int>(m_dev_blocks));
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            break;
        }
    }

    uint32_t m_dwPhyStartBlock[kPartitions] = {};
    uint32_t m_dwDataStartBlock[kPartitions] = {};
    uint32_t m_dwDataBlocks[kPartitions] = {};

private:
    // The lowest-numbered used partition whose image blocks hold blk; kPartitions if none.
    uint32_t PartitionOf(uint32_t blk) const {
        for (uint32_t n = 0; n < kPartitions; ++n) {
            if (!IsPartitionUsed(n)) continue;
            if (blk >= m_dwDataStartBlock[n] && uint64_t{blk} < uint64_t{m_dwDataStartBlock[n]} + m_dwDataBlocks[n])
                return n;
        }
        return kPartitions;
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK_MTD_MP, "MTK_MTD_MP", 0xd5, "..\\BBMgr_MTK_MTD_MP");
