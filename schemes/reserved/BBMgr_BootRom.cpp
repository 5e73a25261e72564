// BBMgr_BootRom: a reserved area at the end of the device (2% of it unless set), every bad
// block replaced from it downward (or upward), and the relocation table in block 0's
// last page protected by the boot-ROM BCH code in spare bytes 32 to 61.
#include "codecs/Monahans_BCH.h"
#include "phapi/LM_Phapi.h"
#include "schemes/reserved/RelocTableScheme.h"

namespace {

class BBMgr_BootRom : public RelocTableScheme {
public:
    static constexpr const char* kFile = "BBMgr_BootRom";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_BootRom>(params, 0); }

    explicit BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS) : RelocTableScheme(BB_SCHEME_CTOR_ARGS, kFile) {
        m_dwRsvBlocks = static_cast<uint32_t>(uint64_t{m_dev_blocks} * 2 / 100);
        m_countEnd = m_dev_blocks;
        m_countStart = m_dev_blocks - m_dwRsvBlocks;
    }
    ~BBMgr_BootRom() override {
        Release();
        zt_printf("BBMgr_BootRom: dtor\n");
    }

    int Initialize() override {
        zt_printf("BBMgr_BootRom::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
        const int rc = BadBlockMgr::Initialize();
        m_settingsOk = true;
        m_dwRsvBlocks = static_cast<uint32_t>(uint64_t{m_dev_blocks} * 2 / 100);
        LargePageRequire();
        ReservedCountRead("RBA area: Number of blocks");
        // The counting area defaults to the reserved blocks at the device end.
        m_countEnd = m_dev_blocks;
        m_countStart = m_dwRsvBlocks <= m_dev_blocks ? m_dev_blocks - m_dwRsvBlocks : 0;
        m_downward = true;
        uint32_t value = 0;
        if (SettingPresent("Reserved block direction", &value)) m_downward = value == 1;
        if (SettingPresent("RBA area: Start block", &value)) {
            const uint64_t top = uint64_t{value} + m_dwRsvBlocks;
            const uint32_t end = top < m_dev_blocks ? static_cast<uint32_t>(top) : m_dev_blocks;
            const int64_t lo = m_downward ? int64_t{end} - m_dwRsvBlocks : int64_t{value};
            const int64_t hi = m_downward ? int64_t{end} : static_cast<int64_t>(top);
            if (CountingAreaCheck("RBA area: Start block", lo, hi)) {
                m_countStart = value;
                m_countEnd = end;
            }
        }
        ReservedAreaSetUp();
        return rc;
    }

protected:
    // CalBootRomEcc over the main bytes and spare bytes 0-31; the 30 parity bytes go to
    // spare bytes 32-61 last first (in pairs of a device word on a 16-bit device).
    void TableEccAdd(unsigned char* page) override {
        if (m_mainarea_sz_bytes != 2048 || m_page_sz_bytes < 2112) return;
        unsigned char p[BCH::kParityBytes];
        CalBootRomEcc(page, p);
        BootRomParityPlace(page, p);
    }
    void SocketCountNote(int s) override {
        zt_printf("m_usBadBlkFound[skt] %d", static_cast<int>(m_usBadBlkFound[s]));
    }
    void WordSizeUnsupported() override { SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not Supportted A\n"); }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_BootRom, "Boot Rom", 0xe1, "..\\BBMgr_BootRom");
