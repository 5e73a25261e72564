// RBALGE25: user blocks 0 .. 1975, table blocks 1976 and 1977 (copies on the first and
// last good block of 1976 .. 1983), the reserved area from 1984 to the device end.
#include <cstring>

#include "codecs/RbaCodes.h"
#include "schemes/rba_vendor/RbaLge.h"

BB_REGISTER_SCHEME(BBMgrRBALGE25, "RBALGE25", 0x113, "..\\BBMgr_RBA_LGE25");

namespace {
constexpr const char* kFile = "BBMgr_RBA_LGE25";
}

BadBlockMgr* BBMgrRBALGE25::Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgrRBALGE25>(p, 0); }

BBMgrRBALGE25::BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS) : RbaScheme(BB_SCHEME_CTOR_ARGS, kFile) {}
BBMgrRBALGE25::BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS, const char* file) : RbaScheme(BB_SCHEME_CTOR_ARGS, file) {}

BBMgrRBALGE25::~BBMgrRBALGE25() { zt_printf("BBMgrRBALGE25: dtor\n"); }

int BBMgrRBALGE25::Initialize() { return LgeInitialize(1976, 1984); }

int BBMgrRBALGE25::LgeInitialize(uint32_t ubaNum, uint32_t rbaStart) {
    Layout a;
    a.rbaStart = rbaStart;
    a.rbaNum = int64_t{m_dev_blocks} - rbaStart;
    a.ubaStart = 0;
    a.tables[0] = ubaNum;
    a.tables[1] = ubaNum + 1;
    a.tableCount = 2;
    a.progBlocks = ubaNum + 2;
    a.deselectFrom = ubaNum;
    a.lastWritten = ubaNum + 1;
    a.filler = true;
    a.block0Line = true;
    a.magic = 0x8192A5A7;
    a.form = RbaBbtForm::Be32;
    a.walk.first = m_dev_blocks - 1;
    a.walk.limit = rbaStart;
    a.walk.serveBelow = rbaStart;
    a.walk.pairBelow = rbaStart;
    a.walk.countBelow = ubaNum;
    MgrLogPrintf("Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(m_dev_blocks),
                 static_cast<int>(a.rbaNum));
    MgrLogPrintf("User Block Start=%d", 0);
    return RbaInitialize(a);
}

bool BBMgrRBALGE25::PlaceTables(int s, bool& stop) {
    (void)stop;
    const uint32_t lo = m_layout.tables[0];
    const int64_t rba = m_layout.rbaStart;
    const uint32_t first = GoodIn(s, lo, rba - 2, false);
    const uint32_t second = first == kNoBlock ? kNoBlock : GoodIn(s, int64_t{first} + 1, rba - 1, true);
    if (second == kNoBlock) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, ".");
        return false;
    }
    m_map[s][m_layout.tables[0]] = first;
    m_map[s][m_layout.tables[1]] = second;
    return true;
}

bool BBMgrRBALGE25::PageCodeFits() const { return RbaSpareCodeFits(m_mainarea_sz_bytes, m_spare_sz_bytes); }

void BBMgrRBALGE25::PagePlace(unsigned char* page, const unsigned char* content) const {
    std::memcpy(page, content, m_mainarea_sz_bytes);
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    RbaSpareCode(RbaBch::Bch14T4, page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes);
}

void BBMgrRBALGE25::FillerBuild(unsigned char* page) const {
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    RbaSpareCode(RbaBch::Bch14T4, page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes);
}
