// BBMgr_Skip_Partition_Table: the skip layout of paired-plane targets. Blocks are used in
// pairs; a pair is skipped as a whole when either of its blocks is bad. A leading area
// (blocks 0 .. T - 1, never programmed), the table partition from T and a free pool at
// the device end are mapped per socket. The pages of the first eight table blocks carry,
// per socket, the physical block of logical pairs, the bad-pair counts and the free pool,
// each sector that holds fields protected by a 13-byte BCH code in its spare bytes.
//
// The layout needs pages of 4096 + 128 bytes (eight sectors of 512 main and 16 spare
// bytes) and 128 pages per block. On any other geometry, with settings that would write
// outside the map or the page, or without its buffers, the scheme stays inert: every
// active socket fails at power-up, nothing translates (0xFFFFFFFF) and pages are the
// image's own.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"
#include "codecs/Ecc13BBch.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"

namespace {

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_Skip_Partition_Table";
    static constexpr uint32_t kMainBytes = 4096;
    static constexpr uint32_t kSpareBytes = 128;
    static constexpr uint32_t kPagesPerBlock = 128;
    static constexpr uint32_t kSectors = 8;
    static constexpr uint32_t kSectorBytes = 512;
    static constexpr uint32_t kSectorSpare = 16;
    static constexpr uint32_t kEccInSpare = 3;  // spare bytes coded with the sector
    static constexpr uint32_t kTableBlocks = 8;
    static constexpr uint32_t kLastPair = 235;  // the table's 236 page pairs: 0 .. 235
    static constexpr uint32_t kDataBlocks = (kLastPair + 1) * 16;  // 3776
    // Byte offsets of the fields of a table page.
    static constexpr uint32_t kFixedEntries = 12;      // 24 entries of blocks 64 .. 111
    static constexpr uint32_t kFixedFirstBlock = 64;
    static constexpr uint32_t kFixedCount = 24;
    static constexpr uint32_t kDataEntries = 1208;     // even pages, 8 entries
    static constexpr uint32_t kOddDataEntries = 16;    // odd pages, the same 8 entries
    static constexpr uint32_t kOwnPairEntry = 1804;
    static constexpr uint32_t kGoodBlocksField = 3284;
    static constexpr uint32_t kBadPairsField = 3288;
    static constexpr uint32_t kFreePairsField = 2256;  // last pair only
    static constexpr uint32_t kFreeEntries = 2260;

    static constexpr const char* kSetTableStart = "SPWT:Table Partition Start Block";
    static constexpr const char* kSetTableLength = "SPWT:Table Partition Block Number";
    static constexpr const char* kSetDataStart = "SPWT:Data Partition Start Block";
    static constexpr const char* kSetFreeBlocks = "SPWT:Free Block Numer";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_Partition_Table>(params, 0);
    }

    explicit BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

    ~BBMgr_Skip_Partition_Table() override {
        zt_printf("BBMgr_Skip_Partition_Table: dtor\n");
        for (auto& map : m_pdwBlockMap) {
            if (map != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(map);
            map = nullptr;
        }
        m_pages.Free();
    }

    int Initialize() override {
        int rc = 0;
        m_inert = true;
        if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes ||
            m_pages_per_block != kPagesPerBlock) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile,
                        "Skip in Partitions with Table needs 4096+128-byte pages and 128 pages per block");
            rc = static_cast<int>(ERR_ALG_RUNTIME);
        } else {
            bool allocated = MapsAllocate();
            if (!m_pages.Allocate(m_flashapi_p, m_page_sz_bytes)) allocated = false;
            if (!allocated) {
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
                rc = static_cast<int>(ERR_ALG_RUNTIME);
            }

            m_dwDevPartitionSt[0] = 0;
            m_dwDevPartitionLen[0] = 0;
            m_dwDevPartitionSt[1] = 64;
            m_dwDevPartitionLen[1] = 3776;
            m_dwDataPartStart = 112;
            m_dwFreeBlocks = 208;
            SettingPresent(kSetTableStart, &m_dwDevPartitionSt[1]);
            SettingPresent(kSetTableLength, &m_dwDevPartitionLen[1]);
            SettingPresent(kSetDataStart, &m_dwDataPartStart);
            SettingPresent(kSetFreeBlocks, &m_dwFreeBlocks);
            for (int i = 0; i < 2; ++i) {
                char line[160];
                const int n = std::snprintf(
                    line, sizeof line,
                    "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
                    i, static_cast<unsigned>(m_dwDevPartitionSt[i]), static_cast<unsigned>(m_dwDevPartitionLen[i]),
                    static_cast<unsigned>(m_dwFreeBlocks), static_cast<unsigned>(m_dwDataPartStart));
                if (n > 0) MgrLogMsg(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
            }

            if (!SettingsFit()) {
                rc = static_cast<int>(ERR_ALG_RUNTIME);
            } else if (allocated) {
                m_inert = false;
                // The leading area is mapped but never programmed, verified or read.
                if (m_flashapi_p != nullptr) {
                    const uint32_t T = m_dwDevPartitionSt[1];
                    for (uint32_t b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < T; ++b)
                        m_flashapi_p->SectorSelectSet(1, b, 0);
                    m_flashapi_p->SectorSelectApply();
                }
            }
        }
        const int base = BadBlockMgr::Initialize();
        return rc != 0 ? rc : base;
    }

    uint32_t NumBlocksProgGet() override {
        const uint32_t room = m_dwFreeBlocks < m_dev_blocks ? m_dev_blocks - m_dwFreeBlocks : 0;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // The socket's map entry; an entry at or past the device end (the table partition ran
    // out of blocks) is error 40 and stays in phys[s].
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        if (phys == nullptr) {
            SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: phys != NULL");
            return;
        }
        if (!m_inert && blk >= m_dev_blocks) SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            phys[s] = m_inert ? kNoBlock : Entry(s, blk);
            if (phys[s] != kNoBlock && phys[s] >= m_dev_blocks) SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
        }
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        if (m_inert) {
            const uint32_t active = ActiveDUTMaskGet();
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if ((active & (1u << s)) != 0 && !FailSocket(s)) stop = true;
            return stop;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!MapBlocks(s) && !FailSocket(s)) stop = true;
            PairCounts(s);
        }
        return stop;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (m_inert || data == nullptr || data[0] == nullptr) return;
        const uint32_t T = m_dwDevPartitionSt[1];
        if (blk < T || blk - T >= kTableBlocks) return;
        const uint32_t e = PairIndex(blk, page);
        if (e > kLastPair || !m_pages.FillFromBase(*this, blk, page, win)) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) Patch(m_pages.Page(s), s, blk, page, e);
        m_pages.HandOut(mode, data);
    }

    uint32_t* m_pdwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_dwDevPartitionSt[2] = {0, 64};
    uint32_t m_dwDevPartitionLen[2] = {0, 3776};
    uint32_t m_dwDataPartStart = 112;
    uint32_t m_dwFreeBlocks = 208;
    uint32_t m_dwGoodBlocks[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_dwBadPairBlocks[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_dwFreePairs[MAX_SOCKET_NUM] = {0, 0, 0, 0};

private:
    // A map of every device block for each socket, all entries 0xFFFFFFFF.
    bool MapsAllocate() {
        const uint64_t bytes = uint64_t{m_dev_blocks} * sizeof(uint32_t);
        bool ok = true;
        for (auto& map : m_pdwBlockMap) {
            if (map == nullptr && m_flashapi_p != nullptr && bytes > 0 && bytes <= 0xFFFFFFFFu)
                map = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(bytes)));
            if (map == nullptr) {
                ok = false;
                continue;
            }
            for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = kNoBlock;
        }
        return ok;
    }

    // T and F even keep the pairs inside the map; the table partition and the data blocks
    // the table describes lie on the device; the free pool's entries fit the main area.
    bool SettingsFit() const {
        const uint64_t T = m_dwDevPartitionSt[1];
        const uint64_t L = m_dwDevPartitionLen[1];
        const uint64_t D = m_dwDataPartStart;
        const uint64_t F = m_dwFreeBlocks;
        bool ok = true;
        auto check = [&](bool fits, const char* name) {
            if (fits) return;
            char text[96];
            std::snprintf(text, sizeof text, "Unexpected setting for %s", name);
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text);
            ok = false;
        };
        check(T % 2 == 0, kSetTableStart);
        check(F % 2 == 0, kSetFreeBlocks);
        check(T + L <= m_dev_blocks, kSetTableLength);
        check(D + kDataBlocks <= m_dev_blocks, kSetDataStart);
        check(kFreeEntries + 2 * F <= kMainBytes, kSetFreeBlocks);
        return ok;
    }

    uint32_t Entry(int s, uint64_t blk) const {
        const uint32_t* map = m_pdwBlockMap[s];
        return map != nullptr && blk < m_dev_blocks ? map[blk] : kNoBlock;
    }

    // Index of the page pair (page p of both blocks of a block pair) in the table.
    uint32_t PairIndex(uint32_t blk, uint32_t page) const {
        const uint32_t T = m_dwDevPartitionSt[1];
        return ((((blk - T) >> 1) * m_pages_per_block) >> 1) + (page >> 1);
    }

    // False when the socket cannot hold the table partition or the last image block.
    bool MapBlocks(int s) {
        uint32_t* map = m_pdwBlockMap[s];
        m_dwFreePairs[s] = 0;
        if (map == nullptr) return true;
        for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = kNoBlock;
        const BadBlkTable* list = m_BadBlkTable_p[s];
        const uint32_t n = ListedCount(s);
        const uint64_t dev = m_dev_blocks;
        auto put = [&](uint64_t k, uint64_t v) {
            if (k < dev) map[k] = v < kNoBlock ? static_cast<uint32_t>(v) : kNoBlock;
        };
        // Moves j past every pair with a listed bad block.
        auto pairSkip = [&](uint64_t& j, uint32_t& l) {
            while (l < n && list[l].dwBadBlk <= j + 1) {
                if (list[l].dwBadBlk == j || list[l].dwBadBlk == j + 1) j += 2;
                ++l;
            }
        };

        const uint64_t T = m_dwDevPartitionSt[1];
        const uint64_t L = m_dwDevPartitionLen[1];
        const uint64_t ends[2] = {T, dev - m_dwFreeBlocks};
        uint64_t k = 0;
        uint64_t j = 0;
        uint32_t l = 0;
        int failed = -1;
        for (int i = 0; i < 2; ++i) {
            const uint64_t start = m_dwDevPartitionSt[i];
            const uint64_t len = m_dwDevPartitionLen[i];
            j = start;
            l = 0;
            for (k = start; k < ends[i]; k += 2) {
                pairSkip(j, l);
                put(k, j);
                put(k + 1, j + 1);
                j += 2;
            }
            const uint64_t limit = i == 0 ? T : dev;
            if (len != 0 && Entry(s, start + len - 1) >= limit) {
                zt_printf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(start + len - 1),
                          static_cast<int>(dev), static_cast<int>(Entry(s, start + len - 1)));
                zt_printf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(start + len));
                if (failed < 0) failed = i;
            }
        }

        // Free pool: the good pairs after the table partition's, while that partition fits.
        while (k < dev && T + L > 0 && Entry(s, T + L - 1) < dev) {
            pairSkip(j, l);
            put(k, j);
            put(k + 1, j + 1);
            if (j >= dev) break;
            ++m_dwFreePairs[s];
            k += 2;
            j += 2;
        }

        // The last image block must land on the device, or the engine would be handed a
        // block number past its end.
        const uint32_t p = NumBlocksProgGet();
        if (failed < 0 && p > 0 && Entry(s, p - 1) >= dev) failed = p - 1 < T ? 0 : 1;
        if (failed < 0) return true;
        MgrLogPrintf("Not enough blocks in partition %d on DUT%d \n", failed,
                     static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
        return false;
    }

    // True when the host lets the other sockets go on.
    bool FailSocket(int s) {
        if (m_flashapi_p == nullptr) return true;
        return m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) != 0;
    }

    // Listed bad blocks at or above T, two per pair; both blocks of one pair count once.
    void PairCounts(int s) {
        const uint32_t T = m_dwDevPartitionSt[1];
        const uint32_t n = ListedCount(s);
        const BadBlkTable* list = m_BadBlkTable_p[s];
        uint32_t pairs = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t b = list[j].dwBadBlk;
            if (b < T) continue;
            ++pairs;
            if (b % 2 == 0 && j + 1 < n && list[j + 1].dwBadBlk == b + 1) ++j;
        }
        m_dwBadPairBlocks[s] = 2 * pairs;
        const uint32_t rest = m_dev_blocks > T ? m_dev_blocks - T : 0;
        m_dwGoodBlocks[s] = rest > m_dwBadPairBlocks[s] ? rest - m_dwBadPairBlocks[s] : 0;
    }

    // A table field: the value's low 16 bits as a 32-bit little-endian word.
    static void UpdateInfo(unsigned char* p, uint32_t v) { StoreLE32(p, v & 0xFFFFu); }

    void Patch(unsigned char* page, int s, uint32_t blk, uint32_t pageNo, uint32_t e) {
        const uint64_t firstData = uint64_t{m_dwDataPartStart} + 16ull * e;
        static constexpr uint32_t kFieldSectors[] = {0, 2, 3, 6};
        if (pageNo % 2 == 0) {
            for (uint32_t m = 0; m < kFixedCount; ++m)
                UpdateInfo(page + kFixedEntries + 4 * m, Entry(s, kFixedFirstBlock + 2 * m));
            for (uint32_t m = 0; m < 8; ++m) UpdateInfo(page + kDataEntries + 4 * m, Entry(s, firstData + 2 * m));
            UpdateInfo(page + kOwnPairEntry, Entry(s, 2 * (blk >> 1)));
            UpdateInfo(page + kGoodBlocksField, m_dwGoodBlocks[s]);
            UpdateInfo(page + kBadPairsField, m_dwBadPairBlocks[s]);
            if (e == kLastPair) {
                UpdateInfo(page + kFreePairsField, m_dwFreePairs[s]);
                const uint64_t pool = uint64_t{m_dev_blocks} - m_dwFreeBlocks;
                for (uint32_t j = 0; j < m_dwFreePairs[s] && kFreeEntries + 4 * (j + 1) <= kMainBytes; ++j)
                    UpdateInfo(page + kFreeEntries + 4 * j, Entry(s, pool + 2 * j));
                for (uint32_t k = 0; k < kSectors; ++k) SectorCode(page, k);
            } else {
                for (uint32_t k : kFieldSectors) SectorCode(page, k);
            }
        } else {
            for (uint32_t m = 0; m < 8; ++m) UpdateInfo(page + kOddDataEntries + 4 * m, Entry(s, firstData + 2 * m));
            SectorCode(page, 0);
        }
    }

    // Sector k's 512 main bytes and its first three spare bytes, coded into spare bytes
    // 3 .. 15 of the sector.
    static void SectorCode(unsigned char* page, uint32_t k) {
        unsigned char message[kSectorBytes + kEccInSpare];
        unsigned char* spare = page + kMainBytes + kSectorSpare * k;
        std::memcpy(message, page + kSectorBytes * k, kSectorBytes);
        std::memcpy(message + kSectorBytes, spare, kEccInSpare);
        Ecc_13B_BCH(message, spare + kEccInSpare, static_cast<int>(sizeof message));
    }

    SocketPages m_pages;
    bool m_inert = true;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_Partition_Table, "Skip in Partitions with Table", 0xb7, "..\\BBMgr_Skip_Partition_Table");
