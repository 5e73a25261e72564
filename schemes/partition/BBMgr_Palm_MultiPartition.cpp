// BBMgr_PalmMP: the Palm layout of three partitions at fixed physical starts (boot code
// from block 0, tokens, OS image to the device end). Each partition skips only its own
// bad blocks; the boot-code and tokens partitions end in spare ranges that the image
// carries as blocks never written, so a partition's bad blocks never move the next one.
#include <cstdio>
#include <initializer_list>

#include "bbm/BadBlockMgr.h"
#include "phapi/LM_Phapi.h"

namespace {

class BBMgr_PalmMP : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_Palm_MultiPartition";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_PalmMP>(params, 0); }

    explicit BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        zt_printf("BBMgr_PalmMP: contruct\n");
    }
    ~BBMgr_PalmMP() override { zt_printf("BBMgr_PalmMP: dtor\n"); }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        struct Required {
            const char* name;
            uint32_t* member;
            const char* missing;
        };
        const Required settings[] = {
            {"PMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB,
             "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
            {"PMP: Tokens Parition MaxBB", &m_dwTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
            {"PMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
             "Missed PMP: Tokens Parition Physical Block starts'"},
            {"PMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
             "Missed PMP: OS Image Parition Physical Block starts'"},
        };
        for (const Required& r : settings)
            if (!SettingPresent(r.name, r.member)) SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, r.missing);
        if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        if (m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock - m_dwTokensPhyStartBlock)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile,
                        "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");

        // The spare ranges are never programmed, verified or read; erase keeps them.
        if (m_flashapi_p != nullptr) {
            // Blocks past both the device and the image are never asked for.
            const uint32_t bound = NumBlocksProgGet() > m_dev_blocks ? NumBlocksProgGet() : m_dev_blocks;
            for (const SpareRange& r : {BootSpare(), TokensSpare()})
                for (uint32_t b = r.first; b < r.end && b < bound; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
            m_flashapi_p->SectorSelectApply();
        }
        zt_printf("BBMgr_PalmMP::Initialize ()\n");
        zt_printf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                  static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
                  static_cast<int>(m_dwOSImagePhyStartBlock));
        return rc;
    }

    uint32_t NumBlocksProgGet() override {
        // The blocks every socket keeps good, and the spare blocks the image carries.
        const uint64_t room = uint64_t{m_dev_blocks} + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
        const uint64_t blocks = room > m_blk_bad_max ? room - m_blk_bad_max : 0;
        return blocks < m_img_blocks ? static_cast<uint32_t>(blocks) : m_img_blocks;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (phys == nullptr) {
            SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: phys != NULL");
            return;
        }
        if (BootSpare().Holds(blk) || TokensSpare().Holds(blk)) {
            // A spare-range block goes to the topmost block good on every socket.
            uint32_t x = m_dev_blocks != 0 ? m_dev_blocks - 1 : 0;
            while (x > 0 && BadOnAnySocket(x)) --x;
            if (m_dev_blocks == 0 || NumBlocksProgGet() > x)
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Too many BadBlocks ERROR: Please use another chip to load!");
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = x;
            return;
        }
        const uint32_t start = blk < m_dwTokensPhyStartBlock     ? 0
                               : blk < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                                : m_dwOSImagePhyStartBlock;
        SkipTranslate(blk, phys, start, 0xF, kFile, __LINE__);
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const int label = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
            char msg[128];
            msg[0] = '\0';
            const uint32_t total = m_usBadBlkTotal[s];
            if (total > m_blk_bad_max) {
                std::snprintf(msg, sizeof msg, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                              static_cast<int>(total), label, static_cast<int>(m_blk_bad_max));
            } else {
                uint32_t boot = 0;
                uint32_t tokens = 0;
                uint32_t os = 0;
                const uint32_t n = ListedCount(s);
                for (uint32_t j = 0; j < n; ++j) {
                    const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
                    if (b < m_dwTokensPhyStartBlock)
                        ++boot;
                    else if (b < m_dwOSImagePhyStartBlock)
                        ++tokens;
                    else if (b < m_dev_blocks)
                        ++os;
                }
                // The OS image partition holds the last image blocks: with more bad blocks
                // than the device keeps beyond them, they would fall past the device end.
                const int64_t osRoom = int64_t{m_dev_blocks} - NumBlocksProgGet();
                if (boot > m_dwBootCodeMaxBB)
                    std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                                  static_cast<int>(boot), label);
                else if (tokens > m_dwTokensMaxBB)
                    std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                                  static_cast<int>(tokens), label);
                else if (int64_t{os} > osRoom)
                    std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in OS image partition on DUT%d \n",
                                  static_cast<int>(os), label);
            }
            if (msg[0] == '\0' || m_flashapi_p == nullptr) continue;
            MgrLogPrintf("%s", msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
        }
        return stop;
    }

    uint32_t m_dwBootCodeMaxBB = 0;
    uint32_t m_dwTokensMaxBB = 0;
    uint32_t m_dwTokensPhyStartBlock = 0;
    uint32_t m_dwOSImagePhyStartBlock = 0;

private:
    // The last `count` blocks before `next`: [first, end).
    struct SpareRange {
        uint32_t first;
        uint32_t end;
        bool Holds(uint32_t b) const { return b >= first && b < end; }
    };
    static SpareRange Before(uint32_t next, uint32_t count) { return {next > count ? next - count : 0, next}; }
    SpareRange BootSpare() const { return Before(m_dwTokensPhyStartBlock, m_dwBootCodeMaxBB); }
    SpareRange TokensSpare() const { return Before(m_dwOSImagePhyStartBlock, m_dwTokensMaxBB); }

    bool BadOnAnySocket(uint32_t b) const {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (Listed(s, b)) return true;
        return false;
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_PalmMP, "Palm MultiPartition", 0x5d, "..\\BBMgr_Palm_MultiPartition");
