// The streaming block of the streaming builds: loads from the programmer's mass storage
// into the page-RAM ring, and state-machine transfers out of that ring.
#include <cstdio>

#include "include/ByteOrder.h"
#include "nandhw/NANDHardwareAPI.h"
#include "nandhw/NandBus.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"

using namespace nandhw;

namespace {
constexpr uint32_t kMsLoadBusy = 0x400;
constexpr uint32_t kMsLoadErrors[3] = {0x800, 0x1000, 0x2000};
constexpr uint32_t kMsCurrentBuffer = 0x4000;
constexpr uint32_t kMsLoadStrobe = 0x20000;
constexpr uint32_t kMsWrapMode = 0x800000;
constexpr uint32_t kMsPagesShift = 24;
constexpr uint32_t kMsPagesMask = 0x3Fu << kMsPagesShift;
constexpr uint32_t kMsMuxMask = 0xC0000000;
constexpr uint32_t kMsMuxStreaming = 0x80000000;
constexpr int kLengthRegA = 1;  // 0xFA800228
constexpr int kLengthRegB = 5;  // 0xFA800240
constexpr uint32_t kBramAddrChecks = 10000;
}  // namespace

void NANDHardwareAPI::ZW_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t count, uint32_t ringOffset, bool first,
                                 bool setLength, bool spare) {
    if ((Rd32(m_SM_CTRL_REG) & SM_BUSY) != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "ZW_StartOp: SM is busy!");
    const bool wide = m_DataWidth == 16;
    if (setLength) {
        const uint32_t length = wide ? count * 2 : count;
        Wr32(m_MS_REG[kLengthRegA], length);
        Wr32(m_MS_REG[kLengthRegB], length);
    }
    Wr32(m_SM_PAGE_COUNT_REG, (count & 0xFFFFu) | (spare ? SM_PAGECNT_SECOND : 0u));
    const uint32_t offset = ringOffset % ZW_PAGE_RAM_SIZE;
    Wr32(m_SM_ZW_OFFSET_REG, wide ? offset / 2 : offset);
    switch (op) {
        case AlgorithmTypes::DEV_OP_PROGRAM:
            Update32(m_SM_CTRL_REG, 0, SM_START_PROG);
            break;
        case AlgorithmTypes::DEV_OP_VERIFY:
        case AlgorithmTypes::DEV_OP_BLANKCHECK:
            Update32(m_SM_CTRL_REG, 0, first ? SM_START_COMP : SM_START_COMP2);
            break;
        default:
            break;
    }
}

bool NANDHardwareAPI::SD_MassStorageWaitDone() {
    uint32_t ctrl = Rd32(m_MS_CTRL_REG);
    for (uint32_t i = 1; (ctrl & kMsLoadBusy) != 0; ++i) {
        if (i >= kMsLoadPolls) {
            // A load that never ends: one report, and the caller ends the operation
            // instead of waiting for ever.
            ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, nullptr);
            return false;
        }
        ctrl = Rd32(m_MS_CTRL_REG);
    }
    bool ok = true;
    for (uint32_t bit : kMsLoadErrors) {
        if ((ctrl & bit) != 0) {
            ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, nullptr);
            ok = false;
        }
    }
    return ok;
}

bool NANDHardwareAPI::ZW_MassStorageSetBRAMAddr(uint32_t address) {
    bool ok = true;
    if ((Rd32(m_MS_CTRL_REG) & kMsLoadBusy) != 0) {
        ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, "SM_BUSY\n");
        ok = false;
    }
    const uint32_t value = address * 2;
    Wr32(m_SM_BRAM_ADDR_REG, value);
    char text[32];
    for (int i = 0; i < 10; ++i) {
        if ((Rd32(m_MS_CTRL_REG) & kMsLoadBusy) != 0) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
            ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, text);
            ok = false;
        }
    }
    // The address must read back steadily; the first read that differs is reported and
    // ends the check (a register that does not hold would otherwise flood the host).
    for (uint32_t i = 0; i < kBramAddrChecks; ++i) {
        if ((Rd32(m_SM_BRAM_ADDR_REG) & ~7u) != (value & ~7u)) {
            std::snprintf(text, sizeof text, "i=%03u\n", static_cast<unsigned>(i));
            ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, text);
            return false;
        }
    }
    return ok;
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages) {
    const uint32_t ctrl = Rd32(m_MS_CTRL_REG);
    if ((ctrl & kMsLoadBusy) != 0) ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, nullptr);
    const uint32_t n = (static_cast<uint32_t>(pages - 1) << kMsPagesShift) & kMsPagesMask;
    Wr32(m_MS_CTRL_REG, (ctrl & ~kMsPagesMask) | n | kMsLoadStrobe);
}

void NANDHardwareAPI::SD_MassStorageLoad(bool second) {
    const uint32_t ctrl = Rd32(m_MS_CTRL_REG);
    const uint32_t v = second ? ctrl | kMsCurrentBuffer : ctrl & ~kMsCurrentBuffer;
    Wr32(m_MS_CTRL_REG, v | kMsLoadStrobe);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages) {
    const uint32_t n = (static_cast<uint32_t>(pages - 1) << kMsPagesShift) & kMsPagesMask;
    Update32(m_MS_CTRL_REG, kMsPagesMask, n);
}

void NANDHardwareAPI::ZW_SetBRAM_Mux(int mode) {
    if (mode == 0)
        Update32(m_MS_CTRL_REG, kMsMuxMask, 0);
    else if (mode == 2)
        Update32(m_MS_CTRL_REG, kMsMuxMask, kMsMuxStreaming);
    else
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::ZW_DataInputSel(int source) {
    if (source == 0)
        Update32(m_SM_CTRL_REG, SM_ZW_INPUT, 0);
    else if (source == 1)
        Update32(m_SM_CTRL_REG, 0, SM_ZW_INPUT);
    else
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::ZW_MassStorageSetAddrWrapMode(bool on) {
    if (on)
        Update32(m_MS_CTRL_REG, 0, kMsWrapMode);
    else
        Update32(m_MS_CTRL_REG, kMsWrapMode, 0);
}

int NANDHardwareAPI::ZW_MassStorageGetCurrentBRAMBuffer() { return (Rd32(m_MS_CTRL_REG) & kMsCurrentBuffer) != 0 ? 1 : 0; }

void NANDHardwareAPI::ZW_Reset() {
    ZW_MassStorageSetAddrWrapMode(false);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}

void NANDHardwareAPI::ZW_CopyBRAMBuffer(unsigned char* destination, uint32_t nBytes, uint32_t byteAddress,
                                        bool setLength) {
    if (nBytes % 4 != 0) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: (nBytes%4)==0");
        return;
    }
    if (byteAddress % 4 != 0) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: (byte_addr%4)==0");
        return;
    }
    if (setLength) {
        Wr32(m_MS_REG[kLengthRegA], nBytes);
        Wr32(m_MS_REG[kLengthRegB], nBytes);
    }
    if (destination == nullptr) return;
    uint32_t addr = byteAddress;
    for (uint32_t k = 0; k < nBytes; k += 4) {
        addr %= ZW_PAGE_RAM_SIZE;
        StoreBE32(destination + k, Rd32(kZwRingWindow + addr));
        addr += 4;
    }
}
