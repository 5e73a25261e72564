// BBMgr_TI_XL_FFX3: two boot images (the TI X-Loader and its successor) written with
// skipping in front of a FlashFX 3.0 partition whose block maps (placed top down) describe
// that partition only: the header counts its blocks less its reserve, and a replaced block
// is entered relative to the partition's start.
#include <algorithm>
#include <vector>

#include "bbm/SectorSelection.h"
#include "phapi/LM_Phapi.h"
#include "schemes/flashfx_reloc/FlashFxCore.h"

namespace {

constexpr const char* kFile = "BBMgr_TI_XL_FFX3";

class BBMgr_TI_XL_FFX3 : public BBMgrDatalight_v3 {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_TI_XL_FFX3>(params, 0); }
    explicit BBMgr_TI_XL_FFX3(BB_SCHEME_CTOR_PARAMS)
        : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS, kFile, {"BBMgr_TI_XL_FFX3", flashfx::Placement::TopDown, false}) {}

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        m_Image1Start = 0;
        m_Image1Size = 52;
        m_Image2Start = 53;
        m_Image2Size = 56;
        m_FsStart = 165;
        SettingPresent("TI Parition: 1st Image Start Block", &m_Image1Start);
        SettingPresent("TI Partition: 1st Image Code Size (blocks)", &m_Image1Size);
        SettingPresent("TI Partition: 2nd Image Start Block", &m_Image2Start);
        SettingPresent("TI Partition: 2nd Image Code Size (blocks)", &m_Image2Size);
        SettingPresent("TI Partition: FS Image Start Block", &m_FsStart);
        MgrLogPrintf("1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_Image1Start),
                     static_cast<int>(m_Image1Size));
        MgrLogPrintf("2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_Image2Start),
                     static_cast<int>(m_Image2Size));
        MgrLogPrintf("FFX ptn, start at blk #%d\n", static_cast<int>(m_FsStart));
        // Each image with its padding before the next start, the file system inside the
        // device: else a padding would be negative or the partition would wrap.
        const uint64_t end1 = uint64_t{m_Image1Start} + m_Image1Size;
        const uint64_t end2 = uint64_t{m_Image2Start} + m_Image2Size;
        if (end1 > m_Image2Start || end2 > m_FsStart || m_FsStart >= m_dev_blocks) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Image 1 followed by 2 then File System");
            return rc;
        }
        m_Image1Pad = m_Image2Start - static_cast<uint32_t>(end1);
        m_Image2Pad = m_FsStart - static_cast<uint32_t>(end2);
        for (auto& map : m_ImageBlockMap) map.assign(m_dev_blocks, 0);
        {
            SectorSelection sel(m_flashapi_p);
            for (uint64_t b = end1; b < m_Image2Start; ++b) sel.Set(1, static_cast<uint32_t>(b), false);
            for (uint64_t b = end2; b < m_FsStart; ++b) sel.Set(1, static_cast<uint32_t>(b), false);
        }
        MapAreaSetUp();
        return rc;
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const BadBlkTable* list = m_BadBlkTable_p[s];
            const uint32_t n = ListedCount(s);
            const int label = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
            uint32_t below1 = 0, k1 = 0, k2 = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t b = list[j].dwBadBlk;
                below1 += b < m_Image1Start ? 1 : 0;
                k1 += b < m_Image2Start ? 1 : 0;
                k2 += b >= m_Image2Start && b < m_FsStart ? 1 : 0;
            }
            bool fail = true;
            if (n > m_blk_bad_max)
                MgrLogPrintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n), label,
                             static_cast<int>(m_blk_bad_max));
            else if (below1 > 0)
                // The blocks before the first image would run into its first block.
                MgrLogPrintf("Bad block before the 1st image on DUT%d \n", label);
            else if (k1 > m_Image1Pad)
                MgrLogPrintf("There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                             static_cast<int>(k1), label);
            else if (k2 > m_Image2Pad)
                MgrLogPrintf("There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                             static_cast<int>(k2), label);
            else
                fail = false;
            if (fail && FailSocket(s)) stop = true;
        }
        if (stop) return true;
        MapBlocks();
        return BMPBufferGenerate() != 0;
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (blk >= m_FsStart || m_ImageBlockMap[0].size() <= blk) {
            BBMgrDatalight_v3::BlockNumTranslate(blk, phys);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_ImageBlockMap[s][blk];
    }

protected:
    uint32_t MainBlocksField() const override { return Partition() - PartitionReserve(); }
    uint32_t ReservedField() const override { return PartitionReserve(); }
    uint32_t BlockSizeBytes() const override { return m_page_size * m_pages_per_block; }
    uint32_t ReplacedEntry(uint32_t b) const override { return flashfx::WithOddParity(b - m_FsStart, 31); }
    uint32_t ReplacedFrom() const override { return m_FsStart; }

private:
    uint32_t Partition() const { return m_dev_blocks - m_FsStart; }
    uint32_t PartitionReserve() const { return static_cast<uint32_t>(3ull * Partition() / 128); }

    // Each run takes consecutive good blocks from its start; the paddings map to 0 (they
    // are out of the job). A failed socket's run stops at the device's last block.
    void MapBlocks() {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::vector<uint32_t>& map = m_ImageBlockMap[s];
            std::fill(map.begin(), map.end(), 0);
            const BadBlkTable* list = m_BadBlkTable_p[s];
            const uint32_t n = ListedCount(s);
            const auto bad = [&](uint32_t b) {
                for (uint32_t j = 0; j < n; ++j)
                    if (list[j].dwBadBlk == b) return true;
                return false;
            };
            const auto run = [&](uint32_t first, uint32_t count, uint32_t start) {
                uint32_t phys = start;
                for (uint32_t L = first; L < first + count && L < map.size(); ++L) {
                    while (phys < m_last && bad(phys)) ++phys;
                    map[L] = phys;
                    if (phys < m_last) ++phys;
                }
            };
            run(0, m_Image1Start, 0);
            run(m_Image1Start, m_Image1Size, m_Image1Start);
            run(m_Image2Start, m_Image2Size, m_Image2Start);
        }
    }

    uint32_t m_Image1Start = 0, m_Image1Size = 52, m_Image2Start = 53, m_Image2Size = 56, m_FsStart = 165;
    uint32_t m_Image1Pad = 0, m_Image2Pad = 0;
    std::vector<uint32_t> m_ImageBlockMap[MAX_SOCKET_NUM];
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_TI_XL_FFX3, "TI X-Loader and FFX3.0", 0x8d, "..\\BBMgr_TI_XL_FFX3");
