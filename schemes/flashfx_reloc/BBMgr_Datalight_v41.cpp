// BBMgrDatalight_v41: the FlashFX Pro 3.0 block maps with a block-status byte 0x0F and two
// copies of the 3-byte header code of each 512-byte unit in the map pages' spare area.
#include "codecs/HammingFormatters.h"
#include "phapi/LM_Phapi.h"
#include "schemes/flashfx_reloc/FlashFxCore.h"

namespace {

constexpr const char* kFile = "BBMgr_Datalight_v41";

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgrDatalight_v41>(params, 0); }
    explicit BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS)
        : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS, kFile,
                            {"BBMgrDatalight_v3", flashfx::Placement::HighestPair, true}) {
        zt_printf("BBMgrDatalight_v41 construct\n");
    }
    ~BBMgrDatalight_v41() override { zt_printf("BBMgrDatalight_v41 Destruct()\n"); }

    int Initialize() override {
        zt_printf("BBMgrDatalight_v41 Initialize()\n");
        const int rc = BBMgrDatalight_v3::Initialize();
        const int64_t room = int64_t{m_spare_sz_bytes} - 3;
        m_Ecc1Pos = 12;
        m_Ecc2Pos = 8;
        m_StatusPos = m_Ecc2Pos - 1;
        uint32_t v = 0;
        if (SettingPresent("ECC1 store from", &v) && int64_t{v} <= room) m_Ecc1Pos = v;
        if (SettingPresent("ECC2 store from", &v) && int64_t{v} <= room) {
            m_Ecc2Pos = v;
            m_StatusPos = m_Ecc2Pos - 1;
        }
        if (SettingPresent("Hardware ECC", &v) && v == 1) {
            m_HwEcc = true;
            m_StatusPos = 3;
        }
        if (SettingPresent("Block Status Position", &v)) m_StatusPos = v;
        if (SettingPresent("FlashFX: Header ECC", &v) && v == 0) m_HeaderEcc = false;
        if (m_HwEcc)
            MgrLogPrintf("HW ECC will be used for the header.");
        else
            MgrLogPrintf("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                         static_cast<int>(m_Ecc1Pos), static_cast<int>(m_Ecc2Pos));
        if (m_StatusPos < m_spare_sz_bytes)
            MgrLogPrintf("Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                         static_cast<int>(m_StatusPos));
        return rc;
    }

protected:
    void MapPageFinish(unsigned char* page, int copy) override {
        (void)copy;
        if (!m_HeaderEcc) return;
        unsigned char* spare = page + m_mainarea_sz_bytes;
        if (m_StatusPos < m_spare_sz_bytes) spare[m_StatusPos] = 0x0F;
        if (m_HwEcc) return;
        const uint32_t distance = m_Ecc1Pos > m_Ecc2Pos ? m_Ecc1Pos - m_Ecc2Pos : m_Ecc2Pos - m_Ecc1Pos;
        const int64_t room = int64_t{m_spare_sz_bytes} - 3;
        for (uint32_t u = 0; 512 * uint64_t{u} < m_mainarea_sz_bytes; ++u) {
            if (3 * u + 3 > distance) break;
            const auto code = DclHeaderEcc(page + 512 * size_t{u});
            for (const uint32_t at : {m_Ecc1Pos + 3 * u, m_Ecc2Pos + 3 * u})
                if (int64_t{at} <= room)
                    for (size_t i = 0; i < 3; ++i) spare[at + i] = code[i];
        }
    }

private:
    uint32_t m_Ecc1Pos = 12;
    uint32_t m_Ecc2Pos = 8;
    uint32_t m_StatusPos = 7;
    bool m_HwEcc = false;
    bool m_HeaderEcc = true;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrDatalight_v41, "Datalight FlashFX Pro 4.1", 0xd2, "..\\BBMgr_Datalight_v41");
