// The driver object: placement in the arena, identification of the FPGA build, the
// state-machine parameters and the hardware defaults.
#include "nandhw/NANDHardwareAPI.h"

#include <cstdio>
#include <new>

#include "nandhw/NandBus.h"
#include "phapi/ArenaNew.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"

using namespace nandhw;

namespace {
// These are register numbers for FPGARegAddrGet, not addresses. The two DUT entries are each the
// first of four consecutive numbers: 0-3 and 13-16.
constexpr int kRegAdx = 4;
constexpr int kRegDutData0 = 0;
constexpr int kRegDutRead0 = 13;
constexpr int kRegDataMask = 7;
constexpr int kRegMode = 26;
constexpr int kRegPinFunc = 21;
constexpr int kRegPinCtrl = 8;
constexpr int kRegPinCtrl2 = 9;
constexpr int kRegControl = 5;
constexpr int kRegVersion = 12;
}  // namespace

// Pairs with DeleteObj: memory taken through ArenaNew goes back through ArenaDelete, not through a
// plain delete.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() { return ArenaNew<NANDHardwareAPI>(__LINE__, kFile); }

void NANDHardwareAPI::DeleteObj() { ArenaDelete(this); }

NANDHardwareAPI::NANDHardwareAPI() = default;

// Destruction writes to the hardware and calls the host interface, so the api given to Initialize
// must outlive this object.
NANDHardwareAPI::~NANDHardwareAPI() { RestoreHWDefaults(); }

void NANDHardwareAPI::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text) {
    theLM_Phapi.ExceptionThrowVia(m_flashapi_p, code, line, file, text);
}

// Must run before the other operations, which test Ready(). The order inside matters: addresses
// first, then the version word, then the build branches that may move the buffers and set
// m_bSpeedUp, and last the settings that depend on what the build offers. A null api gives 1
// before any register is touched.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    m_bLegacyMode = legacy;
    m_flashapi_p = api;
    if (api == nullptr) return 1;

    m_FPGA_SKT_DATA_p = api->SingleSktBaseAddrGet();
    m_FPGA_GANG_DATA_p = api->GangSktBaseAddrGet();
    m_FPGA_GANG_COMP_p = api->GangCompareAddrGet();
    m_FPGA_ADX_REG = api->FPGARegAddrGet(kRegAdx);
    for (int i = 0; i < 4; ++i) m_FPGA_DUT_DATA_REG[i] = api->FPGARegAddrGet(kRegDutData0 + i);
    for (int i = 0; i < 4; ++i) m_FPGA_DUT_READ_REG[i] = api->FPGARegAddrGet(kRegDutRead0 + i);
    m_FPGA_DUT_DATA_MASK_REG = api->FPGARegAddrGet(kRegDataMask);
    m_FPGA_MODE_REG = api->FPGARegAddrGet(kRegMode);
    m_FPGA_PIN_FUNC_REG = api->FPGARegAddrGet(kRegPinFunc);
    m_FPGA_PIN_CTRL_REG = api->FPGARegAddrGet(kRegPinCtrl);
    m_FPGA_PIN_CTRL2_REG = api->FPGARegAddrGet(kRegPinCtrl2);
    m_FPGA_CONTROL_REG = api->FPGARegAddrGet(kRegControl);

    // The engine's own registers and RAMs lie at fixed offsets from D.
    const BusAddr d = m_FPGA_ADX_REG & 0xFFFF0000u;
    // D is the ADX register's address with its low 16 bits cleared; an address of 0x12345678 would
    // give 0x12340000.
    m_SM_EXTPIN_REG = d + kOffSmExtPin;
    m_FPGA_BRAM_p = d + kOffBram;
    m_FPGA_ADDR_RAM_p = d + kOffAddrRam;
    m_FPGA_BRAM3_p = d + kOffBram3;
    m_SM_CTRL_REG = d + kOffSmCtrl;
    m_SM_CONFIG_REG = d + kOffSmConfig;
    m_SM_PAGE_COUNT_REG = d + kOffSmPageCount;
    for (int i = 0; i < 3; ++i) m_SM_SWITCH_MASK_REG[i] = d + kOffSmSwitchMask + 4u * static_cast<uint32_t>(i);
    m_SM_PIN_FLAGS_REG = d + kOffSmPinFlags;
    m_SM_COMP_Q_REG = d + kOffSmCompQ;
    m_SM_BITERR_REG = d + kOffSmBitErr;
    // Zero stands for "no error-bit RAM". Only the 0xF116 and 0xF117 branches below fill it in,
    // and the error-bits setting is refused while it is zero.
    m_FPGA_ERRBIT_RAM_p = 0;
    m_SM_BUSYWAIT_REG = d + kOffSmBusyWait;
    // The MS registers have absolute addresses and do not move with D.
    m_MS_CTRL_REG = kMsCtrlReg;
    for (int i = 0; i < 8; ++i) m_MS_REG[i] = kMsRegs[i];
    m_SM_BRAM_ADDR_REG = d + kOffSmBramAddr;
    m_SM_ZW_OFFSET_REG = d + kOffSmZwOffset;

    // The low half of the word is the build ID and the top byte the revision, so 0x0500F111 reads
    // as ID 0xF111, revision 5. Bits 16-23 are ignored.
    const uint32_t version = Rd32(api->FPGARegAddrGet(kRegVersion));
    m_FPGAId = static_cast<uint16_t>(version & 0xFFFFu);
    m_FPGARev = static_cast<uint8_t>(version >> 24);
    char line[128];
    std::snprintf(line, sizeof line, "FPGA version (0x%X; revision %d)\n", m_FPGAId, m_FPGARev);
    dbgprintf("%s", line);
    api->EventLogWrite(line);

    const uint16_t id = m_FPGAId;
    // A standard build has bits 12-15 clear: 7 is reported as wrong, 8 to 0xFFF are accepted. This
    // branch leaves m_bSpeedUp alone.
    if ((id & 0xF000u) == 0) {
        if (id < 8) {
            std::snprintf(line, sizeof line,
                          "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", id);
            api->EventLogWrite(line);
            ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, "wrong FPGA version");
        } else {
            std::snprintf(line, sizeof line, "Using standard FPGA (0x%X)\n", id);
            api->EventLogWrite(line);
        }
    } else if (id == 0xF019) {
        std::snprintf(line, sizeof line, "Using Nandx16 TSOP FPGA (0x%X)\n", id);
        api->EventLogWrite(line);
    } else if (id == 0xF110 || id == 0xF111 || id == 0xF116) {
        std::snprintf(line, sizeof line, "Using Nand accelerated FPGA (0x%X; revision %d)\n", id, m_FPGARev);
        api->EventLogWrite(line);
        m_bSpeedUp = true;
        // Revisions 0 to 2 of 0xF110 and 0xF111 lose the speed-up again, which also skips the
        // register test below and the state-machine reset in RestoreHWDefaults. 0xF116 is exempt
        // because it numbers its revisions separately in this test.
        if (id != 0xF116 && m_FPGARev < 3) {
            char text[64];
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_FPGARev);
            dbgprintf("%s\n", text);
            m_bSpeedUp = false;
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
        }
        if (id == 0xF116) m_FPGA_ERRBIT_RAM_p = d + kOffErrBitRam;
    } else if (id == 0xF112 || id == 0xF117) {
        // The streaming build's revision moves to m_ZWRev and m_FPGARev becomes 0, so comparisons
        // such as m_FPGARev >= 4 do not match by accident. Code that wants a streaming build has
        // to ask for it by ID or IsStreamingBuild().
        m_ZWRev = m_FPGARev;
        m_FPGARev = 0;
        std::snprintf(line, sizeof line, "Using Nand-ZW FPGA (0x%X; revision %d)\n", id, m_ZWRev);
        api->EventLogWrite(line);
        m_bSpeedUp = true;
        if (id == 0xF112 && m_ZWRev < 2) {
            char text[64];
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_ZWRev);
            dbgprintf("%s\n", text);
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
        }
        if (id == 0xF117) m_FPGA_ERRBIT_RAM_p = d + kOffErrBitRam;
        // Replaces the buffer addresses set above: the streaming build has its page RAM at another
        // offset, with the second buffer starting halfway through it.
        m_FPGA_BRAM_p = d + kOffZwBram;
        m_FPGA_BRAM3_p = m_FPGA_BRAM_p + ZW_PAGE_RAM_SIZE / 2;
        if (m_FPGA_BRAM3_p - m_FPGA_BRAM_p != ZW_PAGE_RAM_SIZE / 2)
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile,
                        "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == ZW_PAGE_RAM_SIZE/2");
    }
    // Any other id with bits 12-15 set is treated as a standard build.

    theLM_Phapi.SetFPGAAccessWS(-1);

    // Has to wait until the branches above have settled m_bSpeedUp and the buffer addresses.
    if (m_bSpeedUp) FPGARegisterTest();

    // A nonzero answer means the setting exists; otherwise the member keeps its value. Only the
    // low byte is stored, so 256 would become 0, which disables the check.
    uint32_t value = 0;
    if (api->SFValueGet("Error bits allowed per sector", &value) != 0)
        ErrBitsAllowedPerSector = static_cast<uint8_t>(value);
    if (ErrBitsAllowedPerSector != 0 && m_FPGA_ERRBIT_RAM_p == 0) {
        // Cleared before the report, so the check is already off if the report does not return
        // here.
        ErrBitsAllowedPerSector = 0;
        ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile,
                       "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    }
    if (ErrBitsAllowedPerSector != 0)
        dbgprintf("ErrBitsAllowedPerSector = #%d \n", ErrBitsAllowedPerSector);
    else
        dbgprintf("Error Bits Checking for Sector Disabled\n");

    value = 0;
    if (api->SFValueGet("sector structure for error bits", &value) != 0)
        m_SectorStructure = static_cast<uint8_t>(value);
    if (ErrBitsAllowedPerSector != 0) {
        if (m_SectorStructure == 0)
            dbgprintf("Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n");
        else if (m_SectorStructure == 1)
            dbgprintf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n");
    }
    // Zero says only that a host was given; an unsuitable build or setting is signalled through
    // the error reports instead.
    return 0;
}

// Builds one configuration word: address bytes in bits 0-2, two-byte read in bit 4, bus width in
// bits 8-10, wait states in bits 12-14. Five address bytes, two-byte read, an 8-bit bus and 2 wait
// states give 0x2315. A null record or a driver that is not ready leaves the registers as they
// were.
void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* p) {
    if (p == nullptr || !Ready()) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: p != NULL");
        return;
    }
    // Cleared first so that an unsupported width cannot keep the mask of an earlier device.
    m_SwitchMask[0] = 0;
    m_DataWidth = static_cast<uint8_t>(p->DataWidth);
    uint32_t config = (p->NumAddrBytes & 7u) | (p->TwoByteReadCmd != 0 ? 0x10u : 0u);
    // The second page buffer's distance from the first, in bytes: 0x4000 from revision 4
    // (and on the streaming build, whose buffers the offset register selects), else 0x1000.
    const bool newRam = m_FPGARev >= 4 || IsStreamingBuild();
    if (p->DataWidth == 8) {
        m_SwitchMask[0] = 0xFF;
        m_SpareBufOffset = newRam ? 0x4000 : 0x1000;
        m_ZWSpareOffset = 0x2400;
        config |= 0x300;
    } else if (p->DataWidth == 16) {
        m_SwitchMask[0] = 0xFFFF;
        m_SpareBufOffset = newRam ? 0x4000 : 0x1000;
        m_ZWSpareOffset = 0x1200;
        config |= 0x400;
    } else {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "unsupported data width");
    }
    // Three bits are kept, so the usable range is 0 to 7; 9 would be written as 1.
    config |= (p->WaitStates << 12) & 0x7000u;

    Wr32(m_SM_CONFIG_REG, config);
    Wr32(m_FPGA_BRAM_p, 0);  // the next read then really comes from the register
    const uint32_t configBack = Rd32(m_SM_CONFIG_REG);
    if (configBack != config) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "SM_COUNT_REG verify fail");

    // The register takes 16 bits of page size: 2112 is written as 0x840.
    const uint32_t count = p->PageSize & 0xFFFFu;
    Wr32(m_SM_PAGE_COUNT_REG, count);
    Wr32(m_FPGA_BRAM_p, 0);
    const uint32_t countBack = Rd32(m_SM_PAGE_COUNT_REG);
    if (countBack != count) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "m_SM_START_ADDR_REG verify fail");

    // Decoded from the values read back, so the log shows what the hardware holds rather than what
    // was asked for.
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(countBack & 0xFFFFu), static_cast<int>(configBack & 7u),
              static_cast<int>((configBack >> 4) & 1u), static_cast<int>((configBack >> 12) & 7u));

    // The delay register is used on 0xF110 and 0xF111 from revision 6 and on 0xF116 at any
    // revision; streaming builds are not among them.
    const bool busyWaitBuild =
        ((m_FPGAId == 0xF110 || m_FPGAId == 0xF111) && m_FPGARev >= 6) || m_FPGAId == 0xF116;
    if (m_bSpeedUp && busyWaitBuild) {
        // Microseconds become 48 MHz clocks, so 10 turns into 480. Zero is written too, which
        // removes the delay of an earlier device.
        Wr32(m_SM_BUSYWAIT_REG, p->uSdelayBusyPoll * 48u);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(Rd32(m_SM_BUSYWAIT_REG)));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SetFPGADefaults() {
    if (!Ready()) return;
    Wr32(m_SM_CONFIG_REG, 0);
    Wr32(m_SM_PAGE_COUNT_REG, 0);
    for (BusAddr r : m_SM_SWITCH_MASK_REG) Wr32(r, 0);
    Wr32(m_SM_PIN_FLAGS_REG, 0);
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    // Reading starts only after all the writes, and a single report covers every register. Once
    // one is found nonzero, the remaining ones are not read.
    bool fail = Rd32(m_SM_CONFIG_REG) != 0 || Rd32(m_SM_PAGE_COUNT_REG) != 0;
    for (BusAddr r : m_SM_SWITCH_MASK_REG) fail = fail || Rd32(r) != 0;
    fail = fail || Rd32(m_SM_PIN_FLAGS_REG) != 0;
    if (fail) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::RestoreHWDefaults() {
    // Before Initialize the driver has touched nothing: nothing to restore.
    if (!Ready()) return;
    // These two settings live in the module-wide object and would otherwise carry over to the next
    // driver.
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    if (m_flashapi_p != nullptr) m_flashapi_p->AccessTimeSet(0);
    Update16(m_FPGA_MODE_REG, kModeLegacyPins, 0);
    // Without the speed-up the state machine is left untouched, as on a standard build.
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}
