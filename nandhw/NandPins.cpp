// Control-pin set-up of the driver: the adapter's CE, WE, OE, ALE and CLE lines, the
// legacy wiring, the DUT-specific external pins and the legacy data-pin strobe.
#include "nandhw/NANDHardwareAPI.h"

#include <cstddef>

#include "nandhw/NandBus.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"

using namespace nandhw;

namespace {
// The same bit value is used in both the ADX register and the pin control register by SetDataPins.
constexpr uint32_t kAdxDataStrobe = 0x40;
constexpr uint32_t kAdxCeBits = 0x0F;
constexpr uint16_t kControlExtPinEnable = 0x4000;

// A pin the batch engine can drive as an address or command latch: its ADX bit and the
// pin flags the engine needs for it.
struct EngineLatch {
    uint32_t pin;
    uint32_t adxMask;
    uint32_t pinFlags;
};
// Each adxMask equals GetAdxRegValue of its pin, e.g. 188 - 160 = 28 gives 0x10000000. A new entry
// must keep that match, because the mask goes to both the ADX register and the switch mask.
constexpr EngineLatch kEngineAle[] = {{178, 0x40000, 0}, {188, 0x10000000, 0x2000000}, {190, 0x40000000, 0x20000000}};
constexpr EngineLatch kEngineCle[] = {{177, 0x20000, 0}, {189, 0x20000000, 0xC000000}};

// The ADX bit of pin among the engine's latch pins (its flags added), 0 when it is none.
template <size_t N>
uint32_t EngineLatchMask(const EngineLatch (&latches)[N], uint32_t pin, uint32_t& pinFlags) {
    // Flags are only ORed in, so the ALE and CLE lookups can share one variable; without a match
    // it stays unchanged.
    for (const EngineLatch& l : latches) {
        if (l.pin != pin) continue;
        pinFlags |= l.pinFlags;
        return l.adxMask;
    }
    return 0;
}
}  // namespace

uint32_t GetAdxRegValue(PIN_NAME_E pin) {
    const uint32_t p = static_cast<uint32_t>(pin);
    // The range test keeps the shift within 0 to 31; pin 178 gives 1 << 18 = 0x40000.
    return p >= 160 && p <= 191 ? 1u << (p - 160) : 0u;
}

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The pin names are already stored here, but no register is touched before the register
    // addresses are set.
    if (!Ready()) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: NandAPI initialized");
        return;
    }
    // These are only shadow values: the switch registers change when SM_SetSwitchMask writes them
    // out. Element 0 is left alone.
    m_SwitchMask[1] = 0;
    m_SwitchMask[2] = 0;
    Wr32(m_SM_PIN_FLAGS_REG, 0);
    m_flashapi_p->PinsInit(16);

    if (m_bLegacyMode) {
        theLM_Phapi.SetNandLegacyMode(true);
        Update32(m_FPGA_PIN_CTRL_REG, 0, 0x0F);
        Update32(m_FPGA_PIN_CTRL_REG, 0, 0x30);
        Update32(m_FPGA_PIN_CTRL_REG, 0xC0, 0);
        Update16(m_FPGA_PIN_CTRL2_REG, 3, 0);
        m_AleMask = 0x20;
        m_CleMask = 0x10;
        Update16(m_FPGA_MODE_REG, 0, kModeLegacyPins);
        m_SwitchMask[1] = 0xF0;
        m_SwitchMask[2] = 0;
        // The legacy wiring is fixed, so other pins cannot be honoured: a mismatch is reported
        // while the masks above stay in force. CE is not part of the check.
        if (we != PinAddr(6) || oe != PinAddr(7) || ale != PinAddr(5) || cle != PinAddr(4))
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, nullptr);
    } else {
        // Collected across the OE, ALE and CLE choices and written once, after the last of them.
        uint32_t pinFlags = 0;
        const uint32_t o = oe, w = we, a = ale, c = cle;
        if (o == 5 || o == 9) {
            m_SwitchMask[2] |= 1;
        } else if (o == 187) {
            // The clear mask is 0x0FFF, so the top four bits survive: 0x5123 becomes 0x5800.
            Update16(m_FPGA_PIN_FUNC_REG, static_cast<uint16_t>(~0xF000u), 0x800);
            m_SwitchMask[1] |= 0x8000000;
            pinFlags |= 0x400000;
        } else {
            ExceptionThrow(ERR_NOT_PROVIDED, __LINE__, kFile, "unsupported setting for OE pin");
        }
        if (w == 6 || w == 10) {
            m_SwitchMask[2] |= 2;
        } else if (w == 186) {
            // Clears only the low ten bits, so the 0x800 set for OE pin 187 survives. The OE step
            // has to come first: its wider clear would wipe the 0x100 set here.
            Update16(m_FPGA_PIN_FUNC_REG, static_cast<uint16_t>(~0xFC00u), 0x100);
            m_SwitchMask[1] |= 0x4000000;
        } else {
            ExceptionThrow(ERR_NOT_PROVIDED, __LINE__, kFile, "unsupported setting for WE pin");
        }
        // With the batch engine only its own latch pins serve; without, any address pin.
        m_AleMask = m_bSpeedUp ? EngineLatchMask(kEngineAle, a, pinFlags) : GetAdxRegValue(ale);
        // A zero mask means the pin has no usable ADX bit, and address cycles could not be latched
        // through it.
        if (m_AleMask == 0) ExceptionThrow(ERR_NOT_PROVIDED, __LINE__, kFile, "unsupported setting for ALE pin");
        m_CleMask = m_bSpeedUp ? EngineLatchMask(kEngineCle, c, pinFlags) : GetAdxRegValue(cle);
        if (m_CleMask == 0) ExceptionThrow(ERR_NOT_PROVIDED, __LINE__, kFile, "unsupported setting for CLE pin");
        if (m_bSpeedUp) m_SwitchMask[1] |= m_AleMask | m_CleMask;
        Wr32(m_SM_PIN_FLAGS_REG, pinFlags);
        m_flashapi_p->PinConfigure(ale, PIN_KIND_CTRL, 0);
        m_flashapi_p->PinConfigure(cle, PIN_KIND_CTRL, 0);
        m_flashapi_p->PinConfigure(ce, PIN_KIND_CTRL, 1);
        m_flashapi_p->PinConfigure(we, PIN_KIND_BUS, 1);
        m_flashapi_p->PinConfigure(oe, PIN_KIND_BUS, 1);
    }
    // Both wirings end with the two latch bits cleared, so no command or address latch is left
    // selected.
    Update32(m_FPGA_ADX_REG, m_CleMask, 0);
    Update32(m_FPGA_ADX_REG, m_AleMask, 0);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    // Legacy CE has one ADX bit per socket. Low clears the bits of active sockets only, while high
    // sets all four: with active mask 0x5, low clears bits 0 and 2 and leaves 1 and 3 as they
    // were.
    if (m_bLegacyMode && pin == PIN_CE && Ready()) {
        if (level == PIN_LEVEL_LOW)
            Update32(m_FPGA_ADX_REG, ActiveDUTMaskGet() & kAdxCeBits, 0);
        else if (level == PIN_LEVEL_HIGH)
            Update32(m_FPGA_ADX_REG, 0, kAdxCeBits);
        else
            ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, nullptr);
        return;
    }
    if (m_flashapi_p != nullptr) m_flashapi_p->PinLevelSet(pin, level, 0, 0);
}

// The register holds one group of four bits per pin, one bit per socket. PIN_EXT2 with sockets 0x3
// touches 0x3 << 4 = 0x30; sockets not named keep their level.
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t sockets) {
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    unsigned shift;
    switch (static_cast<uint32_t>(pin)) {
        case PIN_EXT1:
            shift = 0;
            break;
        case PIN_EXT2:
            shift = 4;
            break;
        case PIN_EXT3:
            shift = 8;
            break;
        case PIN_EXT4:
            shift = 12;
            break;
        case 4:
        case PIN_CE:
            shift = 16;
            break;
        case 26:
            shift = 20;
            break;
        default:
            ExcErrorMsg(ERR_ARG_RANGE, __LINE__, kFile, nullptr);
            return;
    }
    // Without the 0xF mask, higher socket bits would spill into the next pin's group.
    const uint32_t bits = (uint32_t{sockets} & 0xFu) << shift;
    if (level == PIN_LEVEL_LOW)
        Update32(m_SM_EXTPIN_REG, bits, 0);
    else if (level == PIN_LEVEL_HIGH)
        Update32(m_SM_EXTPIN_REG, 0, bits);
    else
        ExcErrorMsg(ERR_ARG_RANGE, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    // Switching off drops only the enable bit; the levels in the external pin register stay.
    if (!on) {
        Update16(m_FPGA_CONTROL_REG, kControlExtPinEnable, 0);
        return;
    }
    // Each control bit tested is spread over the four socket bits of its group, so all sockets
    // start at the same level: control 0x000C gives 0xF000F. The groups are those of ExtPinSet.
    const uint16_t control = Rd16(m_FPGA_CONTROL_REG);
    uint32_t ext = 0;
    if ((control & 0x0004) != 0) ext |= 0xF0000;
    if ((control & 0x0008) != 0) ext |= 0xF;
    if ((control & 0x0010) != 0) ext |= 0xF0;
    if ((control & 0x0020) != 0) ext |= 0xF00;
    if ((control & 0x0040) != 0) ext |= 0xF000;
    if ((control & 0x8000) != 0) ext |= 0xF00000;
    // Replaces the whole register, including levels set earlier by ExtPinSet. It is written before
    // the enable bit so that the external pins take over with these levels already in place.
    Wr32(m_SM_EXTPIN_REG, ext);
    Update16(m_FPGA_CONTROL_REG, 0, kControlExtPinEnable);
}

void NANDHardwareAPI::SetDataPins(uint16_t value, bool drive) {
    if (!m_bLegacyMode || !Ready()) return;
    // This ADX bit remains set on return; only the pin control bit is raised and dropped around
    // the bus access.
    Update32(m_FPGA_ADX_REG, 0, kAdxDataStrobe);
    Update32(m_FPGA_PIN_CTRL_REG, 0, kAdxDataStrobe);
    if (drive)
        Wr16(m_FPGA_GANG_DATA_p, value);
    else
        (void)Rd16(m_FPGA_GANG_DATA_p);
    // Dropped only after the access, so the data port cycle falls inside the strobe. With drive
    // false the cycle itself is what counts, and the value read is discarded.
    Update32(m_FPGA_PIN_CTRL_REG, kAdxDataStrobe, 0);
}
