#pragma once
// The programmer hardware services: board detection, FPGA register access, socket
// masks, the arena for long-lived objects, error reports, the event log, per-socket
// fail status, a millisecond clock and an allocation tracker. One global instance.
#include <cstddef>
#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "phapi/ErrorCodes.h"
#include "platform/Bus.h"
#include "platform/FlashProgAPI.h"

class BadBlockMgr;

constexpr int MAX_SOCKET_NUM = 4;

// FPGA register ids handed to the host's FPGARegAddrGet.
enum FPGA_REG_ID : int {
    FPGA_REG_CONTROL_ID = 5,
    FPGA_REG_SOCKET_ID = 6,
    FPGA_REG_PIN_CTRL_ID = 8,
    FPGA_REG_VERSION_ID = 12,
    FPGA_REG_PIN_FUNC_ID = 21,
    FPGA_REG_MODE_ID = 26,
};

class LM_Phapi {
public:
    static constexpr uint32_t kArenaBytes = 14336;
    static constexpr int kArenaMaxBlocks = 13;
    static constexpr int kMaxInitCallbacks = 10;
    // Every arena block starts on this boundary, so that objects holding pointers or
    // 64-bit values can be placed there on both the 64-bit host and the 32-bit target.
    static constexpr uint32_t kArenaAlign = 8;

    constexpr LM_Phapi() = default;

    // Set-up and host registration.
    static void LMRegisterAPI(FlashProgAPI* api);
    void Initialize();
    static bool InitCallbackSet(void (*callback)());

    // Board, FPGA access and sockets.
    void SetFPGAAccessWS(int ws);
    void SetGangSktMode(uint16_t dutMask);
    void SetSingleSktMode(uint16_t dut);
    uint32_t ActiveDUTMaskGet();
    uint32_t ActiveSocketMaskGet();
    bool ActiveReadDUTGet(uint16_t* dut);
    bool ActiveReadSocketGet(uint16_t* socket);
    void SetNandLegacyMode(bool on);
    void EnableHWByteSwap(bool on);
    void SetGNGWSBit(bool on);
    void ScopePinSet(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int n);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    uint32_t FPGAVerGet();
    BusAddr SingleSktBaseAddrGet() const { return m_singleSktAddr; }
    BusAddr GangSktBaseAddrGet() const { return m_gangSktAddr; }
    BusAddr GangCompareAddrGet() const { return m_gangCompareAddr; }
    BusAddr GangCompareMaskAddrGet() const { return m_gangCompareMaskAddr; }
    int BoardTypeGet() const { return m_boardType; }

    // Register addresses kept from the host.
    BusAddr SocketRegAddr() const { return m_regSocket; }
    BusAddr ControlRegAddr() const { return m_regControl; }
    BusAddr PinCtrlRegAddr() const { return m_regPinCtrl; }
    BusAddr PinFuncRegAddr() const { return m_regPinFunc; }
    BusAddr ModeRegAddr() const { return m_regMode; }
    BusAddr VersionRegAddr() const { return m_regVersion; }
    BusAddr ScopeRegAddr() const { return m_regScope; }
    bool DebugToEventLog() const { return m_debugToEventLog != 0; }

    // Arena: last in, first out.
    void* AlignedBufGet(uint32_t size);
    void AlignedBufFree(void* p);
    int ArenaBlocksLive() const { return pPSCurPtrNum; }
    uint32_t ArenaBytesUsed() const;

    // Error report: through the host when one is registered, else the console.
    void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text);
    // Through the given host when there is one, else as ExceptionThrow.
    void ExceptionThrowVia(FlashProgAPI* host, uint32_t code, uint16_t line, const char* file, const char* text);

    uint32_t ClockMS();

    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t socketMask, uint64_t address);
    void SocketFailStatusGet(int socket, AlgorithmTypes::DEV_OP_E& op, uint64_t& address);
    void SocketFailStatusClear();

    // The module's services, set up first when that has not happened yet.
    static LM_Phapi& Ready();

    // Statics.
    static FlashProgAPI* m_flashapi_p;
    static bool m_initialized;
    static BadBlockMgr* m_BBMgr_p;

    // Returns the module to its freshly constructed state (simulated programmer only:
    // each test starts a new module).
    static void ResetForNewModule();

private:
    int m_savedWaitStates = 8;
    int m_boardType = 0;
    BusAddr m_regSocket = 0;
    BusAddr m_regControl = 0;
    BusAddr m_regPinCtrl = 0;
    BusAddr m_regPinFunc = 0;
    BusAddr m_regMode = 0;
    BusAddr m_regVersion = 0;
    BusAddr m_regScope = 0;
    BusAddr m_singleSktAddr = 0;
    BusAddr m_gangSktAddr = 0;
    BusAddr m_gangCompareAddr = 0;
    BusAddr m_gangCompareMaskAddr = 0;
    uint8_t m_debugToEventLog = 0;
    AlgorithmTypes::DEV_OP_E m_failOp[MAX_SOCKET_NUM] = {
        AlgorithmTypes::DEV_OP_NONE, AlgorithmTypes::DEV_OP_NONE, AlgorithmTypes::DEV_OP_NONE,
        AlgorithmTypes::DEV_OP_NONE};
    uint64_t m_failAddr[MAX_SOCKET_NUM] = {0, 0, 0, 0};

    // Arena.
    alignas(8) unsigned char PsHeapBuff[kArenaBytes] = {};
    uint32_t pPsElements[kArenaMaxBlocks + 1] = {};  // offsets into PsHeapBuff
    int pPSCurPtrNum = 0;

    // Clock.
    uint32_t m_lastClockUs = 0;
    uint32_t m_clockWrapMs = 0;

    bool m_initializing = false;

    // Register access through the bus; a register the host never handed out
    // (address 0) reads 0 and ignores writes.
    static uint16_t Reg16(BusAddr a);
    static void Reg16Write(BusAddr a, uint16_t v);
    static void Reg16Update(BusAddr a, uint16_t clear, uint16_t set);
    static uint32_t Reg32(BusAddr a);
    static void Reg32Update(BusAddr a, uint32_t clear, uint32_t set);
    void DetectBoard();
};

extern constinit LM_Phapi theLM_Phapi;

// C-callable wrappers; each initialises LM_Phapi first when needed.
extern "C" {
uint32_t ActiveDUTMaskGet();
uint32_t ActiveSocketMaskGet();
void ScopePinSet(bool on);
int SysEvtChk();
BusAddr SingleSktBaseAddrGet();
BusAddr GangSktBaseAddrGet();
void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* text);
void Post2EvtLog(const char* text);
void zt_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
}

// Error report through the given host when there is one, else as ExcErrorMsg.
void ExcErrorMsgVia(FlashProgAPI* host, uint32_t code, uint16_t line, const char* file, const char* text);

// Assertion helper: reports error 32 "assert failed: <cond>" and evaluates to the condition.
#define LM_ASSERT(cond, file) \
    ((cond) ? true : (ExcErrorMsg(ERR_ASSERT, __LINE__, (file), "assert failed: " #cond), false))
