// HYUNDAI: the table blocks are the last two device blocks, the reserved area the 20
// blocks per 1024 below them; the table is 16-bit little-endian behind the magic 81 7E,
// padded with 0xFF, its first 512 bytes protected by the inverted 3-byte Hamming code in
// spare bytes 6 .. 8.
#include <cstdio>
#include <cstring>

#include "codecs/Hamming.h"
#include "schemes/rba_vendor/RbaScheme.h"

namespace {

class BBMgrHYUNDAI : public RbaScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgrHYUNDAI>(p, 0); }
    explicit BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS) : RbaScheme(BB_SCHEME_CTOR_ARGS, "BBMgr_HyundaiTelecom") {}
    ~BBMgrHYUNDAI() override { zt_printf("BBMgrHYUNDAI: dtor\n"); }

    int Initialize() override {
        const int64_t D = m_dev_blocks;
        Layout a;
        a.rbaNum = D / 1024 * 20;
        a.rbaStart = D - 2 - a.rbaNum;
        a.ubaStart = 0;
        a.tables[0] = static_cast<uint32_t>(D - 2);
        a.tables[1] = static_cast<uint32_t>(D - 1);
        a.tableCount = 2;
        a.progBlocks = m_dev_blocks;
        a.deselectFrom = static_cast<uint32_t>(a.rbaStart);
        a.lastWritten = D - 1;
        a.magic = 0x817E;
        a.form = RbaBbtForm::Hyundai;
        a.pad = 0xFF;
        a.pageFill = 0xFF;
        a.walk.first = static_cast<uint32_t>(D - 3);
        a.walk.limit = static_cast<uint32_t>(a.rbaStart);
        a.walk.serveBelow = static_cast<uint32_t>(a.rbaStart);
        a.walk.pairBelow = static_cast<uint32_t>(a.rbaStart);
        a.walk.replacementCounts = true;
        MgrLogPrintf("Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(m_dev_blocks),
                     static_cast<int>(a.rbaNum));
        MgrLogPrintf("User Block Start=%d", 0);
        if (D < 3) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "RBA area exceeds device size.");
            return 0;
        }
        return RbaInitialize(a);
    }

protected:
    // The table blocks stay where they are; a bad one fails the socket.
    bool PlaceTables(int s, bool& stop) override {
        for (uint32_t t = 0; t < 2; ++t) {
            const uint32_t b = m_layout.tables[t];
            m_map[s][b] = b;
            if (!Listed(s, b)) continue;
            char line[96];
            std::snprintf(line, sizeof line, "Not enough blocks for bad block table area %d on DUT%d \n",
                          static_cast<int>(b), static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            stop = FailSocket(s, line) || stop;
        }
        return true;
    }
    bool PageCodeFits() const override { return m_mainarea_sz_bytes >= 512 && m_spare_sz_bytes >= 9; }
    void PagePlace(unsigned char* page, const unsigned char* content) const override {
        std::memcpy(page, content, m_mainarea_sz_bytes);
        unsigned char* spare = page + m_mainarea_sz_bytes;
        std::memset(spare, 0xFF, m_spare_sz_bytes);
        EccGen_S(page, spare + 6);
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrHYUNDAI, "HYUNDAI", 0xda, "..\\BBMgr_HyundaiTelecom");
