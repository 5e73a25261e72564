// BCM reserved style: the last 32 blocks of every 1024 are the reserved area, the table
// copies lie in the 32 (16 on pages above 2048 bytes) blocks below it, on the first and
// last good block of that area; the big-endian table is coded with BCH13_T4.
#include <cstdio>
#include <cstring>

#include "codecs/RbaCodes.h"
#include "schemes/rba_vendor/RbaScheme.h"

namespace {

class BBMgrRBA4BCM : public RbaScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgrRBA4BCM>(p, 0); }
    explicit BBMgrRBA4BCM(BB_SCHEME_CTOR_PARAMS) : RbaScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_RBA4BCM") {}
    ~BBMgrRBA4BCM() override { zt_printf("BBMgrRBA4BCM: dtor\n"); }

    int Initialize() override {
        const int64_t D = m_dev_blocks;
        Layout a;
        a.rbaNum = D / 1024 * 32;
        a.rbaStart = D - a.rbaNum;
        const int64_t first = a.rbaStart - (m_mainarea_sz_bytes <= 2048 ? 32 : 16);
        const int64_t second = a.rbaStart - 1;
        a.ubaStart = 0;
        a.tables[0] = static_cast<uint32_t>(first);
        a.tables[1] = static_cast<uint32_t>(second);
        a.tableCount = 2;
        a.progBlocks = static_cast<uint32_t>(a.rbaStart);
        a.deselectFrom = static_cast<uint32_t>(first + 1);
        a.lastWritten = second;
        a.magic = 0x8192A5A7;
        a.form = RbaBbtForm::Be32;
        a.walk.first = m_dev_blocks - 1;
        a.walk.limit = static_cast<uint32_t>(a.rbaStart);
        a.walk.serveBelow = static_cast<uint32_t>(first + 1);
        a.walk.pairBelow = static_cast<uint32_t>(first);
        a.walk.replacementCounts = true;
        MgrLogPrintf("Device Total Blocks=%d, Reserved Area Blocks", static_cast<int>(m_dev_blocks));
        MgrLogPrintf("User Block Start=%d", 0);
        if (first < 0) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "RBA area exceeds device size.");
            return 0;
        }
        return RbaInitialize(a);
    }

protected:
    // Copies only in [first, second]: the lowest good block and the highest good block
    // above it; a table block left without a copy fails the socket and gets no block.
    bool PlaceTables(int s, bool& stop) override {
        const uint32_t lo = m_layout.tables[0];
        const uint32_t hi = m_layout.tables[1];
        const uint32_t first = GoodIn(s, lo, hi, false);
        const uint32_t second = first == kNoBlock ? kNoBlock : GoodIn(s, int64_t{first} + 1, hi, true);
        m_map[s][lo] = first;
        m_map[s][hi] = second;
        if (second != kNoBlock) return true;
        char line[96];
        std::snprintf(line, sizeof line, "Not enough blocks for bad block table area %d on DUT%d \n",
                      static_cast<int>(first == kNoBlock ? lo : hi),
                      static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
        stop = FailSocket(s, line) || stop;
        return true;
    }
    bool PageCodeFits() const override { return RbaSpareCodeFits(m_mainarea_sz_bytes, m_spare_sz_bytes); }
    void PagePlace(unsigned char* page, const unsigned char* content) const override {
        std::memcpy(page, content, m_mainarea_sz_bytes);
        std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
        RbaSpareCode(RbaBch::Bch13T4, page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes);
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrRBA4BCM, "BCM Rererved Style", 0xc1, "..\\BBMgr_RBA4BCM");
