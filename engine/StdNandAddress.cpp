// Device addressing shared by every operation: block translation and dies, switching
// sockets off and on, command and address cycles, ready waits, resets, the
// single-socket page program and the one per-socket failure report.
#include <cstdint>

#include "engine/StdNand.h"
#include "include/BusWords.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"
#include "platform/Bus.h"
#include "platform/Console.h"

namespace {


constexpr uint32_t kAllSockets = 0x0F;

}  // namespace

// ---------------------------------------------------------------------------------------
// Gang ports, CE and command cycles

void StdNand::Spin(uint32_t rounds) {
    // Short idle loops between bus cycles; the bus accesses themselves set the pace.
    volatile uint32_t sink = 0;
    for (uint32_t i = 0; i < rounds; ++i) sink = sink + 1;
}

void StdNand::GangWrite(uint16_t value) {
    if (m_GangDataAddr != 0) TheBus().Wr16(m_GangDataAddr, value);
}

uint16_t StdNand::GangRead() { return m_GangDataAddr != 0 ? TheBus().Rd16(m_GangDataAddr) : 0; }

void StdNand::CompareValueSet(uint16_t value) {
    if (m_GangCompAddr != 0) TheBus().Wr16(m_GangCompAddr, value);
}

void StdNand::CompareMaskSet(uint16_t mask) {
    m_CompMaskShadow = mask;
    if (m_GangCompMaskAddr != 0) TheBus().Wr16(m_GangCompMaskAddr, mask);
}

uint16_t StdNand::DutReadGet(uint32_t socket) {
    if (socket >= kSockets || m_pDutReadReg[socket] == 0) return 0;
    return TheBus().Rd16(m_pDutReadReg[socket]);
}

void StdNand::CEHigh() {
    if (m_nand_api_p != nullptr) m_nand_api_p->PinSet(m_pinCE, PIN_LEVEL_HIGH);
}

void StdNand::CELow() {
    if (m_nand_api_p != nullptr) m_nand_api_p->PinSet(m_pinCE, PIN_LEVEL_LOW);
}

void StdNand::CEToggle() {
    CEHigh();
    CELow();
}

void StdNand::CmdSend(uint8_t cmd) {
    if (m_nand_api_p == nullptr) return;
    m_nand_api_p->SetCLE(true);
    GangWrite(cmd);
    m_nand_api_p->SetCLE(false);
    if (DevFlag(16)) CEToggle();
}

void StdNand::AddrCyclesSend(uint32_t column, const uint32_t rows[4], bool rowOnly) {
    if (m_nand_api_p == nullptr || m_AleStyle > 7) return;
    // Per socket: the column bytes (one for styles 0 and 1, else two), then the row
    // bytes low first.
    const unsigned columnBytes = m_AleStyle <= 1 ? 1u : 2u;
    unsigned cycles = 5;
    switch (m_AleStyle) {
    case 0: cycles = 3; break;
    case 1:
    case 2:
    case 4: cycles = 4; break;
    default: cycles = 5; break;
    }
    uint8_t bytes[kSockets][5] = {};
    for (uint32_t k = 0; k < kSockets; ++k) {
        unsigned n = 0;
        bytes[k][n++] = static_cast<uint8_t>(column);
        if (columnBytes == 2) bytes[k][n++] = static_cast<uint8_t>(column >> 8);
        const uint32_t row = rows[k];
        bytes[k][n++] = static_cast<uint8_t>(row);
        bytes[k][n++] = static_cast<uint8_t>(row >> 8);
        bytes[k][n++] = static_cast<uint8_t>(row >> 16);
    }
    const unsigned first = rowOnly ? columnBytes : 0u;
    for (unsigned c = first; c < cycles; ++c) {
        const uint16_t v[kSockets] = {bytes[0][c], bytes[1][c], bytes[2][c], bytes[3][c]};
        m_nand_api_p->AddrWriteSet(v[0], v[1], v[2], v[3]);
    }
}

// ---------------------------------------------------------------------------------------
// Translation and dies

int StdNand::BlockNumTranslate(uint32_t block, uint32_t* phys, uint32_t dieBlocks[4], uint32_t* dies) {
    bool inRange = false;
    if (m_bb_mgr_p != nullptr)
        inRange = block < m_bb_mgr_p->NumBlocksProgGet() || block < m_bb_mgr_p->NumBlocksReadGet();

    uint32_t values[kSockets];
    for (uint32_t k = 0; k < kSockets; ++k) {
        values[k] = (phys != nullptr && !inRange) ? phys[k] : block;
        dieBlocks[k] = values[k];
        if (dies != nullptr) dies[k] = 0;
    }
    if (phys != nullptr && inRange) {
        for (uint32_t k = 0; k < kSockets; ++k) phys[k] = values[k];
        m_bb_mgr_p->BlockNumTranslate(block, phys);
        for (uint32_t k = 0; k < kSockets; ++k) values[k] = phys[k];
    }

    const bool subtract = AlgFlag(12);
    for (uint32_t k = 0; k < kSockets; ++k) {
        if (phys != nullptr) phys[k] = values[k];
        const uint32_t v = values[k];
        bool found = false;
        if (m_pDieInfo != nullptr && v < m_NumBlocks) {
            for (uint32_t d = 0; d < m_NumDies; ++d) {
                const NandDieInfo& die = m_pDieInfo[d];
                if (v < die.first_block || v > die.last_block) continue;
                dieBlocks[k] = subtract ? v - die.first_block : v;
                if (dies != nullptr) dies[k] = d;
                found = true;
                break;
            }
        }
        if (!found) {
            // No block for this socket (the scheme's "nothing here", or a block outside
            // the device): the socket stays out of this block's commands.
            dieBlocks[k] = kNoBlock;
            if (dies != nullptr) dies[k] = kNoDie;
        }
    }
    return 1;
}

int StdNand::CheckDieExist(uint32_t die, const uint32_t* dies) {
    if (dies == nullptr) return 1;
    for (uint32_t k = 0; k < kSockets; ++k)
        if (dies[k] == die) return 1;
    // One die: only a block that no socket has is left out.
    return 0;
}

int StdNand::SwitchToDie(uint32_t die, const uint32_t* dies) {
    uint32_t keep = 0xFF;
    if (dies != nullptr) {
        keep = 0;
        for (uint32_t k = 0; k < kSockets; ++k)
            if (dies[k] == die) keep |= 1u << k;
    }
    if (m_NumDies <= 1 || m_pDieInfo == nullptr) {
        // One die: nothing to select. Only sockets that have no block are switched off
        // (and switched on again afterwards).
        if ((keep & kAllSockets) == kAllSockets && m_DisabledDuts == 0) return 1;
        return SetDutsState(keep, false) ? 1 : 0;
    }
    if (die >= m_NumDies) return 0;
    CEHigh();
    if (!SetDutsState(keep)) return 0;
    m_pinCE = m_pDieInfo[die].pin_ce;
    CELow();
    m_CurIdWord2 = static_cast<uint16_t>(m_pDieInfo[die].id_word);
    return 1;
}

bool StdNand::SetDutsState(uint32_t keepMask, bool forDieWork) {
    if (ResetFlag(5)) GangWrite(0xFF);
    const uint32_t active = ::ActiveDUTMaskGet();
    uint32_t on = 0;
    for (uint32_t i = 0; i < kSockets; ++i) {
        const uint32_t bit = 1u << i;
        const uint16_t host = static_cast<uint16_t>(BadBlockMgr::SocketNumChange(i + 1));
        if ((keepMask & bit) == 0) {
            if ((active & bit) != 0) {
                if (m_flashApi_p != nullptr) m_flashApi_p->SocketStateSet(4, host);
                m_DisabledDuts |= bit;
                if (forDieWork)
                    m_NoBlockDuts &= ~bit;
                else
                    m_NoBlockDuts |= bit;
                if (m_bOldPinout) CEToggle();
            }
        } else if ((active & bit) != 0) {
            ++on;
        } else if ((m_DisabledDuts & bit) != 0) {
            if (m_flashApi_p != nullptr) m_flashApi_p->SocketStateSet(1, host);
            m_DisabledDuts &= ~bit;
            m_NoBlockDuts &= ~bit;
            if (m_bOldPinout) CELow();
            ++on;
        }
    }
    return on > 0;
}

void StdNand::DisableAllDutsExcept(uint32_t socket, bool switched[4]) {
    for (uint32_t i = 0; i < kSockets; ++i) {
        switched[i] = false;
        if (i == socket || m_flashApi_p == nullptr) continue;
        const uint16_t host = static_cast<uint16_t>(kSockets - i);
        if (m_flashApi_p->SocketActiveGet(host) == 1) {
            m_flashApi_p->SocketStateSet(4, host);
            switched[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(uint32_t socket, const bool switched[4]) {
    for (uint32_t i = 0; i < kSockets; ++i) {
        if (i == socket || !switched[i] || m_flashApi_p == nullptr) continue;
        m_flashApi_p->SocketStateSet(1, static_cast<uint16_t>(kSockets - i));
    }
}

// ---------------------------------------------------------------------------------------
// Commands with addresses, ready waits and resets

int StdNand::BlkAddSet(uint8_t cmd, bool wait, uint32_t block, const uint32_t dieBlocks[4], uint32_t page,
                       uint32_t pollCount, bool rowOnly) {
    const uint32_t address = DeviceAddrCompute(block, page);
    if (BusyWait(pollCount, DEV_OP_READ, address, true) != 0) return 1;

    if ((m_bResetBeforeProgram && cmd == CMD_PROGRAM) ||
        (m_bResetBeforeRead && (cmd == CMD_READ_MAIN_ARRAY || cmd == CMD_READ_CONFIRM))) {
        CEToggle();
        CmdSend(CMD_RESET);
        if (BusyWait(m_ResetTimeout, DEV_OP_READ, 0, true) != 0) return 1;
    }

    // A socket without a block must not receive this command: it is switched off here
    // (the next die selection or SetDutsState(0xFF) switches it on again).
    uint32_t noBlock = 0;
    for (uint32_t k = 0; k < kSockets; ++k)
        if (dieBlocks[k] == kNoBlock) noBlock |= 1u << k;
    if (noBlock != 0 && (noBlock & ::ActiveDUTMaskGet()) != 0 && !SetDutsState(~noBlock & kAllSockets, false))
        return 1;

    if (m_AleStyle <= 7) {
        uint32_t rows[kSockets];
        for (uint32_t k = 0; k < kSockets; ++k)
            rows[k] = dieBlocks[k] == kNoBlock ? 0u : dieBlocks[k] * m_PagesPerBlock + (page & 0xFFFFu);
        CmdSend(cmd);
        AddrCyclesSend(0, rows, rowOnly);
    }
    if (!wait) return 0;
    if (BusyWait(pollCount, DEV_OP_READ, address, true) != 0) return 1;
    // After the status polls the device goes back to data output.
    CmdSend(cmd);
    return 0;
}

int StdNand::BusyWait(uint32_t pollCount, AlgorithmTypes::DEV_OP_E op, uint32_t address, bool report) {
    CompareValueSet(m_ReadyBitMask);
    CompareMaskSet(static_cast<uint16_t>(~m_ReadyBitMask));
    CmdSend(CMD_READ_STATUS);
    uint16_t busy = 0;
    for (uint32_t i = 0; i < pollCount; ++i) {
        busy = GangRead() & kAllSockets;
        if (busy == 0) return 0;
        if (AlgFlag(1)) CmdSend(CMD_READ_STATUS);
        Spin(10);
    }
    if (report && busy != 0) return MisCompare(op, static_cast<uint8_t>(busy), address, 0) == 0 ? 1 : 0;
    return 0;
}

uint8_t StdNand::StatusFailMask() {
    const uint16_t expected = static_cast<uint16_t>(m_ReadyBitMask | 0x80u);
    CompareValueSet(expected);
    CompareMaskSet(static_cast<uint16_t>(~(m_ReadyBitMask | 0x81u)));
    const uint8_t fail = static_cast<uint8_t>(GangRead() & kAllSockets);
    CompareMaskSet(m_DefBBMarkMask);
    return fail;
}

int StdNand::ResetDie() {
    CEToggle();
    CmdSend(CMD_RESET);
    if (BusyWait(m_ResetTimeout, DEV_OP_READ, 0, true) != 0) return 1;
    const uint32_t zero[kSockets] = {0, 0, 0, 0};
    const int failed = BlkAddSet(CMD_READ_MAIN_ARRAY, true, 0, zero, 0, m_read_timeout, false);
    CEHigh();
    return failed != 0 ? 1 : 0;
}

int StdNand::ResetDevice() {
    int failed = 0;
    for (uint32_t d = 0; d < m_NumDies && failed == 0; ++d) {
        SwitchToDie(d, nullptr);
        failed = ResetDie();
    }
    SwitchToDie(0, nullptr);
    CEHigh();
    return failed;
}

// ---------------------------------------------------------------------------------------
// Single-socket page program

void StdNand::PageProgramGang(const unsigned char* data, uint32_t words) {
    if (data == nullptr || m_nand_api_p == nullptr) return;
    if (m_DataWidth == 16) {
        for (uint32_t k = 0; k < words; ++k) GangWrite(BusWordGet(data, k, 16));
    } else {
        m_nand_api_p->DataWriteBuff8(data, words);
    }
}

int StdNand::PageProgramDut(uint32_t socket, uint32_t block, const uint32_t dieBlocks[4], uint32_t page,
                            const unsigned char* data, uint32_t words) {
    bool switched[kSockets] = {false, false, false, false};
    CEHigh();
    DisableAllDutsExcept(socket, switched);
    CEToggle();

    int result = 0;
    const uint32_t address = DeviceAddrCompute(block, page);
    if (BlkAddSet(CMD_PROGRAM, false, block, dieBlocks, page, ProgPollCount(), false) != 0) {
        result = 2;
    } else if (m_flashApi_p != nullptr && m_flashApi_p->SysEvtChk() != 0) {
        result = 1;
    } else {
        PageProgramGang(data, words);
        CmdSend(CMD_PROGRAM_CONFIRM);
        Spin(10);
        BusyWait(ProgPollCount(), DEV_OP_PROGRAM, address, false);
        // The program status: a socket that did not take the page fails here.
        const uint8_t fail = StatusFailMask();
        if (fail != 0 &&
            MisCompare(DEV_OP_PROGRAM, fail, address, static_cast<uint16_t>(m_ReadyBitMask | 0x80u)) == 0)
            result = 1;
    }

    EnableDutsExcept(socket, switched);
    CEToggle();
    return result;
}

// ---------------------------------------------------------------------------------------
// Failure reports and small helpers

int StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t sockets, uint32_t address, uint16_t data) {
    // While sockets are switched off for die work a failure never stops the operation;
    // sockets that are off only because they have no block leave the host's answer standing.
    const bool dieWork = (m_DisabledDuts & ~m_NoBlockDuts) != 0;
    if (sockets == 0) return dieWork ? 1 : 0;
    theLM_Phapi.SocketFailStatusSet(op, sockets, address);
    int answer = 0;
    if (m_flashApi_p != nullptr) answer = m_flashApi_p->SocketFailReport(op, sockets, address, data);
    if (dieWork) return 1;
    return answer & 0xFF;
}

uint32_t StdNand::GetSocketEnumFromWord(uint32_t hostSocket) {
    static constexpr uint32_t kSocketEnum[5] = {0, 1, 2, 3, 4};
    return hostSocket <= 4 ? kSocketEnum[hostSocket] : 0;
}
