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
#include "include/BusWords.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"

namespace {

constexpr uint32_t kAllSockets = 0x0F;

}  // namespace

// ---------------------------------------------------------------------------------------
// Pieces the program, verify, read, blank check and erase share

StdNand::DataPath StdNand::DataPathFor(const ImagePageInfo& win) {
    if (WordPathUsed()) return DataPath::Word;
    if (IsSupported(ALG_SUPPORT_ZW_STREAM, nullptr) && win.image_mode == ImagePageInfo::IMAGE_MODE_STREAM)
        return DataPath::Stream;
    // A page larger than a page buffer cannot go through the batch engine whole.
    return BatchPageFits() ? DataPath::Batch : DataPath::Word;
}

bool StdNand::WordPathUsed() { return AlgFlag(2) || m_nand_api_p == nullptr || !m_nand_api_p->SpeedUpInstalled(); }

bool StdNand::BatchPageFits() const {
    return m_nand_api_p != nullptr && m_PageBytes <= m_nand_api_p->PageBufferBytes();
}

uint32_t StdNand::WindowEnd(const ImagePageInfo& win, uint32_t count) {
    const uint64_t end = uint64_t{win.first_sector} + win.num_sectors;
    return static_cast<uint32_t>(std::min<uint64_t>(end, count));
}

ImagePageInfo StdNand::OneBlockWindow(unsigned char* buf, uint32_t bytes, uint32_t block, uint32_t page) const {
    const uint64_t offset = (uint64_t{block} * m_PagesPerBlock + page) * m_PageBytes;
    ImagePageInfo win{};
    win.beg_data_p = buf;
    win.end_data_p = buf + bytes - 1;
    win.offset_lo = static_cast<uint32_t>(offset);
    win.offset_hi = static_cast<uint32_t>(offset >> 32);
    win.offset64 = offset;
    win.first_sector = block;
    win.num_sectors = 1;
    return win;
}

StdNand::BlockMap StdNand::MapBlock(uint32_t block) {
    BlockMap map;
    for (uint32_t k = 0; k < kSockets; ++k) map.phys[k] = block;
    BlockNumTranslate(block, map.phys, map.dieBlocks, map.dies);
    m_LastMap = map;
    m_LastMapBlock = block;
    return map;
}

void StdNand::ProgrammedMarkNote(uint32_t block, const uint32_t dieBlocks[4], uint32_t page,
                                 const SchemePage& data) {
    if (data.sockets == 0 || GetBBMarkPages(page) == 0) return;
    const uint16_t* table = ImageMarkTable();
    uint32_t marked = 0;
    for (uint32_t k = 0; k < kSockets; ++k) {
        const bool gets = data.sockets == 0xFF || (data.sockets & (1u << k)) != 0;
        const unsigned char* buf = data.mode == BadBlockMgr::DATA_MODE_GANG ? data.pages[0] : data.pages[k];
        if (gets && buf != nullptr && PageMarkFind(buf, data.words, table).marked) marked |= 1u << k;
    }
    if (marked == 0) return;
    if (m_pProgrammedMarks == nullptr) {
        m_pProgrammedMarks = HostAlloc(m_NumBlocks);
        if (m_pProgrammedMarks == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory for the programmed mark table");
            return;
        }
        std::memset(m_pProgrammedMarks, 0, m_NumBlocks);
    }
    const uint32_t* phys = m_LastMapBlock == block ? m_LastMap.phys : dieBlocks;
    for (uint32_t k = 0; k < kSockets; ++k)
        if ((marked & (1u << k)) != 0 && phys[k] < m_NumBlocks)
            m_pProgrammedMarks[phys[k]] = static_cast<unsigned char>(m_pProgrammedMarks[phys[k]] | (1u << k));
}

void StdNand::ProgrammedMarksForget(unsigned char* table) {
    if (m_pProgrammedMarks == nullptr || table == nullptr || m_PrimaryBadBlockInfo_p == nullptr) return;
    // Only what the rescan found beyond the power-up table: a block bad from the start
    // stays bad.
    for (uint32_t b = 0; b < m_NumBlocks; ++b)
        table[b] = static_cast<unsigned char>(table[b] & ~(m_pProgrammedMarks[b] & ~m_PrimaryBadBlockInfo_p[b]));
}

StdNand::SchemePage StdNand::SchemePageGet(ImagePageInfo& win, uint32_t block, uint32_t page) {
    SchemePage data{};
    data.words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    data.mode = BadBlockMgr::DATA_MODE_GANG;
    m_bb_mgr_p->PageDataGet(block, page, data.mode, data.pages, win);
    data.sockets = CheckDutlife(data.mode, data.pages);
    return data;
}

uint32_t StdNand::CompareWords(uint32_t words) const {
    if (m_OnChipECCState == 0) return words;
    return words > m_SpareSize ? words - m_SpareSize : 0;
}

StdNand::SocketSubset::SocketSubset(StdNand& engine, uint32_t sockets)
    : m_engine(engine), m_active(::ActiveDUTMaskGet() & kAllSockets) {
    m_partial = sockets != 0xFF && (sockets & m_active) != m_active;
    // Sockets without data for this page are off for want of it, not for die work: a
    // failure on another socket still lets the host stop the operation.
    if (m_partial) m_any = m_engine.SetDutsState(sockets & m_active, false);
}

StdNand::SocketSubset::~SocketSubset() {
    if (m_partial) m_engine.SetDutsState(m_active);
}

// ---------------------------------------------------------------------------------------
// Program

int StdNand::Program(ImagePageInfo& win) {
    if (!DeviceOpReady()) return 2;
    SwitchToDie(0, nullptr);
    const bool firstProgram = (m_first_op_flags & 0x01) != 0;
    if (firstProgram) {
        // Image data the scheme cannot place fails the job before anything is written.
        const int lost = ImageTailCheck();
        if (lost != 0) return lost;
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
    switch (DataPathFor(win)) {
    case DataPath::Word: result = Program_Std(win); break;
    case DataPath::Stream: result = PV_ZW(win, AlgorithmTypes::DEV_OP_PROGRAM); break;
    default: result = Program_SM(win); break;
    }

    if (result == 0) {
        if (m_pOTPInfo != nullptr) result = ProgramOTP(win);
        if (ResetDevice() != 0 && result == 0) result = 6;
    }
    m_first_op_flags = static_cast<uint8_t>(m_first_op_flags & ~0x01u);
    return result;
}

int StdNand::ImageTailCheck() {
    const char* sizeText = m_flashApi_p->JobParamGet(18);
    if (sizeText == nullptr) return 0;
    const uint64_t imageSize = std::strtoull(sizeText, nullptr, 10);
    const uint32_t placed = m_bb_mgr_p->NumBlocksProgGet();
    const uint32_t blockBytes = m_PageBytes * m_PagesPerBlock;
    if (blockBytes == 0 || imageSize <= uint64_t{placed} * blockBytes) return 0;

    unsigned char* buf = HostAlloc(blockBytes);
    if (buf == nullptr) {
        Report(ERR_ALG_RUNTIME, __LINE__, "No Enough Memory!");
        return 6;
    }
    // The image blocks from `placed` on are never written: each must be erased, or
    // left out of the job by the host's selection.
    uint32_t lostBlock = 0;
    uint32_t lostPage = 0;
    uint16_t lostByte = 0;
    bool lost = false;
    bool readFailed = false;
    for (uint64_t blk = placed; !lost && blk * blockBytes < imageSize; ++blk) {
        const uint64_t offset = blk * blockBytes;
        // The host's image reads address 32 bits of offset.
        if (offset > 0xFFFFFFFFu) break;
        if (m_flashApi_p->SectorSelectedGet(1, static_cast<uint32_t>(blk + m_SectorOffset)) == 0) continue;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(blockBytes, imageSize - offset));
        ImagePageInfo dst{};
        dst.beg_data_p = buf;
        if (m_flashApi_p->ImageBufGet(static_cast<uint32_t>(offset), &dst, want) < want) {
            readFailed = true;
            break;
        }
        unsigned char* const end = buf + want;
        const unsigned char* at = std::find_if(buf, end, [](unsigned char c) { return c != 0xFF; });
        if (at == end) continue;
        lost = true;
        lostBlock = static_cast<uint32_t>(blk);
        lostPage = static_cast<uint32_t>(at - buf) / m_PageBytes;
        lostByte = *at;
    }
    m_flashApi_p->BufferFree(buf);
    if (readFailed) {
        Report(ERR_ALG_SETUP, __LINE__, "ImageBufGet Failed");
        return 6;
    }
    if (!lost) return 0;
    ReportF(ERR_OUT_OF_BLOCKS, __LINE__,
            "Image block %u holds data, but the bad block handling places only %u image blocks",
            static_cast<unsigned>(lostBlock), static_cast<unsigned>(placed));
    const uint8_t active = static_cast<uint8_t>(::ActiveDUTMaskGet() & kAllSockets);
    if (active != 0) MisCompare(DEV_OP_PROGRAM, active, DeviceAddrCompute(lostBlock, lostPage), lostByte);
    return 6;
}

int StdNand::Program_Std(ImagePageInfo& win) {
    const uint32_t first = win.first_sector;
    const uint32_t end = WindowEnd(win, m_bb_mgr_p->NumBlocksProgGet());
    zt_printf("StdNand::Program() blk %d to %d (same as paging end block)\n", static_cast<int>(first),
              static_cast<int>(end));
    if (ResetDevice() != 0) return 6;
    CELow();
    m_bBBMarkInImage = false;
    m_bImageMarkPassed = false;

    int result = WalkBlocks(first, end, {1, true}, [&](uint32_t blk) {
        BlockMap map = MapBlock(blk);
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(blk)));
        return ForEachDie(map, [&](uint32_t) {
            const int r = ProgramBlock_Std(win, blk, map.dieBlocks);
            return r == 0 ? 0 : (r == 2 ? 2 : 6);
        });
    });
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice() != 0 && result == 0) result = 6;
    if (result == 0) {
        m_bBBMarkInImage = true;
        m_bImageMarkPassed = true;
    }
    return result;
}

const uint16_t* StdNand::ImageMarkTable() {
    if (m_bb_mgr_p->HasSpecialBBmark() != 0) return m_bb_mgr_p->GetSpecialBBmark();
    if (m_DataWidth == 16 && m_PageSize < 1024) return m_default_BBmark_16bitsmallpage;
    return nullptr;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& win, uint32_t blk, uint32_t phys[4]) {
    CheckBlockFreePages(win, blk);
    const uint16_t* markTable = ImageMarkTable();
    for (uint32_t i = 0; i < m_PagesPerBlock; ++i) {
        if (SkipPageAsFree(blk, i)) continue;
        const SchemePage data = SchemePageGet(win, blk, i);
        if (data.sockets == 0) continue;
        if (m_bCheckBBMarkInDataFile && !m_bBBMarkInImage && GetBBMarkPages(i) != 0)
            CheckImageBadBlkmark(data.words, data.pages, data.mode, blk, i, markTable);
        ProgrammedMarkNote(blk, phys, i, data);

        // The page written before, on every socket that wrote it.
        if (GetProgResult(blk, phys, i) != 0) return 6;
        SocketSubset subset(*this, data.sockets);
        if (!subset.Any()) continue;
        if (PageProgramWord(blk, phys, i, data) != 0) return 2;
        ProgPendingSet(blk, i, false);
        // A page written on some sockets only is checked before the others come back.
        if ((DevFlag(12) || subset.Partial()) && GetProgResult(blk, phys, i) != 0) return 6;
    }
    // The block's last page, while the sockets that wrote it are the ones switched on.
    return GetProgResult(blk, phys, m_PagesPerBlock) != 0 ? 6 : 0;
}

int StdNand::PageProgramWord(uint32_t blk, const uint32_t phys[4], uint32_t page, const SchemePage& data) {
    if (BlkAddSet(CMD_PROGRAM, false, blk, phys, page, ProgPollCount(), false) != 0) return 2;
    if (data.mode == BadBlockMgr::DATA_MODE_GANG)
        PageProgramGang(data.pages[0], data.words);
    else
        PageProgramSet(data.pages, data.words);
    CmdSend(CMD_PROGRAM_CONFIRM);
    Spin(10);
    return 0;
}

void StdNand::ProgPendingSet(uint32_t blk, uint32_t page, bool stateMachine) {
    m_bProgPending = true;
    m_bProgPendingSM = stateMachine;
    m_ProgPendingBlk = blk;
    m_ProgPendingPage = page;
}

uint8_t StdNand::StatusPoll(uint32_t polls, uint32_t pauseRounds, bool resend) {
    CompareValueSet(static_cast<uint16_t>(m_ReadyBitMask | 0x80u));
    CompareMaskSet(static_cast<uint16_t>(~(m_ReadyBitMask | 0x81u)));
    CmdSend(CMD_READ_STATUS);
    uint8_t mask = 0;
    for (uint32_t n = 0; n < polls; ++n) {
        mask = static_cast<uint8_t>(GangRead() & kAllSockets);
        if (mask == 0) break;
        if (resend) CmdSend(CMD_READ_STATUS);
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
    const uint8_t statusFail = StatusPoll(ProgPollCount(), 10, AlgFlag(1));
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
    const uint8_t mask = StatusPoll(ProgPollCount(), 10, AlgFlag(1));
    CompareMaskSet(m_DefBBMarkMask);
    if (mask == 0) return 0;
    return MisCompare(DEV_OP_PROGRAM, mask, 0, static_cast<uint16_t>(m_ReadyBitMask | 0x80u)) == 0 ? 6 : 0;
}

StdNand::PerSocketData::PerSocketData(FlashProgAPI& host) : m_maskReg(host.FPGARegAddrGet(7)) {
    for (uint32_t k = 0; k < kSockets; ++k) m_reg[k] = host.FPGARegAddrGet(static_cast<int>(k));
    Bus& bus = TheBus();
    m_savedMask = bus.Rd16(m_maskReg);
    bus.Wr16(m_maskReg, 0xFFFF);
}

StdNand::PerSocketData::~PerSocketData() {
    Bus& bus = TheBus();
    bus.Wr16(m_maskReg, m_savedMask);
    for (uint32_t k = 0; k < kSockets; ++k) bus.Wr16(m_reg[k], 0);
}

void StdNand::PerSocketData::Set(uint32_t socket, uint16_t value) { TheBus().Wr16(m_reg[socket], value); }

uint16_t StdNand::ImageWord(const unsigned char* data, uint32_t index) const {
    return BusWordGet(data, index, m_DataWidth);
}

void StdNand::PageProgramSet(unsigned char* const pages[4], uint32_t words) {
    if (m_flashApi_p == nullptr || m_nand_api_p == nullptr) return;
    PerSocketData port(*m_flashApi_p);
    for (uint32_t j = 0; j < words; ++j) {
        for (uint32_t k = 0; k < kSockets; ++k) port.Set(k, pages[k] != nullptr ? ImageWord(pages[k], j) : 0);
        GangWrite(0);
    }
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

    int result = WalkBlocks(first, end, {1, true}, [&](uint32_t blk) {
        BlockMap map = MapBlock(blk);
        m_nand_api_p->SM_ResetSwitchMask();
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(blk)));
        return ForEachDie(map, [&](uint32_t) {
            const int r = ProgramBlock_SM(win, blk, map.dieBlocks);
            return r == 0 ? 0 : (r == 2 ? 2 : 6);
        });
    });
    m_nand_api_p->SM_ResetSwitchMask();
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice() != 0 && result == 0) result = 6;
    return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& win, uint32_t blk, uint32_t phys[4]) {
    CheckBlockFreePages(win, blk);
    m_nand_api_p->SM_SetSwitchMask(2, 1);
    const uint16_t* markTable = ImageMarkTable();
    const uint32_t bytesPerWord = m_DataWidth / 8u;

    int result = 0;
    bool second = false;  // the page buffer and address block of the next transfer
    for (uint32_t i = 0; i < m_PagesPerBlock && result == 0; ++i) {
        if (SkipPageAsFree(blk, i)) continue;
        const SchemePage data = SchemePageGet(win, blk, i);
        if (data.sockets == 0) continue;
        if (m_bCheckBBMarkInDataFile && !m_bBBMarkInImage && GetBBMarkPages(i) != 0)
            CheckImageBadBlkmark(data.words, data.pages, data.mode, blk, i, markTable);
        ProgrammedMarkNote(blk, phys, i, data);

        if (data.mode == BadBlockMgr::DATA_MODE_GANG) {
            // Address and data of this page go to the idle buffer while the previous
            // transfer may still run.
            uint32_t addr[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(phys, i, addr);
            m_nand_api_p->SM_SetNandAddr(addr, second);
            m_nand_api_p->CopyData2BRAM(data.pages[0], second, data.words * bytesPerWord);
            if (GetProgResult(blk, phys, i) != 0) {
                result = 6;
                break;
            }
            m_nand_api_p->SM_DataWriteBuff8(data.words, second);
            ProgPendingSet(blk, i, true);
            second = !second;
            continue;
        }

        // Per-socket data: the word-level sequence, with the state machine off the pins.
        if (GetProgResult(blk, phys, i) != 0) {
            result = 6;
            break;
        }
        m_nand_api_p->SM_ResetSwitchMask();
        {
            SocketSubset subset(*this, data.sockets);
            if (subset.Any()) result = PageProgramWordInBatch(blk, phys, i, data, subset.Partial());
        }
        m_nand_api_p->SM_SetSwitchMask(2, 1);
        second = !second;
    }
    if (result == 0 && GetProgResult(blk, phys, m_PagesPerBlock) != 0) result = 6;
    m_nand_api_p->SM_ResetSwitchMask();
    return result;
}

int StdNand::PageProgramWordInBatch(uint32_t blk, uint32_t phys[4], uint32_t page, const SchemePage& data,
                                    bool partial) {
    if (PageProgramWord(blk, phys, page, data) != 0) return 2;
    int result = 0;
    if (BusyWait(ProgPollCount(), DEV_OP_PROGRAM, DeviceAddrCompute(blk, page), true) != 0) result = 6;
    ProgPendingSet(blk, page, false);
    // The state machine compares gang pages while it programs them; a page with
    // per-socket data is read back and compared here instead.
    if (result == 0 && (partial || m_bVerifyAfterProgram) && GetProgResult(blk, phys, page) != 0) result = 6;
    if (result == 0 && m_bVerifyAfterProgram) {
        const int v = PageReadCompare(blk, phys, page, data, true);
        if (v != 0) result = v == 2 ? 2 : 6;
    }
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
        const SchemePage data = SchemePageGet(win, blk, p);
        if (data.mode == BadBlockMgr::DATA_MODE_GANG && data.pages[0] != nullptr)
            CheckPageFree(data.pages[0], blk, p, data.words);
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
        ImagePageInfo win = OneBlockWindow(buf, blockBytes, block);
        BlockMap map = MapBlock(block);
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(block)));
        result = ForEachDie(map, [&](uint32_t) {
            if (ProgramBlock_Std(win, block, map.dieBlocks) != 0) return 6;
            return VerifyBlock_Std(win, block, map.dieBlocks) != 0 ? 11 : 0;
        });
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
