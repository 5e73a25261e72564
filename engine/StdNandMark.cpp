// The write passes that act on bad blocks rather than on image data, run once per
// power-up at the first program: the scheme's new bad-block marks, the zero fill of
// bad blocks and the fixed mark in every page of every bad block.
#include <cstring>

#include "engine/StdNand.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"

namespace {


// Byte 5 of each 16-byte quarter of the 64-byte spare area of a 2048-byte page.
constexpr uint32_t kFixedMarkBytes[4] = {2053, 2069, 2085, 2101};
constexpr uint32_t kLargePageWords = 2048;
constexpr uint32_t kMarkHandlingType = 88;

}  // namespace

bool StdNand::FillBadBlockWanted() {
    uint32_t fill = SettingGet("Fill bad block with zero", 0, 0, 1);
    if (m_bb_mgr_p != nullptr && m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
    return fill == 1;
}

bool StdNand::MarkBadBlockWanted() {
    uint32_t type = 1;
    if (m_flashApi_p == nullptr || m_flashApi_p->SFValueGet("Bad block handling type", &type) == 0) return false;
    return type == kMarkHandlingType;
}

void StdNand::WriteNewBadBlocks() {
    zt_printf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice() != 0) Report(ERR_ALG_RUNTIME, __LINE__, "Unknown error calling ResetDie");

    uint32_t pages = m_MarkPageCount;
    if (pages > m_PagesPerBlock) {
        // Pages past the block would land in the next block.
        Report(ERR_ASSERT, __LINE__, "assert failed: m_MarkPageCount<=m_PagesPerBlock");
        pages = m_PagesPerBlock;
    }
    const uint32_t active = ::ActiveDUTMaskGet() & 0x0Fu;
    bool stop = false;
    for (uint32_t i = 0; i < kSockets && !stop; ++i) {
        if ((active & (1u << i)) == 0) continue;
        uint32_t count = m_pNewBadCounts[i];
        const uint32_t* list = m_pNewBadBlocks[i];
        if (count == 0 || list == nullptr) continue;
        if (count > m_NumBlocks) count = m_NumBlocks;
        bool reported = false;
        for (uint32_t e = 0; e < count && !stop; ++e) {
            const uint32_t block = list[e];
            if (block >= m_NumBlocks) {
                if (!reported) Report(ERR_ASSERT, __LINE__, "assert failed: dwBadBlock<m_NumBlocks");
                reported = true;
                continue;
            }
            if (m_pPrimaryCopy != nullptr && (m_pPrimaryCopy[block] & (1u << i)) != 0) continue;
            zt_printf("DUT%d-%d, ", static_cast<int>(i), static_cast<int>(block));
            uint32_t dieBlocks[kSockets];
            uint32_t dies[kSockets];
            BlockNumTranslate(block, nullptr, dieBlocks, dies);
            for (uint32_t d = 0; d < m_NumDies && !stop; ++d) {
                if (CheckDieExist(d, dies) == 0 || SwitchToDie(d, dies) == 0) continue;
                for (uint32_t l = 0; l < pages && !stop; ++l) stop = WriteMarkPage(i, block, dieBlocks, l) != 0;
            }
        }
    }
    // A pass the host stopped left marks unwritten: power-down then expects the listed
    // blocks instead of looking for their marks.
    if (pages > 0 && !stop) m_bNewBadBlocksWritten = true;
    zt_printf("\n");
    if (ResetDevice() != 0) Report(ERR_ALG_RUNTIME, __LINE__, "Unknown error calling ResetDie");
}

int StdNand::WriteMarkPage(uint32_t socket, uint32_t block, const uint32_t dieBlocks[4], uint32_t page) {
    bool switched[kSockets] = {false, false, false, false};
    CEHigh();
    DisableAllDutsExcept(socket, switched);
    CELow();
    int stop = 0;
    const uint32_t address = DeviceAddrCompute(block, page);
    if (BlkAddSet(CMD_PROGRAM, false, block, dieBlocks, page, ProgPollCount(), false) == 0) {
        PageProgramGang(m_pMarkPageBuf, m_PageWords);
        CmdSend(CMD_PROGRAM_CONFIRM);
        Spin(10);
        stop = BusyWait(ProgPollCount(), DEV_OP_PROGRAM, address, true);
        if (stop == 0) {
            const uint8_t fail = StatusFailMask();
            if (fail != 0 &&
                MisCompare(DEV_OP_PROGRAM, fail, address, static_cast<uint16_t>(m_ReadyBitMask | 0x80u)) == 0)
                stop = 1;
        }
    } else {
        stop = 1;
    }
    CEHigh();
    EnableDutsExcept(socket, switched);
    CELow();
    return stop;
}

// Every block of every die, die by die (each die switched in first), while visit(block)
// answers true; false when a visit stopped the walk.
template <class Visit>
bool StdNand::ForEachBlockByDie(Visit&& visit) {
    for (uint32_t d = 0; d < m_NumDies; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_pDieInfo[d];
        for (uint32_t blk = die.first_block; blk <= die.last_block && blk < m_NumBlocks; ++blk)
            if (!visit(blk)) return false;
    }
    return true;
}

void StdNand::FillBadBlock() {
    unsigned char* zeros = HostAlloc(m_PageBytes);
    if (zeros == nullptr) {
        Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory allocated\n");
        return;
    }
    std::memset(zeros, 0, m_PageBytes);
    ForEachBlockByDie([&](uint32_t blk) {
        if (m_PrimaryBadBlockInfo_p[blk] == 0) return true;
        uint32_t dieBlocks[kSockets];
        BlockNumTranslate(blk, nullptr, dieBlocks, nullptr);
        if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
            // The next command waits for the erase to end.
            BlkAddSet(CMD_ERASE_SETUP, false, blk, dieBlocks, 0, m_read_timeout, true);
            CmdSend(CMD_ERASE_CONFIRM);
            Spin(100);
        }
        const uint32_t active = ::ActiveDUTMaskGet() & 0x0Fu;
        bool stop = false;
        for (uint32_t k = 0; k < kSockets && !stop; ++k) {
            if (!IsBlockBad(k, blk) || (active & (1u << k)) == 0) continue;
            for (uint32_t page = 0; page < 2 && page < m_PagesPerBlock && !stop; ++page) {
                stop = PageProgramDut(k, blk, dieBlocks, page, zeros, m_PageWords) == 1;
                CEToggle();
            }
        }
        return !stop;
    });
    m_flashApi_p->BufferFree(zeros);
}

void StdNand::MarkBadBlock() {
    if (m_PageSize != kLargePageWords) {
        Report(ERR_ALG_SETUP, __LINE__, "MarkBadBlock() can only run with large page device!");
        return;
    }
    unsigned char* page = HostAlloc(m_PageBytes);
    if (page == nullptr) {
        Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory allocated\n");
        return;
    }
    std::memset(page, 0xFF, m_PageBytes);
    for (uint32_t off : kFixedMarkBytes)
        if (off < m_PageBytes) page[off] = 0x00;

    ForEachBlockByDie([&](uint32_t blk) {
        if (m_PrimaryBadBlockInfo_p[blk] == 0) return true;
        uint32_t dieBlocks[kSockets];
        BlockNumTranslate(blk, nullptr, dieBlocks, nullptr);
        const uint32_t active = ::ActiveDUTMaskGet() & 0x0Fu;
        bool stop = false;
        for (uint32_t k = 0; k < kSockets && !stop; ++k) {
            if (!IsBlockBad(k, blk) || (active & (1u << k)) == 0) continue;
            for (uint32_t p = 0; p < m_PagesPerBlock && !stop; ++p)
                stop = PageProgramDut(k, blk, dieBlocks, p, page, m_PageWords) == 1;
            CELow();
        }
        return !stop;
    });
    m_flashApi_p->BufferFree(page);
    ResetDevice();
    CELow();
}
