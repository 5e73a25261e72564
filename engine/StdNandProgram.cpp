// The program operation: the word path (command, address and data cycles through the
// gang ports), the batch path (the FPGA state machine writes whole pages from its page
// RAM), the free-page marks, and the blocks the scheme wants programmed and verified
// before the image.
//
// Every page's program status is checked on every socket that wrote it, just before
// the next page starts (or at the end of the block or the window), and a failure is
// reported with the address of that page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "include/ByteOrder.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"

namespace {

constexpr uint32_t kAllSockets = 0x0F;

// End of a window's block range: the smaller of its end and the scheme's count.
uint32_t WindowEnd(const ImagePageInfo& win, uint32_t count) {
    const uint64_t end = uint64_t{win.first_sector} + win.num_sectors;
    return static_cast<uint32_t>(std::min<uint64_t>(end, count));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Program

int StdNand::Program(ImagePageInfo& win) {
    if (!DeviceOpReady()) return 2;
    SwitchToDie(0, nullptr);
    const bool firstProgram = (m_first_op_flags & 0x01) != 0;
    if (firstProgram) {
        // A new job: pages free in an earlier image may hold data in this one.
        FreePageCacheReset();
        m_bProgPending = false;
        if (m_MarkBadResult == 0) WriteNewBadBlocks();
    }
    if (ResetDevice() != 0) return 6;
    CELow();

    if (firstProgram) {
        if (FillBadBlockWanted()) FillBadBlock();
        if (MarkBadBlockWanted()) MarkBadBlock();
        const int pre = PreProgVeriBlocks();
        if (pre != 0) return pre;
    }

    int result;
    if (WordPathUsed()) {
        result = Program_Std(win);
    } else if (IsSupported(ALG_SUPPORT_ZW_STREAM, nullptr) && win.image_mode == ImagePageInfo::IMAGE_MODE_STREAM) {
        // The streaming path is not part of this engine build.
        Report(ERR_NOT_PROVIDED, __LINE__, nullptr);
        result = 2;
    } else {
        result = Program_SM(win);
    }

    if (result == 0) {
        if (m_pOTPInfo != nullptr) result = ProgramOTP(win);
        if (ResetDevice() != 0 && result == 0) result = 6;
    }
    m_first_op_flags = static_cast<uint8_t>(m_first_op_flags & ~0x01u);
    return result;
}

bool StdNand::WordPathUsed() { return AlgFlag(2) || m_nand_api_p == nullptr || !m_nand_api_p->SpeedUpInstalled(); }

int StdNand::Program_Std(ImagePageInfo& win) {
    const uint32_t first = win.first_sector;
    const uint32_t end = WindowEnd(win, m_bb_mgr_p->NumBlocksProgGet());
    zt_printf("StdNand::Program() blk %d to %d (same as paging end block)\n", static_cast<int>(first),
              static_cast<int>(end));
    if (ResetDevice() != 0) return 6;
    CELow();
    m_bBBMarkInImage = false;
    m_bImageMarkPassed = false;

    int result = 0;
    for (uint32_t blk = first; blk < end && result == 0; ++blk) {
        if (m_flashApi_p->SysEvtChk() != 0) {
            result = 1;
            break;
        }
        if (m_flashApi_p->SectorSelectedGet(1, static_cast<uint32_t>(blk + m_SectorOffset)) == 0) continue;
        uint32_t phys[kSockets] = {blk, blk, blk, blk};
        uint32_t dieBlocks[kSockets];
        uint32_t dies[kSockets];
        BlockNumTranslate(blk, phys, dieBlocks, dies);
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(blk)));
        for (uint32_t d = 0; d < DieCount() && result == 0; ++d) {
            if (CheckDieExist(d, dies) == 0 || SwitchToDie(d, dies) == 0) continue;
            const int r = ProgramBlock_Std(win, blk, dieBlocks);
            if (r != 0) result = r == 2 ? 2 : 6;
        }
    }
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice() != 0 && result == 0) result = 6;
    if (result == 0) {
        m_bBBMarkInImage = true;
        m_bImageMarkPassed = true;
    }
    return result;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& win, uint32_t blk, uint32_t phys[4]) {
    CheckBlockFreePages(win, blk);
    const uint32_t active = ::ActiveDUTMaskGet() & kAllSockets;
    const uint16_t* markTable = nullptr;
    if (m_bb_mgr_p->HasSpecialBBmark() != 0)
        markTable = m_bb_mgr_p->GetSpecialBBmark();
    else if (m_DataWidth == 16 && m_PageSize < 1024)
        markTable = m_default_BBmark_16bitsmallpage;

    int result = 0;
    for (uint32_t i = 0; i < m_PagesPerBlock && result == 0; ++i) {
        if (SkipPageAsFree(blk, i)) continue;
        const uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, i);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* pages[kSockets] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, i, mode, pages, win);
        const uint32_t sockets = CheckDutlife(mode, pages);
        if (sockets == 0) continue;

        if (m_bCheckBBMarkInDataFile && !m_bBBMarkInImage && GetBBMarkPages(i) != 0)
            CheckImageBadBlkmark(words, pages, mode, blk, i, markTable);

        // The page written before, on every socket that wrote it.
        if (GetProgResult(blk, phys, i) != 0) {
            result = 6;
            break;
        }
        const bool partial = sockets != 0xFF && (sockets & active) != active;
        if (partial && !SetDutsState(sockets)) {
            SetDutsState(active);
            continue;
        }

        if (BlkAddSet(CMD_PROGRAM, false, blk, phys, i, ProgPollCount(), false) != 0) {
            result = 2;
        } else {
            if (mode == BadBlockMgr::DATA_MODE_GANG)
                PageProgramGang(pages[0], words);
            else
                PageProgramSet(pages, words);
            CmdSend(CMD_PROGRAM_CONFIRM);
            Spin(10);
            m_bProgPending = true;
            m_bProgPendingSM = false;
            m_ProgPendingBlk = blk;
            m_ProgPendingPage = i;
            if (DevFlag(12) && GetProgResult(blk, phys, i) != 0) result = 6;
        }
        if (partial) SetDutsState(active);
    }
    return result;
}

uint8_t StdNand::StatusPoll(uint32_t polls, uint32_t pauseRounds) {
    CompareValueSet(static_cast<uint16_t>(m_ReadyBitMask | 0x80u));
    CompareMaskSet(static_cast<uint16_t>(~(m_ReadyBitMask | 0x81u)));
    CmdSend(CMD_READ_STATUS);
    uint8_t mask = 0;
    for (uint32_t n = 0; n < polls; ++n) {
        mask = static_cast<uint8_t>(GangRead() & kAllSockets);
        if (mask == 0) break;
        if (AlgFlag(1)) CmdSend(CMD_READ_STATUS);
        Spin(pauseRounds);
    }
    if (polls == 0) mask = static_cast<uint8_t>(GangRead() & kAllSockets);
    return mask;
}

int StdNand::GetProgResult(uint32_t block, uint32_t phys[4], uint32_t page) {
    (void)block;
    (void)phys;
    (void)page;
    if (!m_bProgPending) return 0;
    m_bProgPending = false;
    const uint32_t failBlk = m_ProgPendingBlk;
    const uint32_t failPage = m_ProgPendingPage;
    const uint32_t address = DeviceAddrCompute(failBlk, failPage);
    const uint16_t expected = static_cast<uint16_t>(m_ReadyBitMask | 0x80u);

    const bool sm = m_bProgPendingSM && m_nand_api_p != nullptr;
    uint8_t transferFail = 0;
    if (sm) {
        // The transfer's own result: sockets that timed out, failed or (with the
        // compare while programming) read back wrong.
        const uint8_t r = m_nand_api_p->SM_ProgData_GetResult();
        if (r != 0)
            transferFail = r == 0xFF ? static_cast<uint8_t>(::ActiveDUTMaskGet() & kAllSockets)
                                     : static_cast<uint8_t>((r | (r >> 4)) & kAllSockets);
        // The status command is a word-level cycle: the pins go back to the gang ports.
        m_nand_api_p->SM_ResetSwitchMask();
    } else {
        Spin(m_uSdelayBusyPoll * 10);
    }
    // The status register of every socket still on: ready, not protected, not failed.
    const uint8_t statusFail = StatusPoll(ProgPollCount(), 10);
    CompareMaskSet(m_DefBBMarkMask);
    if (sm) m_nand_api_p->SM_SetSwitchMask(2, 1);

    uint8_t progFail = statusFail;
    uint8_t verifyFail = 0;
    if (m_bVerifyAfterProgram)
        verifyFail = static_cast<uint8_t>(transferFail & ~statusFail);
    else
        progFail = static_cast<uint8_t>(progFail | transferFail);

    int goOn = 1;
    if (progFail != 0) {
        zt_printf("Program fail, log_blk %d, page %d\n", static_cast<int>(failBlk), static_cast<int>(failPage));
        goOn = MisCompare(DEV_OP_PROGRAM, progFail, address, expected);
    }
    if (verifyFail != 0 && goOn != 0) {
        zt_printf("Verify fail, blk %d, page %d\n", static_cast<int>(failBlk), static_cast<int>(failPage));
        goOn = MisCompare(DEV_OP_VERIFY, verifyFail, address, expected);
    }
    return goOn != 0 ? 0 : 6;
}

int StdNand::ProgStatusCheck() {
    if (m_bProgPending) {
        uint32_t phys[kSockets] = {m_ProgPendingBlk, m_ProgPendingBlk, m_ProgPendingBlk, m_ProgPendingBlk};
        return GetProgResult(m_ProgPendingBlk, phys, m_ProgPendingPage);
    }
    const uint8_t mask = StatusPoll(ProgPollCount(), 10);
    CompareMaskSet(m_DefBBMarkMask);
    if (mask == 0) return 0;
    return MisCompare(DEV_OP_PROGRAM, mask, 0, static_cast<uint16_t>(m_ReadyBitMask | 0x80u)) == 0 ? 6 : 0;
}

void StdNand::PageProgramSet(unsigned char* const pages[4], uint32_t words) {
    if (m_flashApi_p == nullptr || m_nand_api_p == nullptr) return;
    BusAddr dataReg[kSockets];
    for (uint32_t k = 0; k < kSockets; ++k) dataReg[k] = m_flashApi_p->FPGARegAddrGet(static_cast<int>(k));
    const BusAddr maskReg = m_flashApi_p->FPGARegAddrGet(7);
    Bus& bus = TheBus();
    const uint16_t savedMask = bus.Rd16(maskReg);
    bus.Wr16(maskReg, 0xFFFF);
    const uint32_t bytesPerWord = m_DataWidth == 16 ? 2u : 1u;
    for (uint32_t j = 0; j < words; ++j) {
        for (uint32_t k = 0; k < kSockets; ++k) {
            uint16_t v = 0;
            if (pages[k] != nullptr)
                v = bytesPerWord == 2 ? LoadBE16(pages[k] + 2u * j) : pages[k][j];
            bus.Wr16(dataReg[k], v);
        }
        GangWrite(0);
    }
    bus.Wr16(maskReg, savedMask);
    for (uint32_t k = 0; k < kSockets; ++k) bus.Wr16(dataReg[k], 0);
}

uint32_t StdNand::CheckDutlife(int mode, unsigned char* const pages[4]) {
    if (mode == BadBlockMgr::DATA_MODE_GANG) return pages[0] != nullptr ? 0xFF : 0;
    uint32_t present = 0;
    for (uint32_t k = 0; k < kSockets; ++k)
        if (pages[k] != nullptr) present |= 1u << k;
    if (present == kAllSockets) return 0xFF;
    if (present == 0) return 0;
    const uint32_t active = ::ActiveDUTMaskGet() & kAllSockets;
    const uint32_t with = active & present;
    return with == active ? 0xFF : with;
}

void StdNand::GenerateDevAddr(const uint32_t blocks[4], uint32_t page, uint32_t addr[5]) {
    if (m_AleStyle > 7) return;
    for (uint32_t w = 0; w < 5; ++w) addr[w] = 0;
    const uint32_t firstRowWord = m_AleStyle <= 1 ? 1u : 2u;
    for (uint32_t k = 0; k < kSockets; ++k) {
        const uint32_t row = blocks[k] == kNoBlock ? 0u : page + blocks[k] * m_PagesPerBlock;
        for (uint32_t b = 0; b < 3; ++b)
            addr[firstRowWord + b] |= ((row >> (8 * b)) & 0xFFu) << (8 * k);
    }
}

// ---------------------------------------------------------------------------------------
// Batch path

int StdNand::Program_SM(ImagePageInfo& win) {
    const uint32_t count = m_bb_mgr_p->NumBlocksProgGet();
    const uint32_t first = win.first_sector;
    const uint32_t end = WindowEnd(win, count);
    zt_printf("StdNand::Program_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
              static_cast<int>(end), static_cast<int>(count));
    if (first >= end) return 0;
    if (ResetDevice() != 0) return 6;
    CELow();
    if (m_flashApi_p->SysEvtChk() != 0) return 1;
    GangRead();
    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetInterleavedVerify(m_bVerifyAfterProgram);
    CompareMaskSet(m_DefBBMarkMask);

    int result = 0;
    for (uint32_t blk = first; blk < end && result == 0; ++blk) {
        if (m_flashApi_p->SysEvtChk() != 0) {
            result = 1;
            break;
        }
        if (m_flashApi_p->SectorSelectedGet(1, static_cast<uint32_t>(blk + m_SectorOffset)) == 0) continue;
        uint32_t phys[kSockets] = {blk, blk, blk, blk};
        uint32_t dieBlocks[kSockets];
        uint32_t dies[kSockets];
        BlockNumTranslate(blk, phys, dieBlocks, dies);
        m_nand_api_p->SM_ResetSwitchMask();
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(blk)));
        for (uint32_t d = 0; d < DieCount() && result == 0; ++d) {
            if (CheckDieExist(d, dies) == 0 || SwitchToDie(d, dies) == 0) continue;
            const int r = ProgramBlock_SM(win, blk, dieBlocks);
            if (r != 0) result = r == 2 ? 2 : 6;
        }
    }
    m_nand_api_p->SM_ResetSwitchMask();
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice() != 0 && result == 0) result = 6;
    return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& win, uint32_t blk, uint32_t phys[4]) {
    CheckBlockFreePages(win, blk);
    m_nand_api_p->SM_SetSwitchMask(2, 1);
    const uint32_t active = ::ActiveDUTMaskGet() & kAllSockets;
    const uint16_t* markTable = nullptr;
    if (m_bb_mgr_p->HasSpecialBBmark() != 0)
        markTable = m_bb_mgr_p->GetSpecialBBmark();
    else if (m_DataWidth == 16 && m_PageSize < 1024)
        markTable = m_default_BBmark_16bitsmallpage;
    const uint32_t bytesPerWord = m_DataWidth / 8u;

    int result = 0;
    bool second = false;  // the page buffer and address block of the next transfer
    for (uint32_t i = 0; i < m_PagesPerBlock && result == 0; ++i) {
        if (SkipPageAsFree(blk, i)) continue;
        const uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, i);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* pages[kSockets] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, i, mode, pages, win);
        const uint32_t sockets = CheckDutlife(mode, pages);
        if (sockets == 0) continue;
        if (m_bCheckBBMarkInDataFile && !m_bBBMarkInImage && GetBBMarkPages(i) != 0)
            CheckImageBadBlkmark(words, pages, mode, blk, i, markTable);

        if (mode == BadBlockMgr::DATA_MODE_GANG) {
            // Address and data of this page go to the idle buffer while the previous
            // transfer may still run.
            uint32_t addr[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(phys, i, addr);
            m_nand_api_p->SM_SetNandAddr(addr, second);
            m_nand_api_p->CopyData2BRAM(pages[0], second, words * bytesPerWord);
            if (GetProgResult(blk, phys, i) != 0) {
                result = 6;
                break;
            }
            m_nand_api_p->SM_DataWriteBuff8(words, second);
            m_bProgPending = true;
            m_bProgPendingSM = true;
            m_ProgPendingBlk = blk;
            m_ProgPendingPage = i;
            second = !second;
            continue;
        }

        // Per-socket data: the word-level sequence, with the state machine off the pins.
        if (GetProgResult(blk, phys, i) != 0) {
            result = 6;
            break;
        }
        m_nand_api_p->SM_ResetSwitchMask();
        const bool partial = sockets != 0xFF && (sockets & active) != active;
        if (!partial || SetDutsState(sockets)) {
            const uint32_t address = DeviceAddrCompute(blk, i);
            if (BlkAddSet(CMD_PROGRAM, false, blk, phys, i, ProgPollCount(), false) != 0) {
                result = 2;
            } else {
                PageProgramSet(pages, words);
                CmdSend(CMD_PROGRAM_CONFIRM);
                Spin(10);
                if (BusyWait(ProgPollCount(), DEV_OP_PROGRAM, address, true) != 0) result = 6;
                m_bProgPending = true;
                m_bProgPendingSM = false;
                m_ProgPendingBlk = blk;
                m_ProgPendingPage = i;
            }
        }
        if (partial) SetDutsState(active);
        m_nand_api_p->SM_SetSwitchMask(2, 1);
        second = !second;
    }
    if (result == 0 && GetProgResult(blk, phys, m_PagesPerBlock) != 0) result = 6;
    m_nand_api_p->SM_ResetSwitchMask();
    return result;
}

// ---------------------------------------------------------------------------------------
// Free pages

void StdNand::FreePageCacheReset() {
    m_bFreeCheckDone = false;
    m_FreeCheckLastBlk = 0;
    if (m_pPageFreeStatus != nullptr) std::memset(m_pPageFreeStatus, 0, (uint64_t{m_ImgBlocks} * m_PagesPerBlock + 7) / 8);
    if (m_pBlockLastFreeSpaceBgnPage != nullptr)
        for (uint32_t b = 0; b < m_ImgBlocks; ++b) m_pBlockLastFreeSpaceBgnPage[b] = 0xFFFF;
}

void StdNand::CheckPageFree(const unsigned char* data, uint32_t block, uint32_t page, uint32_t words) {
    if (data == nullptr || m_pPageFreeStatus == nullptr || block >= m_ImgBlocks || page >= m_PagesPerBlock) return;
    const uint32_t bytes = words * (m_DataWidth / 8u);
    for (uint32_t n = 0; n < bytes; ++n)
        if (data[n] != 0xFF) return;
    const uint64_t bit = uint64_t{block} * m_PagesPerBlock + page;
    m_pPageFreeStatus[bit / 8] = static_cast<unsigned char>(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
}

void StdNand::CheckBlockFreePages(ImagePageInfo& win, uint32_t blk) {
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    if (m_pPageFreeStatus == nullptr || m_pBlockLastFreeSpaceBgnPage == nullptr || blk >= m_ImgBlocks) return;
    // Blocks are examined in rising order, each once.
    if (m_bFreeCheckDone && blk <= m_FreeCheckLastBlk) return;
    m_bFreeCheckDone = true;
    m_FreeCheckLastBlk = blk;

    for (uint32_t p = 0; p < m_PagesPerBlock; ++p) {
        const uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* pages[kSockets] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, p, mode, pages, win);
        if (mode == BadBlockMgr::DATA_MODE_GANG && pages[0] != nullptr) CheckPageFree(pages[0], blk, p, words);
    }
    if (m_bSkipLastFreeSpace) {
        uint32_t firstFree = 0xFFFF;
        for (uint32_t p = m_PagesPerBlock; p > 0; --p) {
            const uint64_t bit = uint64_t{blk} * m_PagesPerBlock + (p - 1);
            if ((m_pPageFreeStatus[bit / 8] & (1u << (bit % 8))) == 0) break;
            firstFree = p - 1;
        }
        m_pBlockLastFreeSpaceBgnPage[blk] = static_cast<uint16_t>(firstFree);
    }
}

bool StdNand::SkipPageAsFree(uint32_t block, uint32_t page) {
    if (m_pPageFreeStatus == nullptr || m_pBlockLastFreeSpaceBgnPage == nullptr || block >= m_ImgBlocks) return false;
    if (m_bSkipFreePages) {
        const uint64_t bit = uint64_t{block} * m_PagesPerBlock + page;
        return (m_pPageFreeStatus[bit / 8] & (1u << (bit % 8))) != 0;
    }
    if (m_bSkipLastFreeSpace) return page >= m_pBlockLastFreeSpaceBgnPage[block];
    return false;
}

// ---------------------------------------------------------------------------------------
// Blocks programmed and verified before the image

int StdNand::PreProgVeriBlocks() {
    const uint32_t n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n == 0 || n > 0x7FFFFFFFu) return 0;
    zt_printf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    const char* sizeText = m_flashApi_p->JobParamGet(18);
    const uint64_t imageSize = sizeText != nullptr ? std::strtoull(sizeText, nullptr, 10) : 0;
    const uint32_t blockBytes = m_PageBytes * m_PagesPerBlock;
    unsigned char* buf = HostAlloc(blockBytes);
    if (buf == nullptr) {
        Report(ERR_ALG_RUNTIME, __LINE__, "No Enough Memory!");
        return 6;
    }

    int result = 0;
    bool selectionChanged = false;
    for (uint32_t i = 0; i < n && result == 0; ++i) {
        uint32_t phys[kSockets] = {0, 0, 0, 0};
        const uint32_t block = m_bb_mgr_p->GetPreProgBlock(i, phys);
        EvtLogF("PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", static_cast<int>(block),
                static_cast<unsigned>(imageSize));
        if (block >= m_NumBlocks) continue;
        const uint64_t offset = uint64_t{block} * blockBytes;
        std::memset(buf, 0xFF, blockBytes);
        if (offset < imageSize) {
            if (m_flashApi_p->SectorSelectedGet(1, static_cast<uint32_t>(block + m_SectorOffset)) == 0) continue;
            if (m_DataWidth % 8 != 0)
                zt_printf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(blockBytes, imageSize - offset));
            ImagePageInfo dst{};
            dst.beg_data_p = buf;
            if (m_flashApi_p->ImageBufGet(static_cast<uint32_t>(offset), &dst, want) < want) {
                Report(ERR_ALG_SETUP, __LINE__, "ImageBufGet Failed");
                result = 6;
                break;
            }
            // The main pass leaves the block alone.
            m_flashApi_p->SectorSelectSet(1, static_cast<uint32_t>(block + m_SectorOffset), 0);
            selectionChanged = true;
            if (m_pPreProgFlags != nullptr && i < m_NumPreProgBlocks) m_pPreProgFlags[i] = 1;
        }
        if (m_flashApi_p->SysEvtChk() != 0) {
            result = 1;
            break;
        }
        ImagePageInfo win{};
        win.beg_data_p = buf;
        win.end_data_p = buf + blockBytes - 1;
        win.offset_lo = static_cast<uint32_t>(offset);
        win.offset_hi = static_cast<uint32_t>(offset >> 32);
        win.offset64 = offset;
        win.first_sector = block;
        win.num_sectors = 1;

        uint32_t dieBlocks[kSockets];
        uint32_t dies[kSockets];
        for (uint32_t k = 0; k < kSockets; ++k) phys[k] = block;
        BlockNumTranslate(block, phys, dieBlocks, dies);
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(block)));
        for (uint32_t d = 0; d < DieCount() && result == 0; ++d) {
            if (CheckDieExist(d, dies) == 0 || SwitchToDie(d, dies) == 0) continue;
            if (ProgramBlock_Std(win, block, dieBlocks) != 0 || GetProgResult(block, dieBlocks, 0) != 0) {
                result = 6;
            } else if (VerifyBlock_Std(win, block, dieBlocks) != 0) {
                result = 11;
            }
        }
    }
    // Selection changes take effect once applied.
    if (selectionChanged) m_flashApi_p->SectorSelectApply();
    m_flashApi_p->BufferFree(buf);
    if (result != 0) return result;
    result = ProgStatusCheck();
    SwitchToDie(0, nullptr);
    if (ResetDevice() != 0) return 6;
    CELow();
    return result;
}

int StdNand::PreProgVeriBlocksFlagRestore() {
    if (m_pPreProgFlags == nullptr || m_bb_mgr_p == nullptr || m_flashApi_p == nullptr) return 0;
    bool changed = false;
    for (uint32_t i = 0; i < m_NumPreProgBlocks; ++i) {
        if (m_pPreProgFlags[i] == 0) continue;
        uint32_t phys[kSockets] = {0, 0, 0, 0};
        const uint32_t block = m_bb_mgr_p->GetPreProgBlock(i, phys);
        if (block < m_NumBlocks) {
            m_flashApi_p->SectorSelectSet(1, static_cast<uint32_t>(block + m_SectorOffset), 1);
            changed = true;
        }
        m_pPreProgFlags[i] = 0;
    }
    if (changed) m_flashApi_p->SectorSelectApply();
    return 0;
}
