// BBMgrFS: a reserved block area of m_blk_bad_max blocks at the device end replaces every
// bad block of a socket; the user image lies one to one over the blocks in front of it.
// Page 0 of block 0 carries, per socket, the image's first 8 bytes and then the block
// map: (bad block, replacement) pairs of 16-bit fields, 0xFF to the end of the page.
#include <cstring>

#include "bbm/SocketPages.h"
#include "include/ByteOrder.h"

namespace {

class BBMgrFS : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_FS";
    static constexpr uint32_t kMapHeader = 8;  // the image's own bytes in front of the map
    static constexpr uint32_t kEntryBytes = 4;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgrFS>(params, 0); }

    explicit BBMgrFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgrFS() override { zt_printf("BBMgrFS: dtor\n"); }

    int Initialize() override {
        MgrLogPrintf("No image page get.\n");
        m_usRBABlkAmount = m_blk_bad_max;
        m_dwPageBytes = static_cast<uint32_t>((uint64_t{m_page_size} + m_spare_sz) * m_dev_word_size);
        BadBlockMgr::Initialize();

        if (!m_maps.Ready()) {
            if (m_maps.Allocate(m_flashapi_p, m_dwPageBytes))
                m_maps.Fill(0xFF);
            else
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Allocation of FS map Failed.");
        }
        if (!m_page0.Ready() && !m_page0.Allocate(m_flashapi_p, m_dwPageBytes))
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Allocation of FS map page 0 Failed.");

        // The base check fails a socket whose block 0 (the map's block) is bad.
        m_needed_good_blk_start = 0;
        m_needed_good_blk_size = 1;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_usBadBlkFound[s] = m_usBadBlkTotal[s] = 0;

        const bool rbaFits = m_usRBABlkAmount <= m_dev_blocks;
        m_usRBAStartNo = rbaFits ? m_dev_blocks - m_usRBABlkAmount : 0;
        MgrLogPrintf("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                     static_cast<int>(m_usRBABlkAmount));
        MgrLogPrintf("m_usUBAStartNo=%d", 0);

        if (m_img_blocks > m_dev_blocks) SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Image blks exceed device blks");
        if (m_dev_blocks == 0) SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "UBA area exceeds device size.");
        if (!rbaFits) SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "RBA area exceeds device size.");
        if (m_usRBAStartNo == 0) SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "UBA start block is in RBA area.");
        if (kMapHeader + uint64_t{kEntryBytes} * m_blk_bad_max > m_dwPageBytes)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "FS map does not fit in page 0.");

        // The image carries main and spare bytes of every page of the user area.
        const uint64_t avail = uint64_t{m_dwPageBytes} * m_usRBAStartNo * m_pages_per_block;
        const uint32_t size = avail > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(avail);
        MgrLogPrintf("Max user data size = %d bytes", static_cast<int>(size));
        return UserDataSizeCheck(size);
    }

    // Listed blocks go to their replacement; the others lie one to one in front of the
    // reserved area and skip over it.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (phys == nullptr) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            phys[s] = ReplacementOf(s, blk, blk < m_usRBAStartNo ? blk : blk + m_usRBABlkAmount);
        }
    }

    uint32_t NumBlocksProgGet() override {
        const uint32_t user = m_usRBABlkAmount <= m_dev_blocks ? m_dev_blocks - m_usRBABlkAmount : 0;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (blk != 0 || page != 0 || data == nullptr) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, win);
            return;
        }
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        if (!m_maps.Ready() || !m_page0.FillFromBase(*this, 0, 0, win)) return;
        const uint32_t bytes = m_page0.Bytes() < m_maps.Bytes() ? m_page0.Bytes() : m_maps.Bytes();
        for (int s = 0; s < MAX_SOCKET_NUM && bytes > kMapHeader; ++s)
            std::memcpy(m_page0.Page(s) + kMapHeader, m_maps.Page(s) + kMapHeader, bytes - kMapHeader);
        m_page0.HandOut(mode, data);
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return MapBuffersGenerate();
    }

private:
    // Each socket's replacements and block map. True when the host answered a failure
    // report with 0.
    bool MapBuffersGenerate() {
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t n = ListedCount(s);
            const uint8_t mask = static_cast<uint8_t>(1u << s);
            if (n > m_blk_bad_max) {
                MgrLogPrintf("Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n",
                             static_cast<int>(n), s + 1);
                if (m_flashapi_p != nullptr &&
                    m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, mask, 0, 1) == 0)
                    stop = true;
                continue;
            }
            BadBlkTable* list = m_BadBlkTable_p[s];
            for (uint32_t j = 0; j < n; ++j)
                if (list[j].dwBadBlk == 0) {
                    MgrLogPrintf("Block 0 for map table is bad on DUT%d.", s + 1);
                    if (m_flashapi_p != nullptr &&
                        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, mask, 0, 0) == 0)
                        stop = true;
                    break;
                }
            // One upward pass over the list per entry: every listed block met at the
            // running candidate pushes it (and all later candidates) one block up.
            uint32_t c = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t e = m_usRBAStartNo + j;
                for (uint32_t k = 0; k < n; ++k)
                    if (list[k].dwBadBlk == e + c) ++c;
                list[j].dwReplaceBlk = e + c;
            }
            MapWrite(s, n);
        }
        return stop;
    }

    void MapWrite(int s, uint32_t n) {
        unsigned char* map = m_maps.Page(s);
        if (map == nullptr || m_maps.Bytes() <= kMapHeader) return;
        std::memset(map + kMapHeader, 0xFF, m_maps.Bytes() - kMapHeader);
        const bool highFirst =
            m_dev_bus_width == 16 && m_flashapi_p != nullptr && m_flashapi_p->OptionGet(8) == 0;
        auto put = [&](unsigned char* p, uint32_t v) {
            if (highFirst)
                StoreBE16(p, static_cast<uint16_t>(v));
            else
                StoreLE16(p, static_cast<uint16_t>(v));
        };
        const BadBlkTable* list = m_BadBlkTable_p[s];
        for (uint32_t j = 0; j < n; ++j) {
            const uint64_t at = kMapHeader + uint64_t{kEntryBytes} * j;
            if (at + kEntryBytes > m_maps.Bytes()) break;
            put(map + at, list[j].dwBadBlk);
            put(map + at + 2, list[j].dwReplaceBlk);
        }
    }

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_dwPageBytes = 0;
    SocketPages m_maps;   // each socket's block map (bytes 8 on are used)
    SocketPages m_page0;  // each socket's page 0 of block 0 as programmed
};

}  // namespace

BB_REGISTER_SCHEME(BBMgrFS, "File System style", 0xb, "..\\BBMgr_FS");
