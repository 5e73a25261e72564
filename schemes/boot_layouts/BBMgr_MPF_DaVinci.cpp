// "MPF - Davinci" (0x11c): TI DaVinci boot images. The first two partitions keep every
// block in place; later partitions skip bad blocks. Blocks below "Kernel Block #" are the
// boot area, and the image must carry the boot loader's signature ED AC A1 at bytes 1..3 of
// block 1, page 0. Only each partition's data blocks are programmed.
#include "schemes/boot_layouts/InPlaceMap.h"

namespace {

constexpr inplace::InPlaceRow kDaVinciRow = {
    "BBMgr_MPF_DaVinci",
    "BBMgr_MPF_DaVinci: dtor\n",
    2,
    false,
    true,
    "Device bad block igored DUT %x block#: %x",
};

}  // namespace

class BBMgr_MPF_DaVinci : public InPlaceScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MPF_DaVinci>(params, 0); }
    explicit BBMgr_MPF_DaVinci(BB_SCHEME_CTOR_PARAMS) : InPlaceScheme(BB_SCHEME_CTOR_ARGS, kDaVinciRow) {
        m_inPlace = 2;
    }

    int Initialize() override {
        m_dwKernelBlock = 50;
        m_dwDebugLevel = 1;
        SettingPresent("Kernel Block #", &m_dwKernelBlock);
        SettingPresent("Debug Messages in Eventlog", &m_dwDebugLevel);
        MgrLogPrintf("BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d", __DATE__, __TIME__,
                     static_cast<int>(m_dwKernelBlock), static_cast<int>(m_dwDebugLevel));
        const int rc = BadBlockMgr::Initialize();
        if (m_flashapi_p == nullptr || !ReadPartitions()) return rc;
        for (uint32_t b = 0; b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
        for (uint32_t j = 0; j < m_dwNumPartitions; ++j) {
            if (!IsPartitionUsed(j)) continue;
            // The checks leave Length inside the partition; a partition without End only
            // selects blocks of the device.
            for (uint32_t k = 0; k < m_dwPartitionLength[j]; ++k) {
                const uint64_t b = uint64_t{m_dwPartitionStart[j]} + k;
                if (b >= m_dev_blocks) break;
                m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(b), 1);
            }
        }
        m_flashapi_p->SectorSelectApply();
        AllocateMapsAndMarks();
        return rc;
    }

    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        mode = DATA_MODE_GANG;
        if (data == nullptr || data[0] == nullptr) return;  // the base has reported why
        if (blk == 1 && page == 0 && blk < m_dwKernelBlock && !BlankCheckRunning()) CheckSignature(data[0]);
        ExcludeBadBlocks(blk, page, mode, data);
    }

    uint32_t m_dwKernelBlock = 50;

private:
    // The boot loader's signature; a 0x00 among bytes 1..3 leaves the page unchecked.
    void CheckSignature(const unsigned char* p) {
        if (p[1] == 0 || p[2] == 0 || p[3] == 0) return;
        if (p[1] == 0xED && p[2] == 0xAC && p[3] == 0xA1) return;
        MgrLogPrintf("Image does not have proper Signature- %2X %2X %2X %2X!", p[1], p[2], p[3], p[4]);
        Report(ERR_ALG_SETUP, __LINE__, "Signature missing in image.");
    }
};

BB_REGISTER_SCHEME(BBMgr_MPF_DaVinci, "MPF - Davinci", 0x11c, "..\\BBMgr_MPF_DaVinci");
