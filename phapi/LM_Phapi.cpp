// Set-up, board detection, FPGA access and socket masks of the hardware services.
#include "phapi/LM_Phapi.h"

#include "phapi/PhapiInternal.h"
#include "platform/Console.h"

using phapi_internal::kFile;

constinit LM_Phapi theLM_Phapi;

constinit FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
constinit bool LM_Phapi::m_initialized = false;
constinit BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;

namespace {

using InitCallback = void (*)();
constinit InitCallback InitializeCallBacks[LM_Phapi::kMaxInitCallbacks] = {};
constinit int nNumInitCB = 0;
constinit const char* SFDebugMsg = "Debug Messages in Eventlog";

// MPC8xx memory controller: chip-select base and option registers.
constexpr BusAddr kBR0 = 0x100;
constexpr BusAddr kOR0 = 0x104;
constexpr BusAddr kBR3 = 0x118;
constexpr BusAddr kOR3 = 0x11C;
constexpr uint32_t kOrWaitStateMask = 0x000000F0;
constexpr int kOrWaitStateShift = 4;
constexpr uint32_t kOrPatchBit = 0x00008000;

// FPGA register bits.
constexpr uint16_t kSktDutMask = 0xF000;
constexpr int kSktDutShift = 12;
constexpr uint16_t kSktReadDutMask = 0x0300;
constexpr int kSktReadDutShift = 8;
constexpr uint16_t kSktByteSwap = 0x0800;
constexpr uint16_t kCtrlSingleSkt = 0x0200;
constexpr uint16_t kCtrlGngWs = 0x0080;
constexpr uint16_t kCtrlOscOn = 0x1000;
constexpr uint16_t kModeNandLegacy = 0x0010;
constexpr uint16_t kModeAddrShift = 0x0002;
constexpr uint16_t kMode32BitShift = 0x0400;
constexpr uint32_t kPinCtrlOscOff = 0x80000000;
constexpr uint32_t kPinFuncOscFreqMask = 0x00FF0000;
constexpr int kPinFuncOscFreqShift = 16;
constexpr uint16_t kScopePin = 0x0080;

// A chip select whose base lies in the FPGA window 0xFA400000..0xFA4FFFFF.
bool InFpgaWindow(uint32_t br) { return br + 0x05C00000u <= 0x000FFFFFu; }

BusAddr ImmrBase() { return TheBus().ReadImmr() & 0xFFFF0000u; }

}  // namespace

namespace phapi_internal {
void InitCallbacksReset() {
    for (auto& cb : InitializeCallBacks) cb = nullptr;
    nNumInitCB = 0;
}
}  // namespace phapi_internal

uint16_t LM_Phapi::Reg16(BusAddr a) { return a != 0 ? TheBus().Rd16(a) : 0; }

void LM_Phapi::Reg16Write(BusAddr a, uint16_t v) {
    if (a != 0) TheBus().Wr16(a, v);
}

void LM_Phapi::Reg16Update(BusAddr a, uint16_t clear, uint16_t set) {
    if (a == 0) return;
    const uint16_t v = TheBus().Rd16(a);
    TheBus().Wr16(a, static_cast<uint16_t>((v & ~clear) | set));
}

uint32_t LM_Phapi::Reg32(BusAddr a) { return a != 0 ? TheBus().Rd32(a) : 0; }

void LM_Phapi::Reg32Update(BusAddr a, uint32_t clear, uint32_t set) {
    if (a == 0) return;
    const uint32_t v = TheBus().Rd32(a);
    TheBus().Wr32(a, (v & ~clear) | set);
}

LM_Phapi& LM_Phapi::Ready() {
    if (!m_initialized) theLM_Phapi.Initialize();
    return theLM_Phapi;
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
    if (api == nullptr) return;
    m_flashapi_p = api;
    Ready();
}

void LM_Phapi::Initialize() {
    // Once only; an error reported while setting up must not start it again.
    if (m_initialized || m_initializing) return;
    FlashProgAPI* api = m_flashapi_p;
    // Everything below comes from the host; without one the set-up waits for the
    // host's registration.
    if (api == nullptr) return;
    m_initializing = true;

    m_regSocket = api->FPGARegAddrGet(FPGA_REG_SOCKET_ID);
    m_regControl = api->FPGARegAddrGet(FPGA_REG_CONTROL_ID);
    m_regMode = api->FPGARegAddrGet(FPGA_REG_MODE_ID);
    m_regVersion = api->FPGARegAddrGet(FPGA_REG_VERSION_ID);
    m_singleSktAddr = api->SingleSktBaseAddrGet();
    m_gangSktAddr = api->GangSktBaseAddrGet();
    m_gangCompareAddr = api->GangCompareAddrGet();
    m_gangCompareMaskAddr = api->GangCompareMaskAddrGet();
    m_regPinCtrl = api->FPGARegAddrGet(FPGA_REG_PIN_CTRL_ID);
    m_regPinFunc = api->FPGARegAddrGet(FPGA_REG_PIN_FUNC_ID);
    m_regScope = m_regSocket != 0 ? ((m_regSocket & 0xFFFF0000u) | 0x000Cu) : 0;

    DetectBoard();

    uint32_t debug = 0;
    if (api->SFValueGet(SFDebugMsg, &debug) != 0) m_debugToEventLog = debug != 0 ? 1 : 0;

    SocketFailStatusClear();
    m_initialized = true;
    m_initializing = false;

    for (int i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        InitializeCallBacks[i]();
    }
}

void LM_Phapi::DetectBoard() {
    const BusAddr immr = ImmrBase();
    Bus& bus = TheBus();
    if (InFpgaWindow(bus.Rd32(immr + kBR3))) {
        m_boardType = 1;
        m_savedWaitStates = static_cast<int>((bus.Rd32(immr + kOR3) & kOrWaitStateMask) >> kOrWaitStateShift);
    } else if (InFpgaWindow(bus.Rd32(immr + kBR0))) {
        m_boardType = 2;
        m_savedWaitStates = static_cast<int>((bus.Rd32(immr + kOR0) & kOrWaitStateMask) >> kOrWaitStateShift);
    } else {
        m_boardType = 0;
        ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unable to determine Controller Board type");
    }
}

bool LM_Phapi::InitCallbackSet(void (*callback)()) {
    if (callback == nullptr) return false;
    if (nNumInitCB >= kMaxInitCallbacks) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return false;
    }
    InitializeCallBacks[nNumInitCB++] = callback;
    return true;
}

void LM_Phapi::ResetForNewModule() {
    theLM_Phapi = LM_Phapi();
    m_flashapi_p = nullptr;
    m_initialized = false;
    m_BBMgr_p = nullptr;
    phapi_internal::InitCallbacksReset();
    phapi_internal::MallocInfoReset();
}

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (m_boardType != 1 && m_boardType != 2) {
        ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unknown Controller Board type");
        return;
    }
    const int value = ws == -1 ? m_savedWaitStates : ws;
    if (value < 0 || value > 15) {
        ExceptionThrow(ERR_ARG_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    const BusAddr orAddr = ImmrBase() + (m_boardType == 1 ? kOR3 : kOR0);
    Reg32Update(orAddr, kOrWaitStateMask, static_cast<uint32_t>(value) << kOrWaitStateShift);
    if (m_boardType == 1 && (TheBus().Rd32(orAddr) & kOrPatchBit) != 0) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        Reg32Update(orAddr, kOrPatchBit, 0);
    }
}

void LM_Phapi::SetGangSktMode(uint16_t dutMask) {
    if (dutMask >= 16) {
        ExceptionThrow(ERR_ARG_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    Reg16Update(m_regControl, kCtrlSingleSkt, 0);
    Reg16Update(m_regSocket, kSktDutMask, static_cast<uint16_t>(dutMask << kSktDutShift));
}

void LM_Phapi::SetSingleSktMode(uint16_t dut) {
    if (dut >= 5) {
        ExceptionThrow(ERR_ARG_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    Reg16Update(m_regControl, 0, kCtrlSingleSkt);
    uint16_t fields = 0;
    if (dut != 0)
        fields = static_cast<uint16_t>(((dut - 1) << kSktReadDutShift) | ((1u << (dut - 1)) << kSktDutShift));
    Reg16Update(m_regSocket, kSktReadDutMask | kSktDutMask, fields);
}

uint32_t LM_Phapi::ActiveDUTMaskGet() { return (Reg16(m_regSocket) & kSktDutMask) >> kSktDutShift; }

uint32_t LM_Phapi::ActiveSocketMaskGet() {
    const uint32_t dut = ActiveDUTMaskGet();
    uint32_t socket = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if ((dut & (1u << i)) != 0) socket |= 1u << (MAX_SOCKET_NUM - 1 - i);
    return socket;
}

bool LM_Phapi::ActiveReadDUTGet(uint16_t* dut) {
    const unsigned field = (Reg16(m_regSocket) & kSktReadDutMask) >> kSktReadDutShift;
    const auto readDut = static_cast<uint16_t>(field + 1);
    if (dut != nullptr) *dut = readDut;
    return (Reg16(m_regControl) & kCtrlSingleSkt) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(uint16_t* socket) {
    uint16_t dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    if (socket != nullptr) *socket = static_cast<uint16_t>(5 - dut);
    return single;
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    Reg16Update(m_regMode, on ? 0 : kModeNandLegacy, on ? kModeNandLegacy : 0);
}

void LM_Phapi::EnableHWByteSwap(bool on) {
    Reg16Update(m_regSocket, on ? 0 : kSktByteSwap, on ? kSktByteSwap : 0);
}

void LM_Phapi::SetGNGWSBit(bool on) { Reg16Update(m_regControl, on ? 0 : kCtrlGngWs, on ? kCtrlGngWs : 0); }

void LM_Phapi::ScopePinSet(bool on) { Reg16Update(m_regScope, on ? 0 : kScopePin, on ? kScopePin : 0); }

void LM_Phapi::EnableAddressShift(bool on) {
    // With the hardware byte swap on, the address shift follows `on`; with it off,
    // the shift is needed exactly when `on` is false.
    const bool swapOn = (Reg16(m_regSocket) & kSktByteSwap) != 0;
    const bool shift = swapOn == on;
    Reg16Update(m_regMode, shift ? 0 : kModeAddrShift, shift ? kModeAddrShift : 0);
}

void LM_Phapi::Set32BitAddressShift(int n) {
    uint16_t set = 0;
    if (n == 1) set = kMode32BitShift;
    if (n == 0) set = kModeAddrShift;
    Reg16Update(m_regMode, kMode32BitShift | kModeAddrShift, set);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq) {
    if (on) {
        Reg32Update(m_regPinCtrl, kPinCtrlOscOff, 0);
        // The code has eight bits; nothing beyond them may reach the neighbouring fields.
        const uint32_t code = (static_cast<uint32_t>(freq) << kPinFuncOscFreqShift) & kPinFuncOscFreqMask;
        Reg32Update(m_regPinFunc, kPinFuncOscFreqMask, code);
        Reg16Update(m_regControl, 0, kCtrlOscOn);
    } else {
        Reg16Update(m_regControl, kCtrlOscOn, 0);
        Reg32Update(m_regPinCtrl, 0, kPinCtrlOscOff);
    }
}

uint32_t LM_Phapi::FPGAVerGet() { return Reg16(m_regVersion) & 0xFFFFu; }

// C-callable wrappers: each sets the services up first when that has not happened.
extern "C" {

uint32_t ActiveDUTMaskGet() { return LM_Phapi::Ready().ActiveDUTMaskGet(); }

uint32_t ActiveSocketMaskGet() { return LM_Phapi::Ready().ActiveSocketMaskGet(); }

void ScopePinSet(bool on) { LM_Phapi::Ready().ScopePinSet(on); }

int SysEvtChk() {
    LM_Phapi::Ready();
    return LM_Phapi::m_flashapi_p != nullptr ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

BusAddr SingleSktBaseAddrGet() { return LM_Phapi::Ready().SingleSktBaseAddrGet(); }

BusAddr GangSktBaseAddrGet() { return LM_Phapi::Ready().GangSktBaseAddrGet(); }

}  // extern "C"
