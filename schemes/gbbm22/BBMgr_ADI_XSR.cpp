/*
 * Runs a scheme in which logical and physical block numbers agree, except in the boot area, where
 * bad blocks are skipped. Initialize reads the settings, rejects a layout that breaks this
 * numbering and sets which blocks the job selects. Once the bad blocks are read,
 * BadBlocksReadNotify fails the sockets that hold too many and has PCBBufferGenerate assign and
 * build the control pages for the others. The constant tables tell the core which page goes where,
 * and BuildOwnPage supplies the contents the core asks this class for.
 */
#include "schemes/gbbm22/BBMgr_ADI_XSR.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"

using namespace gbbm;

namespace {

constexpr const char* kFile = "BBMgr_ADI_XSR";
// Shared by the layout checks, the boot translation, the bad block count and the row handed to the
// core, so these change together.
constexpr uint32_t kBootBlocks = 8;
// The empty map sector page: the map header alone.
constexpr uint8_t kEmptyMap = kEpiaPage;


// Specials 3 and 5 have no row here. One table serves both large page sizes, because its sources
// are named by page kind without an offset.
constexpr PageRule kLarge[] = {
    Gang(0), Gang(1),
    Parts(2, 0, S(kUnlockedHeader), S(kUnlockedHeader), kFF, kFF),
    Parts(2, 1, S(kUnlockedMap), S(kUnlockedMap), S(kEmptyMap), S(kEmptyMap)),
    Parts(4, 0, S(kLockedHeader), S(kLockedHeader), S(kPartitionPage), S(kPartitionPage)),
    Parts(4, 1, S(kLockedMap), S(kLockedMap), S(kEmptyMap), S(kEmptyMap)),
};
constexpr PageTable kTables[] = {
    {2048, 0, kLarge, std::size(kLarge)},
    {1024, 0, kLarge, std::size(kLarge)},
    {512, 8, gbbm22::kPages512x8, std::size(gbbm22::kPages512x8)},
    {512, 16, gbbm22::kPages512x16, std::size(gbbm22::kPages512x16)},
};

// In the list of seven, the position is a page kind and the value is the special that page names,
// with -1 for none: the 5 at position 2 makes that page name special 5.
constexpr GbbmRow kRow = {
    kFile,
    4,
    2,
    {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {true, 0}, {true, 1}},
    7,
    // kind 0 names the second UPCB, kind 2 the second LPCB
    {3, -1, 5, -1, -1, -1, -1},
    MapForm::OneSector,
    true,
    Storage::Heap,
    {},
    kTables,
    std::size(kTables),
    0,
    LargeCode::Adi3B,
    kBootBlocks,
};

}  // namespace

BadBlockMgr* BBMgr_ADI_XSR::Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_ADI_XSR>(params, 0); }

// The base keeps the magic by reference, so it must outlive the object, as a string literal does.
// It has to be an array of nine chars, eight plus the NUL.
BBMgr_ADI_XSR::BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS) : GbbmPartitionLayout(kRow, "XSRPARTI", 0xFF, BB_SCHEME_CTOR_ARGS) {}

BBMgr_ADI_XSR::~BBMgr_ADI_XSR() { zt_printf("BBMgr_ADI_XSR: dtor\n"); }

// The empty map borrows the EPIA page's kind, which the partition layout's own BuildOwnPage
// ignores, so it must be caught before that call. Just four bytes are written; the rest of the
// page keeps what the buffer already held.
void BBMgr_ADI_XSR::BuildOwnPage(uint32_t kind, int s, unsigned char* page) {
    if (kind == kEmptyMap) {
        const unsigned char head[4] = {0xFE, 0xFC, 0x01, 0x00};
        std::memcpy(page, head, sizeof head);
        return;
    }
    GbbmPartitionLayout::BuildOwnPage(kind, s, page);
}

int BBMgr_ADI_XSR::Initialize() {
    zt_printf("BBMgr_ADI_XSR::Initialize\n");
    PartitionsRead();
    uint32_t rbaBlocks = 0;
    if (SFValueGetPrivate("Unlocked area: Start block", &m_UnlockedAreaStartBlk, __LINE__, kFile) == 0) return 1;
    if (SFValueGetPrivate("RBA area: Number of blocks", &rbaBlocks, __LINE__, kFile) == 0) return 1;
    // Without this test the unsigned subtraction below would wrap and give a huge bad block
    // allowance.
    if (rbaBlocks < Specials()) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "RBA area too small for the special blocks");
        return 1;
    }
    // Each special block uses up one RBA block, and what remains can replace bad blocks: an RBA of
    // 40 blocks with six specials allows 34. BadBlocksReadNotify holds each socket to this limit.
    m_blk_bad_max = rbaBlocks - Specials();
    BadBlockMgr::Initialize();
    if (!PagesAllocate()) return 1;
    if (SFValueGetPrivate("RBA area: Start block", &m_usRBAStartNo, __LINE__, kFile) == 0) return 1;
    if (SFValueGetPrivate("RBA area: Number of blocks", &m_usRBABlkAmount, __LINE__, kFile) == 0) return 1;
    if (SFValueGetPrivate("BootCode SizeBlock", &m_dwBootLoaderBlks, __LINE__, kFile) == 0) return 1;
    MgrLogPrintf("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d", static_cast<int>(m_usRBAStartNo),
                 static_cast<int>(m_usRBABlkAmount), static_cast<int>(m_dwBootLoaderBlks));
    MgrLogPrintf("m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));

    // Logical block b is physical block b: the image covers the device and the RBA ends
    // it, or the special blocks' logical numbers would not be their RBA blocks.
    const uint64_t rbaEnd = uint64_t{m_usRBAStartNo} + m_usRBABlkAmount;
    // The first failing test supplies the message. A device and image of 1024 blocks with an RBA
    // of 40 from block 984 pass, given an unlocked start from 8 to 983 and a boot loader of at
    // most 7 blocks. The RBA end is summed in 64 bits so that large settings cannot wrap round to
    // a valid-looking value.
    const char* areaError = nullptr;
    if (m_img_blocks > m_dev_blocks)
        areaError = "Image blks exceed device blks";
    else if (rbaEnd > m_dev_blocks)
        areaError = "RBA area exceeds device size.";
    else if (rbaEnd != m_dev_blocks)
        areaError = "RBA area is not at the end of the device";
    else if (m_UnlockedAreaStartBlk < kBootBlocks)
        areaError = "Start of second partition is below UBA start";
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        areaError = "Start of second partition overlaps with RBA area";
    else if (m_dwBootLoaderBlks >= kBootBlocks)
        areaError = "bootloader block size overlaps with XSR area";
    else if (m_img_blocks != m_dev_blocks)
        areaError = "Image blks differ from device blks";
    if (areaError != nullptr) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, areaError);
        return 1;
    }
    m_usUBAStartNo = 0;
    // The checks above put the RBA inside the image, so this cannot go below zero. With 1024
    // blocks and an RBA of 40 it gives 984, and NumBlocksReadGet adds the specials back.
    m_NumLogBlks = m_img_blocks - m_usRBABlkAmount;

    if (m_flashapi_p != nullptr) {
        // Boot area blocks behind the loader are deselected: a loader of 3 blocks clears blocks 3
        // to 7.
        for (uint32_t b = m_dwBootLoaderBlks; b < kBootBlocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
        // The special blocks belong to the job and to its erase.
        for (uint32_t k = 0; k < Specials(); ++k) {
            m_flashapi_p->SectorSelectSet(1, m_usRBAStartNo + k, 1);
            m_flashapi_p->SectorSelectSet(0, m_usRBAStartNo + k, 1);
        }
        // The rest of the RBA is deselected. With the RBA at 984 and six specials, this covers
        // block 990 to the device end.
        for (uint32_t b = m_usRBAStartNo + Specials(); b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
        m_flashapi_p->SectorSelectApply();
    }
    return 0;
}

// Boot blocks are ranked for each socket on its own, so one logical block can land on different
// physical blocks. With block 2 listed as bad, logical 2 passes blocks 0 and 1, skips 2 and gets
// 3. From block 8 on, the core translates.
void BBMgr_ADI_XSR::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    if (blk >= kBootBlocks) {
        GbbmCore::BlockNumTranslate(blk, phys);
        return;
    }
    // The (blk + 1)-th good block of the boot area, block 0 counted good; a socket whose
    // boot area holds too few has none (it is failed at power-up).
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Set first, so that it stands when the loop runs out: with two of blocks 1 to 7 bad, six
        // are usable and logical 6 finds none.
        phys[s] = kNoBlock;
        uint32_t rank = blk;
        for (uint32_t b = 0; b < kBootBlocks; ++b) {
            if (b != 0 && Listed(s, b)) continue;
            if (rank-- == 0) {
                phys[s] = b;
                break;
            }
        }
    }
}

// Returns true to stop the job. Socket checks come before the assignment, because
// PCBBufferGenerate must know which sockets to leave out.
bool BBMgr_ADI_XSR::BadBlocksReadNotify() {
    zt_printf("BBMgr_ADI_XSR::Initialize\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    uint8_t failed = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t label = SocketNumChange(static_cast<uint32_t>(s) + 1);
        const uint32_t listed = ListedCount(s);
        char line[160];
        // Either count over the limit fails the socket, and the larger of the two is reported.
        if (m_usBadBlkTotal[s] > m_blk_bad_max || listed > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(m_usBadBlkTotal[s] > listed ? m_usBadBlkTotal[s] : listed),
                          static_cast<int>(label), static_cast<int>(m_blk_bad_max));
        } else {
            uint32_t boot = 0;
            for (uint32_t j = 0; j < listed; ++j)
                if (m_BadBlkTable_p[s][j].dwBadBlk < kBootBlocks) ++boot;
            // The loader needs its own number of usable blocks among the eight: a loader of 5
            // tolerates three bad ones. A socket that passes skips the failure steps below.
            if (boot <= kBootBlocks - m_dwBootLoaderBlks) continue;
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on "
                          "DUT%d \n",
                          static_cast<int>(boot), static_cast<int>(label));
        }
        failed = static_cast<uint8_t>(failed | (1u << s));
        SocketUnbuilt(s);
        // SocketFail stands left of the || so that it runs for this socket even when an earlier
        // one has already asked to stop.
        stop = SocketFail(s, line) || stop;
    }
    if (stop) return true;
    // Sockets failed here keep out of the assignment and its reports.
    m_keepSockets = failed;
    const int result = PCBBufferGenerate();
    // Cleared again so that the mask applies to this one assignment and not to a later one.
    m_keepSockets = 0;
    return result != 0;
}

BB_REGISTER_SCHEME(BBMgr_ADI_XSR, "XSR with ADI solution", 0xac, "..\\BBMgr_ADI_XSR");
