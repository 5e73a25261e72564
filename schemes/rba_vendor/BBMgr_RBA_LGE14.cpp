// RBALGE14: block 0 is the table block, user blocks 1 .. 959, the reserved area from 960
// to the device end. The table is little-endian and every page of block 0 is cut into
// 528-byte sectors (512 data bytes, six 0xFF bytes, ten RS10_T4 check bytes).
//
// Block 0 holds 0x00 at the factory mark position (page byte 2048 lies in a sector's
// data), so the job needs "Check BB Marker In DataFile" 0: otherwise the engine refuses
// page 0 and the power-down re-scan sees block 0 bad.
#include <algorithm>
#include <cstring>

#include "codecs/RbaCodes.h"
#include "schemes/rba_vendor/RbaScheme.h"

namespace {

class BBMgrRBALGE14 : public RbaScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgrRBALGE14>(p, 0); }
    explicit BBMgrRBALGE14(BB_SCHEME_CTOR_PARAMS) : RbaScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_RBA_LGE14") {}
    ~BBMgrRBALGE14() override { zt_printf("BBMgrRBALGE14: dtor\n"); }

    int Initialize() override {
        constexpr uint32_t kRbaStart = 960;
        Layout a;
        a.rbaStart = kRbaStart;
        a.rbaNum = int64_t{m_dev_blocks} - kRbaStart;
        a.ubaStart = 1;
        a.tables[0] = 0;
        a.tableCount = 1;
        a.progBlocks = kRbaStart;
        a.deselectFrom = kRbaStart;
        a.filler = true;
        a.block0Fails = false;
        a.block0Line = true;
        a.magic = 0x8192A5A6;
        a.form = RbaBbtForm::Le32;
        a.walk.first = m_dev_blocks - 1;
        a.walk.limit = kRbaStart;
        a.walk.serveBelow = kRbaStart;
        a.walk.pairBelow = kRbaStart;
        a.walk.countBelow = kRbaStart;
        MgrLogPrintf("Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(m_dev_blocks),
                     static_cast<int>(a.rbaNum));
        MgrLogPrintf("User Block Start=%d", 1);
        if (m_dev_word_size != 1 && m_dev_word_size != 2) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "device data width specified niether 16 nor 8!?");
            return 0;
        }
        uint32_t markCheck = 1;
        SettingPresent("Check BB Marker In DataFile", &markCheck);
        if (markCheck != 0) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file,
                        "RBALGE14 needs 'Check BB Marker In DataFile' 0: block 0 holds 0x00 at its bad-block mark");
            return 0;
        }
        return RbaInitialize(a);
    }

protected:
    uint32_t Sectors() const { return static_cast<uint32_t>(RbaSectors(m_mainarea_sz_bytes)); }
    uint32_t ContentRoom() const override { return Sectors() * kRbaSectorBytes; }
    bool PageCodeFits() const override { return Sectors() * kRs10SectorBytes <= m_page_sz_bytes; }
    const char* FillerAllocText() const override { return "No enough space for malloc m_PBankpage."; }
    void PagePlace(unsigned char* page, const unsigned char* content) const override {
        for (uint32_t i = 0; i < Sectors(); ++i) {
            unsigned char* sector = page + size_t{i} * kRs10SectorBytes;
            if (content != nullptr)
                std::memcpy(sector, content + size_t{i} * kRbaSectorBytes, kRbaSectorBytes);
            else
                std::memset(sector, 0x00, kRbaSectorBytes);
            std::memset(sector + kRbaSectorBytes, 0xFF, kRs10SectorBytes - kRbaSectorBytes);
            RS10_T4(sector);
        }
    }
    void FillerBuild(unsigned char* page) const override {
        std::memset(page, 0x00, m_page_sz_bytes);
        PagePlace(page, nullptr);
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrRBALGE14, "RBALGE14", 0x115, "..\\BBMgr_RBA_LGE14");
