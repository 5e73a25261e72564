// BBMgr_Skip_DPS: the skip layout for targets whose image ends with four blocks holding
// a partition structure (DPS). The body of the image skips bad blocks from block 0; the
// four structure blocks go to the top of each device and slide down past its bad blocks
// there. Page 0 of each structure block is patched per socket: the block numbers in it
// are moved past the socket's bad blocks, its bad-block count is filled in, and each of
// its four 528-byte sectors gets a fresh 3-byte code. A block counts as bad only when
// spare bytes 0 and 53 of its mark page are both marked.
#include "bbm/SocketPages.h"
#include "bbm/SpecialMarkTable.h"
#include "codecs/HammingNfc24.h"
#include "include/ByteOrder.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_DPS : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_DPS";
    static constexpr uint32_t kStructureBlocks = 4;
    static constexpr uint32_t kMarkEntries = 56;
    // The structure page: four sectors of 512 data and 16 spare bytes.
    static constexpr uint32_t kPageBytes = 2112;
    static constexpr uint32_t kSectorBytes = 528;
    static constexpr uint32_t kSectorDataBytes = 512;
    static constexpr uint32_t kEccOffset = 518;  // within each sector
    // Little-endian 32-bit fields of the structure page.
    static constexpr uint32_t kBlockField = 52;
    static constexpr uint32_t kBadCountField = 68;
    static constexpr uint32_t kRunFields = 15;  // A[0] .. A[14]
    static constexpr uint32_t kLastBlockField = 840;  // A[15]

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_DPS>(params, 0);
    }

    explicit BBMgr_Skip_DPS(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_DPS: dtor\n") {}

    // The mark table is built once; the page buffers are taken where still missing.
    int Initialize() override {
        const int rc = BBMgr_Skip::Initialize();
        if (!m_marks.Exists()) {
            if (!m_marks.Allocate(m_flashapi_p, kMarkEntries)) {
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not enough memory for the bad block mark table.");
            } else if (m_dev_word_size == 1) {
                m_marks.Set(0, SPBBM_LOW_ALL);
                m_marks.Set(53, SPBBM_LOW_ALL);
                m_marks.Set(54, SPBBM_END);
            } else {
                // No mark positions of this layout exist on other widths.
                m_marks.Set(0, SPBBM_END);
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
            }
        }
        if (!m_pages.Allocate(m_flashapi_p, m_page_sz_bytes))
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Allocation of DPS Failed.");
        if (m_page_sz_bytes != kPageBytes)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        if (NumBlocksProgGet() < kStructureBlocks)
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Image too small for the DPS structure blocks");
        return rc;
    }

    // Read jobs leave the four structure blocks out.
    uint32_t NumBlocksReadGet() override {
        const uint32_t p = NumBlocksProgGet();
        return p >= kStructureBlocks ? p - kStructureBlocks : 0;
    }

    // Body blocks skip bad blocks from start; structure block blk starts at the device
    // end minus its distance from the image end and slides down past each bad block at
    // or above it, walking the list from its top.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start) override {
        const uint32_t p = NumBlocksProgGet();
        if (!IsStructureBlock(blk, p)) {
            BBMgr_Skip::BlockNumTranslate(blk, phys, start);
            return;
        }
        if (phys == nullptr) {
            SchemeError(ERR_ASSERT, __LINE__, kFile, "assert failed: phys != NULL");
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t b = m_dev_blocks - (p - blk);
            for (uint32_t j = ListedCount(s); j-- > 0;) {
                if (m_BadBlkTable_p[s][j].dwBadBlk < b) break;
                --b;
            }
            phys[s] = b;
        }
    }

    // The image page; page 0 of a structure block patched for each socket.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (data == nullptr || data[0] == nullptr || page != 0 || !IsStructureBlock(blk, NumBlocksProgGet()))
            return;
        // The fields lie where they do only in a page of four 528-byte sectors.
        if (m_page_sz_bytes != kPageBytes || !m_pages.FillFromBase(*this, blk, page, win)) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) Patch(m_pages.Page(s), s);
        m_pages.HandOut(mode, data);
    }

    int HasSpecialBBmark() override { return 1; }
    const uint16_t* GetSpecialBBmark() override { return m_marks.Codes(); }

private:
    static bool IsStructureBlock(uint32_t blk, uint32_t progBlocks) {
        return progBlocks >= kStructureBlocks && blk >= progBlocks - kStructureBlocks;
    }
    static uint32_t RunField(uint32_t m) { return m < 9 ? 104 + 48 * m : 120 + 48 * m; }

    void Patch(unsigned char* page, int s) {
        const uint32_t n = ListedCount(s);
        const BadBlkTable* list = m_BadBlkTable_p[s];

        // The block number moves up past each listed bad block at or below it.
        uint32_t v = LoadLE32(page + kBlockField);
        for (uint32_t j = 0; j < n && list[j].dwBadBlk <= v; ++j) ++v;
        StoreLE32(page + kBlockField, v);
        StoreLE32(page + kBadCountField, n);

        // The leading strictly ascending run of A[0], A[1], .. is moved up past the bad
        // blocks; A[14] stays as it is even when the run reaches it.
        uint32_t a[kRunFields];
        for (uint32_t m = 0; m < kRunFields; ++m) a[m] = LoadLE32(page + RunField(m));
        uint32_t run = kRunFields - 1;
        for (uint32_t m = 1; m < kRunFields; ++m) {
            if (a[m] <= a[m - 1]) {
                run = m;
                break;
            }
        }
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t m = 0; m < run; ++m)
                if (list[j].dwBadBlk <= a[m]) ++a[m];
        for (uint32_t m = 0; m < run; ++m) StoreLE32(page + RunField(m), a[m]);

        // The last block moves down past each bad block at or above it, from the top.
        uint32_t last = LoadLE32(page + kLastBlockField);
        for (uint32_t j = n; j-- > 0;)
            if (list[j].dwBadBlk >= last) --last;
        StoreLE32(page + kLastBlockField, last);

        for (uint32_t q = 0; q < kPageBytes / kSectorBytes; ++q) {
            unsigned char* sector = page + q * kSectorBytes;
            const uint32_t code = Hamming512_NFC24(sector);
            static_assert(kEccOffset + 3 <= kSectorBytes && kSectorDataBytes <= kEccOffset);
            sector[kEccOffset] = static_cast<unsigned char>(code);
            sector[kEccOffset + 1] = static_cast<unsigned char>(code >> 8);
            sector[kEccOffset + 2] = static_cast<unsigned char>(code >> 16);
        }
    }

    SpecialMarkTable m_marks;
    SocketPages m_pages;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_DPS, "Skip with DPS", 0x54, "..\\BBMgr_Skip_DPS");
