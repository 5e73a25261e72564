// "Skip Avaya": the skip layout from block 0 with up to 16 partitions given in blocks, of
// which only the data blocks are programmed, and a partition head in page 0 of block 0:
// per socket, the physical byte offset and extent of each of the nine partitions the
// target's boot software knows, each 512-byte sector protected by the 8-bit-correcting
// BCH code over GF(2^13).
#include <cstring>

#include "bbm/SocketPages.h"
#include "codecs/BtssBch.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"
#include "schemes/skiptables/PartitionSkip.h"

namespace {

// Builds a replacement for page 0 of block 0, one per socket, because the physical offsets in it
// depend on where that socket's bad blocks lie. Initialize runs the base class, checks that
// neighbouring partitions touch and allocates the buffers; m_headReady turns true after all of
// that has passed. BadBlocksReadNotify then fills the buffers through BuildPage, and PageDataGet
// swaps them in for the image's page. While m_headReady is false, the base class's page goes out
// unchanged.
constexpr uint32_t kHeadBytes = 428;
constexpr uint32_t kHeadEntries = 9;
// An entry holds offset, length and extent, 4 bytes each, then 16 bytes of name. With the 8 bytes
// in front, nine entries end at 8 + 9 x 28 = 260, so head bytes 260..427 stay zero.
constexpr uint32_t kEntryBytes = 28;
constexpr uint32_t kMagic = 0xB005F1ADu;
constexpr uint32_t kMain = 2048;
constexpr uint32_t kSpare = 64;
constexpr uint32_t kSector = 512;
// The index is the partition number, so the order must match the partition table. Names are copied
// without a terminator and rely on the zeroed head for it, which leaves room for 15 characters.
const char* const kNames[kHeadEntries] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};

constexpr pskip::PartitionSkipRow kAvayaRow = {
    {"QMP", nullptr, 16, pskip::Unit::Blocks, false, pskip::kUnused, pskip::kUnused, 0},
    pskip::Selection::PassesBlock0,
    pskip::MarkRule::None,
    0,
    mpf::FailLine::Dut,
    false,
    "BBMgr_Skip_Avaya",
    "",
    "Unexpected setting for SMP Partition Number",
    false,
};

class BBMgr_Skip_Avaya : public PartitionSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_Avaya>(params, 0); }
    explicit BBMgr_Skip_Avaya(BB_SCHEME_CTOR_PARAMS) : PartitionSkip(BB_SCHEME_CTOR_ARGS, kAvayaRow) {}
    ~BBMgr_Skip_Avaya() override { m_pages.Free(); }

    int Initialize() override {
        // Cleared before anything can fail, so each early return below leaves the head switched
        // off, also when an earlier run had set it.
        m_headReady = false;
        const int rc = PartitionSkip::Initialize();
        m_blocksize = m_pages_per_block * m_mainarea_sz_bytes;
        dbgprintf("m_blocksize = 0x%X\n", static_cast<unsigned>(m_blocksize));
        // PartitionsRead sets the count to 0 when it refuses the table.
        if (m_dwPartitionNum == 0) return rc;
        // BuildPage takes the start of every partition after the first from the end of the one
        // before, so a gap or overlap here would give wrong offsets.
        for (uint32_t i = 0; i + 1 < m_dwPartitionNum; ++i) {
            if (!IsPartitionUsed(i) || !IsPartitionUsed(i + 1)) continue;
            if (m_dwPartitionStart[i + 1] == m_dwPartitionEnd[i] + 1) continue;
            MgrLogPrintf("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
            MgrLogPrintf("Partition %d start %d not contiguous with Parition %d end %d\n", static_cast<int>(i + 1),
                         static_cast<int>(m_dwPartitionStart[i + 1]), static_cast<int>(i),
                         static_cast<int>(m_dwPartitionEnd[i]));
            Report(ERR_OUT_OF_BLOCKS, __LINE__, nullptr);
            return rc;
        }
        if (!m_pages.Allocate(m_flashapi_p, m_page_sz_bytes)) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Not Enough Available Memory.");
            return rc;
        }
        m_headReady = true;
        return rc;
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        if (m_headReady)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildPage(s);
        return false;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (blk == 0 && page == 0 && m_headReady) m_pages.HandOut(mode, data);
    }

    // Main-area bytes of a block, spare not counted: 64 pages of 2048 bytes give 0x20000.
    uint32_t m_blocksize = 0;

protected:
    // The head's nine partitions must be in use and inside the device; the page layout is
    // that of 2048 + 64-byte pages.
    void PartitionsRead() override {
        if (m_mainarea_sz_bytes != kMain || m_spare_sz_bytes != kSpare) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
            m_dwPartitionNum = 0;
            return;
        }
        // Partitions from the tenth on have no place in the head and are not checked here.
        for (uint32_t i = 0; i < kHeadEntries; ++i) {
            if (IsPartitionUsed(i) && m_dwPartitionStart[i] <= m_dwPartitionEnd[i] && m_dwPartitionEnd[i] < m_dev_blocks)
                continue;
            Report(ERR_ALG_RUNTIME, __LINE__, "Partition Start Address is invalid value.");
            m_dwPartitionNum = 0;
            return;
        }
    }

private:
    // Block b's physical block on socket s; a translation past the device counts as its
    // last block.
    uint32_t Physical(int s, uint32_t b) {
        uint32_t phys[MAX_SOCKET_NUM];
        SkipTranslate(b, phys, 0, 0, Row().file, __LINE__);
        return phys[s] < m_dev_blocks ? phys[s] : m_dev_blocks - 1;
    }

    // Example with 0x20000-byte blocks, partition 0 = blocks 0..3, partition 1 = 4..7 and physical
    // block 5 bad: block 7 lands on 8, so partition 1 gets offset 0x80000, length 0x80000 and
    // extent 0xA0000, the bad block included.
    void BuildPage(int s) {
        unsigned char* page = m_pages.Page(s);
        std::memset(page, 0xFF, m_pages.Bytes());
        std::memset(page, 0x00, kHeadBytes);
        StoreLE32(page, kMagic);
        StoreLE32(page + 4, kHeadEntries);
        const uint32_t S = m_blocksize;
        uint32_t offset = 0;
        uint32_t extent = 0;
        for (uint32_t j = 0; j < kHeadEntries; ++j) {
            const uint32_t pEnd = Physical(s, m_dwPartitionEnd[j]);
            if (j == 0) {
                const uint32_t pStart = Physical(s, m_dwPartitionStart[0]);
                offset = S * pStart;
                extent = S * (pEnd - pStart + 1);
            } else {
                offset = offset + extent;
                // If the previous partition already reached the device's last block, pEnd is
                // clamped to that block and the extent comes out as 0.
                extent = S * (pEnd - offset / S + 1);
            }
            unsigned char* e = page + 8 + kEntryBytes * j;
            StoreLE32(e, offset);
            StoreLE32(e + 4, S * m_dwPartitionLength[j]);
            StoreLE32(e + 8, extent);
            std::memcpy(e + 12, kNames[j], std::strlen(kNames[j]));
        }
        unsigned char* spare = page + kMain;
        spare[1] = 0x85;
        spare[2] = 0x19;
        // Runs last because the codes cover the finished head. A code takes 8 x 13 bits = 13
        // bytes, so it fills bytes 3..15 of its 16-byte spare slot.
        for (uint32_t k = 0; k < kMain / kSector; ++k) Compute512_ECC_TYPE_18(page + kSector * k, spare + 16 * k + 3);
    }

    SocketPages m_pages;
    bool m_headReady = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_Avaya, "Skip Avaya", 0x10b, "..\\BBMgr_Skip_Avaya");
