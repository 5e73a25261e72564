// BBMgrDatalight_v41_OMAP: the FlashFX Pro 3.0 block maps with map-page spare byte 3 = 0x00
// and the first "OMAP ECC Block Cnt" blocks written without the device's on-chip ECC.
#include "phapi/LM_Phapi.h"
#include "schemes/flashfx_reloc/FlashFxCore.h"

namespace {

constexpr const char* kFile = "BBMgr_Datalight_v41_OMAP";

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgrDatalight_v41_OMAP>(params, 0);
    }
    explicit BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS)
        : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS, kFile,
                            {"BBMgrDatalight_v3", flashfx::Placement::HighestPair, true}) {
        zt_printf("BBMgrDatalight_v41_OMAP construct\n");
    }
    ~BBMgrDatalight_v41_OMAP() override { zt_printf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    int Initialize() override {
        zt_printf("BBMgrDatalight_v41_OMAP Initialize()\n");
        const int rc = BBMgrDatalight_v3::Initialize();
        m_OmapEccBlockCnt = 4;
        SettingPresent("OMAP ECC Block Cnt", &m_OmapEccBlockCnt);
        m_EccPos = 2;
        uint32_t v = 0;
        if (SettingPresent("ECC store from", &v)) {
            const int64_t limit = int64_t{m_spare_sz_bytes} - int64_t{m_mainarea_sz_bytes / 512} * 3;
            if (int64_t{v} < limit)
                m_EccPos = v;
            else
                MgrLogPrintf("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                             static_cast<int>(v), static_cast<int>(limit - 1));
        }
        MgrLogPrintf("OMAP ECC result store from #%d byte of spare area, 0 based.\n", static_cast<int>(m_EccPos));
        return rc;
    }
    int QueryExpOnChipECCState(uint32_t blk) override { return blk < m_OmapEccBlockCnt ? 0 : 0xF; }

protected:
    void MapPageFinish(unsigned char* page, int copy) override {
        (void)copy;
        if (m_spare_sz_bytes > 3) page[m_mainarea_sz_bytes + 3] = 0x00;
    }

private:
    uint32_t m_OmapEccBlockCnt = 4;
    uint32_t m_EccPos = 2;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrDatalight_v41_OMAP, "FlashFX Pro 4.1 with OMAP", 0xd4, "..\\BBMgr_Datalight_v41_OMAP");
