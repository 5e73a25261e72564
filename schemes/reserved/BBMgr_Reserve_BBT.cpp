// BBMgr_Reserve_BBT: a reserved area below "MON: Next Block of Reserved Area" (the device
// end unless set), every bad block replaced from it downward, and the relocation table in
// block 0's last page, on request with the 6-byte code of each 512-byte sector in spare
// bytes 40 on. Block 4015 must be good; the 23 pages in front of the table can be left
// erased.
#include "codecs/Hamming6B.h"
#include "phapi/LM_Phapi.h"
#include "schemes/reserved/RelocTableScheme.h"

namespace {

class BBMgr_Reserve_BBT : public RelocTableScheme {
public:
    static constexpr const char* kFile = "BBMgr_Reserve_BBT";
    static constexpr uint32_t kRequiredGood = 4015;
    static constexpr uint32_t kErasedPages = 23;  // pages ppb - 24 .. ppb - 2 with force-FF

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Reserve_BBT>(params, 0);
    }

    explicit BBMgr_Reserve_BBT(BB_SCHEME_CTOR_PARAMS) : RelocTableScheme(BB_SCHEME_CTOR_ARGS, kFile) {
        m_dwRsvBlocks = 80;
        m_countEnd = m_dev_blocks;
    }
    ~BBMgr_Reserve_BBT() override {
        Release();
        zt_printf("BBMgr_Monahans_AtmelECC: dtor\n");
    }

    int Initialize() override {
        zt_printf("BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #%dByte\n",
                  static_cast<int>(m_dev_word_size));
        const int rc = BadBlockMgr::Initialize();
        m_settingsOk = true;
        LargePageRequire();
        m_dwRsvBlocks = 16;
        ReservedCountRead("MON: Number of Reserved blocks");
        uint32_t value = 0;
        m_bSpareEcc = SettingPresent("Spare area", &value) && value != 0;
        if (m_bSpareEcc) zt_printf("Need to Update ECC field\n");
        value = 0;
        m_bForceFF = SettingPresent("MON: Force filling FF to reserved bad block tables", &value) && value == 1;
        m_downward = true;
        m_countEnd = m_dev_blocks;
        if (SettingPresent("MON: Next Block of Reserved Area", &value) &&
            CountingAreaCheck("MON: Next Block of Reserved Area", int64_t{value} - m_dwRsvBlocks, int64_t{value}))
            m_countEnd = value;
        ReservedAreaSetUp();
        return rc;
    }

protected:
    // With the spare ECC: the 6-byte code of each 512-byte main sector q at spare bytes
    // 40 + 6q, each byte pair exchanged on a 16-bit device.
    void TableEccAdd(unsigned char* page) override {
        if (!m_bSpareEcc) return;
        const uint32_t sectors = m_mainarea_sz_bytes / 512;
        for (uint32_t q = 0; q < sectors; ++q) {
            unsigned char e[6];
            ECC_Monahans_6BYTE(page + 512 * q, e, static_cast<int>(m_dev_word_size));
            SectorCodePlace(page, q, e, m_dev_word_size == 2);
        }
    }
    bool LeftErased(uint32_t page) const override {
        return m_bForceFF && uint64_t{page} + kErasedPages + 1 >= m_pages_per_block && page + 1 < m_pages_per_block;
    }
    bool BeforeTables() override {
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t n = ListedCount(s);
            bool bad = false;
            for (uint32_t j = 0; j < n && !bad; ++j) bad = m_BadBlkTable_p[s][j].dwBadBlk == kRequiredGood;
            if (!bad) continue;
            MgrLogPrintf("Block 4015 is bad on Skt%d \n", static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
        }
        return stop;
    }
    void WordSizeUnsupported() override { zt_printf("Not Supportted A\n"); }

private:
    bool m_bSpareEcc = false;
    bool m_bForceFF = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Reserve_BBT, "BBM_Reserve_BBT", 0x11e, "..\\BBMgr_Reserve_BBT");
