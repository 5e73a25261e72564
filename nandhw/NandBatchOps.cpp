// Batch operations of the accelerated builds: the page RAM and address RAM, program and
// compare transfers of whole pages, their results, the state-machine reset and the
// per-sector bit-error records.
#include <algorithm>
#include <cstdio>

#include "include/ByteOrder.h"
#include "nandhw/NANDHardwareAPI.h"
#include "nandhw/NandBus.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"

using namespace nandhw;

void NANDHardwareAPI::SM_SetNandAddr(const uint32_t addr[5], bool second) {
    if (addr == nullptr) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: addr != NULL");
        return;
    }
    const BusAddr base = m_FPGA_ADDR_RAM_p + (second ? 8u * 4u : 0u);
    for (uint32_t i = 0; i < 5; ++i) Wr32(base + 4 * i, addr[i]);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on)
        Update32(m_SM_CONFIG_REG, 0, 0x20);
    else
        Update32(m_SM_CONFIG_REG, 0x20, 0);
}

void NANDHardwareAPI::SM_SetSwitchMask(int bramMux, int dataInput) {
    for (int i = 0; i < 3; ++i) Wr32(m_SM_SWITCH_MASK_REG[i], m_SwitchMask[i]);
    ZW_DataInputSel(dataInput);
    ZW_SetBRAM_Mux(bramMux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (BusAddr r : m_SM_SWITCH_MASK_REG) Wr32(r, 0);
    ZW_DataInputSel(0);
    ZW_SetBRAM_Mux(0);
}

// Before revision 4 the second buffer is the upper half of the first buffer's RAM.
BusAddr NANDHardwareAPI::SecondBuffer() const {
    return m_FPGARev >= 4 || IsStreamingBuild() ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p + 0x1000;
}

uint32_t NANDHardwareAPI::BufferBytes() const {
    if (IsStreamingBuild()) return ZW_PAGE_RAM_SIZE / 2;
    return m_FPGARev >= 4 ? kBramBufferBytes : 0x1000;
}

BusAddr NANDHardwareAPI::CopyData2BRAM(const uint8_t* source, bool second, uint32_t byteCount) {
    const BusAddr dest = second ? SecondBuffer() : m_FPGA_BRAM_p;
    if (byteCount > BufferBytes()) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: byte count fits the page buffer");
        byteCount = BufferBytes();
    }
    if (source == nullptr) {
        if (byteCount != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pData != NULL");
        return dest;
    }
    BusAddr last = dest;
    uint32_t k = 0;
    for (; k + 4 <= byteCount; k += 4) {
        last = dest + k;
        Wr32(last, LoadBE32(source + k));
    }
    if (k < byteCount) {
        // A short last word: the bytes beyond the source read as erased.
        unsigned char tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::copy(source + k, source + byteCount, tail);
        last = dest + k;
        Wr32(last, LoadBE32(tail));
    }
    return last;
}

void NANDHardwareAPI::SetTransferCount(uint32_t count, bool spare) {
    uint32_t v = count & 0xFFFFu;
    if (spare) v |= SM_PAGECNT_SECOND | (((m_SpareBufOffset / 4u) << 16) & SM_PAGECNT_OFFSET_MASK);
    Wr32(m_SM_PAGE_COUNT_REG, v);
    if (IsStreamingBuild()) Wr32(m_SM_ZW_OFFSET_REG, spare ? m_ZWSpareOffset : 0u);
}

void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t count, bool spare) {
    SetTransferCount(count, spare);
    Update32(m_SM_CTRL_REG, 0, SM_START_PROG);
}

uint8_t NANDHardwareAPI::SM_DataCompareBuff8(uint32_t count, bool spare, bool first) {
    SetTransferCount(count, spare);
    Update32(m_SM_CTRL_REG, 0, first ? SM_START_COMP : SM_START_COMP2);
    return 0;
}

void NANDHardwareAPI::PulseReset() {
    Update32(m_SM_CTRL_REG, 0, SM_RESET);
    Update32(m_SM_CTRL_REG, SM_RESET, 0);
}

// Polls the control register until the transfer has ended: 0 when it ended cleanly, else
// the last value read. The socket status bits stay set until a reset, so the poll may stop
// as soon as busy has cleared: reading on could not change the outcome.
uint32_t NANDHardwareAPI::PollTransfer(uint32_t polls) {
    uint32_t ctrl = SM_BUSY;
    for (uint32_t i = 0; i < polls; ++i) {
        ctrl = Rd32(m_SM_CTRL_REG);
        if ((ctrl & 0xFFu) == 0) return 0;
        if ((ctrl & SM_BUSY) == 0) break;
    }
    return ctrl & 0xFFu;
}

// The failure byte of a transfer that did not end cleanly; resets the state machine.
uint8_t NANDHardwareAPI::TransferFailure(uint32_t ctrl, const char* who, bool compare) {
    uint8_t result;
    if ((ctrl & SM_BUSY) != 0) {
        dbgprintf("%s: SM timeout\n", who);
        result = 0xFF;
    } else if ((ctrl & SM_DUT_TIMEOUT) != 0) {
        const uint32_t mask = (ctrl & SM_DUT_TIMEOUT) >> 4;
        dbgprintf("%s: DUT timeout, mask 0x%X\n", who, static_cast<unsigned>(mask));
        result = static_cast<uint8_t>(mask | (mask << 4));
    } else {
        dbgprintf("%s: unexpected failure \n", who);
        result = 0xFF;
    }
    if (compare) result = static_cast<uint8_t>(result | Rd32(m_SM_COMP_Q_REG));
    PulseReset();
    if (compare) result = static_cast<uint8_t>(result | Rd32(m_SM_COMP_Q_REG));
    return result;
}

uint8_t NANDHardwareAPI::SM_ProgData_GetResult() {
    const uint32_t ctrl = PollTransfer(kProgResultPolls);
    return ctrl == 0 ? 0 : TransferFailure(ctrl, "ProgData_GetResult", false);
}

uint8_t NANDHardwareAPI::SM_VerData_GetResult() {
    const uint32_t ctrl = PollTransfer(kVerResultPolls);
    if (ctrl != 0) return TransferFailure(ctrl, "VerData_GetResult", true);
    const uint32_t q = Rd32(m_SM_COMP_Q_REG);
    if (q > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(q));
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<uint8_t>(q & 0xFFu);
}

void NANDHardwareAPI::SM_Clear() {
    Update32(m_SM_CTRL_REG, 0, SM_RESET);
    // Hold the reset for one tick of the CPM timer.
    const uint16_t start = Rd16(kTimerTCN1);
    bool ticked = false;
    for (uint32_t i = 0; i < kTimerTickPolls && !ticked; ++i) ticked = Rd16(kTimerTCN1) != start;
    if (!ticked) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: timer does not advance");
    Wr32(m_SM_CTRL_REG, 0);
    Wr32(m_SM_PAGE_COUNT_REG, 0);
    const uint32_t ctrl = Rd32(m_SM_CTRL_REG);
    if ((ctrl & SM_BUSY) != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: SM busy fail");
    if (ctrl != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: SM reset failed");
    if (Rd32(m_SM_COMP_Q_REG) != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: Compare result reset failed");
    if (Rd32(m_SM_BITERR_REG) != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: BitError result reset failed");
}

uint32_t NANDHardwareAPI::GetBitErrStatus(NAND_SECTOR_BITERR* report, uint16_t mainBytes) {
    const uint32_t value = Rd32(m_SM_BITERR_REG);
    if (m_FPGA_ERRBIT_RAM_p == 0 || value == 0 || ErrBitsAllowedPerSector == 0 || report == nullptr) return value;

    const uint32_t active = ActiveDUTMaskGet() & 0xFu;
    uint32_t sum = 0;
    for (int j = 0; j < 4; ++j)
        if ((active & (1u << j)) != 0) sum += (value >> (8 * j)) & 0xFFu;
    if (sum == 0) return value;

    dbgprintf("dwErrBRegValue = 0x%X\n", static_cast<unsigned>(value));
    const uint32_t widthBytes = m_DataWidth / 8u == 0 ? 1u : m_DataWidth / 8u;
    const uint32_t sectors = BitErrSectorsFor(mainBytes);
    uint32_t total = 0;
    for (uint32_t r = 0; r < kErrBitRecords && total < sum; ++r) {
        const uint32_t record = Rd32(m_FPGA_ERRBIT_RAM_p + 4 * r);
        dbgprintf("ErrBRecord = 0x%X\n", static_cast<unsigned>(record));
        const uint32_t wordOffset = record >> 16;
        const uint32_t byteOffset = wordOffset * widthBytes;
        uint32_t sector;
        if (m_SectorStructure == 0)
            sector = byteOffset / 528u;
        else if (byteOffset < mainBytes)
            sector = byteOffset / 512u;
        else
            sector = (byteOffset - mainBytes) / 16u;  // spare chunk k of 16 bytes: sector k
        for (int j = 0; j < 4; ++j) {
            if ((active & (1u << j)) == 0) continue;
            const uint32_t nibble = (record >> (4 * j)) & 0xFu;
            if (nibble == 0) continue;
            total += nibble;
            // A record outside the page's sectors is counted but has no sector to go to.
            if (sector >= sectors) continue;
            uint8_t& c = report[sector].count[j];
            c = static_cast<uint8_t>(std::min<uint32_t>(c + nibble, 0xFF));
        }
    }
    return value;
}
