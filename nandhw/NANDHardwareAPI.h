#pragma once
// The driver of the programmer's FPGA NAND engine: every bus cycle that reaches the four
// sockets goes through the register addresses kept here. Word operations (command,
// address and data cycles through the gang ports) work on every FPGA build; batch
// operations (the page state machine) need an accelerated build (SpeedUpInstalled).
//
// All register and RAM accesses go through TheBus() with bus addresses.
#include <cstddef>
#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "platform/Bus.h"
#include "platform/FlashProgAPI.h"

// Parameters of the state machine, filled by the engine.
struct NAND_API_PARMS {
    uint32_t PageSize;        // words per page, main plus spare (low 16 bits used)
    uint32_t NumAddrBytes;    // address cycles per page address, 3 to 5
    uint32_t DataWidth;       // 8 or 16
    uint32_t WaitStates;      // bus wait states (3 bits used)
    uint8_t TwoByteReadCmd;   // 1 = the read command is followed by a confirm command
    uint32_t uSdelayBusyPoll; // microseconds to wait before polling the busy line
};

// One sector of a page in the per-sector bit-error report: a count per socket.
struct NAND_SECTOR_BITERR {
    uint8_t count[4];
};

// 1 << (pin - 160) for programmer pins 160 to 191, else 0.
uint32_t GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
public:
    // Source file name of every report the driver makes.
    static constexpr const char* kFile = "NANDAPI";

    static constexpr uint32_t ZW_PAGE_RAM_SIZE = 0x4800;
    // The streaming ring is used as two halves; each holds whole pages.
    static constexpr uint32_t kZwHalfBytes = ZW_PAGE_RAM_SIZE / 2;
    static constexpr uint32_t kBramBufferBytes = 8192;
    static constexpr uint32_t kErrBitRecords = 255;
    static constexpr BusAddr kTimerTCN1 = 0xFA20099C;  // CPM timer 1 counter
    static constexpr BusAddr kZwRingWindow = 0xFA824000;

    // D-relative offsets and the fixed streaming-block addresses.
    static constexpr BusAddr kOffSmCtrl = 0x80;
    static constexpr BusAddr kOffSmConfig = 0x84;
    static constexpr BusAddr kOffSmPageCount = 0x88;
    static constexpr BusAddr kOffSmCompQ = 0x8C;
    static constexpr BusAddr kOffSmSwitchMask = 0x90;
    static constexpr BusAddr kOffSmPinFlags = 0xA0;
    static constexpr BusAddr kOffSmBitErr = 0xA4;
    static constexpr BusAddr kOffSmExtPin = 0xA8;
    static constexpr BusAddr kOffSmBusyWait = 0xAC;
    static constexpr BusAddr kOffSmZwOffset = 0xB0;
    static constexpr BusAddr kOffSmBramAddr = 0x250;
    static constexpr BusAddr kOffBram = 0x10000;
    static constexpr BusAddr kOffAddrRam = 0x12000;
    static constexpr BusAddr kOffBram3 = 0x14000;
    static constexpr BusAddr kOffErrBitRam = 0x16000;
    static constexpr BusAddr kOffZwBram = 0x18000;
    static constexpr BusAddr kMsCtrlReg = 0xFA800218;
    static constexpr BusAddr kMsRegs[8] = {0xFA800224, 0xFA800228, 0xFA800230, 0xFA800234,
                                           0xFA80023C, 0xFA800240, 0xFA800248, 0xFA80024C};

    // State-machine control bits.
    static constexpr uint32_t SM_BUSY = 0x1;
    static constexpr uint32_t SM_DUT_TIMEOUT = 0xF0;
    static constexpr uint32_t SM_START_PROG = 0x100;
    static constexpr uint32_t SM_START_COMP = 0x200;
    static constexpr uint32_t SM_START_COMP2 = 0x400;
    static constexpr uint32_t SM_RESET = 0x10000;
    static constexpr uint32_t SM_ZW_INPUT = 0x20000;
    // Page-count register: the transfer uses the second buffer; its distance from the
    // first, in 32-bit words, stands in bits 16-28.
    static constexpr uint32_t SM_PAGECNT_SECOND = 0x20000000;
    static constexpr uint32_t SM_PAGECNT_OFFSET_MASK = 0x1FFF0000;

    // Placement in the LM_Phapi arena.
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(void*) noexcept {}

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    // ---- Set-up, self-tests and defaults ----
    int Initialize(FlashProgAPI* api, bool legacy);
    void SM_InitNandParameters(NAND_API_PARMS* p);
    void SetFPGADefaults();
    void RestoreHWDefaults();
    void FPGARegisterTest();
    void FPGATest_BRAM();

    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_FPGARev >= 5; }
    bool IsZWSupported() const { return m_ZWRev >= 2 || m_FPGAId == 0xF117; }

    // What the engine needs to know about the build and the settings.
    uint16_t FPGAIdGet() const { return m_FPGAId; }
    uint8_t FPGARevGet() const { return m_FPGARev; }
    uint8_t ZWRevGet() const { return m_ZWRev; }
    uint8_t DataWidthGet() const { return m_DataWidth; }
    bool HasErrBitRam() const { return m_FPGA_ERRBIT_RAM_p != 0; }
    uint8_t ErrBitsAllowedPerSectorGet() const { return ErrBitsAllowedPerSector; }
    uint8_t SectorStructureGet() const { return m_SectorStructure; }
    // Sectors the per-sector report of GetBitErrStatus must hold for mainBytes.
    static constexpr uint32_t BitErrSectorsFor(uint16_t mainBytes) {
        return mainBytes / 512u == 0 ? 1u : mainBytes / 512u;
    }

    // ---- Pins ----
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t sockets);
    void ExtPinEnable(bool on);
    void SetDataPins(uint16_t value, bool drive);

    // Forwards to the host's ErrorReport (the console when there is no host).
    void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text);

    // ---- Word level (every build) ----
    void SetCLE(bool on);
    void SetALE(bool on);
    // One address cycle, a different value per socket (index 0..3).
    void AddrWriteSet(uint16_t dut0, uint16_t dut1, uint16_t dut2, uint16_t dut3);
    // The elements go to the gang data port in memory order.
    void DataWriteBuff8(const uint8_t* data, uint32_t count);
    void DataWriteBuff16(const uint16_t* data, uint32_t count);
    // The sockets that differed anywhere (bit i = socket i).
    uint16_t DataCompareBuff8(const uint8_t* data, uint32_t count);
    uint16_t DataCompareBuff16(const uint16_t* data, uint32_t count);
    // With bit counting: results (four words or null) get, for each socket with errors,
    // (offset of its last counted error) | (its bit count << 24); the answer is the
    // sockets whose count exceeds allowed.
    uint16_t DataCompareBuff8(const uint8_t* data, uint32_t count, int32_t allowed, uint32_t* results);
    uint16_t DataCompareBuff16(const uint16_t* data, uint32_t count, int32_t allowed, uint32_t* results);

    // ---- Batch level (accelerated builds) ----
    void SM_SetNandAddr(const uint32_t addr[5], bool second);
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int bramMux, int dataInput);
    void SM_ResetSwitchMask();
    // Bytes one page buffer of the batch engine holds (each of the two).
    uint32_t PageBufferBytes() const { return BufferBytes(); }
    // Copies (byteCount + 3) / 4 words (the bytes most significant first in each word; a
    // short last word is padded with 0xFF); answers the address of the last word written.
    BusAddr CopyData2BRAM(const uint8_t* source, bool second, uint32_t byteCount);
    void SM_DataWriteBuff8(uint32_t count, bool spare);
    uint8_t SM_DataCompareBuff8(uint32_t count, bool spare, bool first);
    uint8_t SM_ProgData_GetResult();
    uint8_t SM_VerData_GetResult();
    void SM_Clear();
    // report holds BitErrSectorsFor(mainBytes) sectors or is null.
    uint32_t GetBitErrStatus(NAND_SECTOR_BITERR* report, uint16_t mainBytes);

    // ---- Streaming block (streaming builds) ----
    void ZW_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t count, uint32_t ringOffset, bool first,
                    bool setLength, bool spare);
    // Waits for the load under way: false (reported) when it does not end within the poll
    // limit or ends with a load error.
    bool SD_MassStorageWaitDone();
    // false (reported) when the loader is busy or the address does not stick.
    bool ZW_MassStorageSetBRAMAddr(uint32_t address);
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageLoad(bool second);
    void SD_MassStorageSetNumPages(int pages);
    void ZW_SetBRAM_Mux(int mode);
    void ZW_DataInputSel(int source);
    void ZW_MassStorageSetAddrWrapMode(bool on);
    int ZW_MassStorageGetCurrentBRAMBuffer();
    void ZW_Reset();
    void ZW_CopyBRAMBuffer(unsigned char* destination, uint32_t nBytes, uint32_t byteAddress, bool setLength);

private:
    static constexpr uint32_t kProgResultPolls = 1000001;
    static constexpr uint32_t kVerResultPolls = 100001;
    static constexpr uint32_t kTimerTickPolls = 1000000;
    static constexpr uint32_t kMsLoadPolls = 750001;

    bool IsStreamingBuild() const { return m_FPGAId == 0xF112 || m_FPGAId == 0xF117; }
    bool Ready() const { return m_FPGA_GANG_DATA_p != 0; }
    void SetTransferCount(uint32_t count, bool spare);
    uint32_t PollTransfer(uint32_t polls);
    uint8_t TransferFailure(uint32_t ctrl, const char* who, bool compare);
    void PulseReset();
    BusAddr SecondBuffer() const;
    uint32_t BufferBytes() const;
    uint16_t CountBits8(const uint8_t* data, uint32_t count, int32_t allowed, uint32_t* results);
    uint16_t CountBits16(const uint16_t* data, uint32_t count, int32_t allowed, uint32_t* results);
    void CountSocketErrors(uint16_t mismatch, uint16_t expected, uint16_t valueMask, uint32_t k,
                           uint32_t limit, uint32_t counter[4], uint32_t* results);

    // Register and RAM addresses, in the order of the register map (0 = not present).
    BusAddr m_FPGA_SKT_DATA_p = 0;
    BusAddr m_FPGA_GANG_DATA_p = 0;
    BusAddr m_FPGA_GANG_COMP_p = 0;
    BusAddr m_FPGA_ADX_REG = 0;
    BusAddr m_FPGA_DUT_DATA_REG[4] = {0, 0, 0, 0};
    BusAddr m_FPGA_DUT_READ_REG[4] = {0, 0, 0, 0};
    BusAddr m_FPGA_DUT_DATA_MASK_REG = 0;
    BusAddr m_FPGA_MODE_REG = 0;
    BusAddr m_FPGA_PIN_FUNC_REG = 0;
    BusAddr m_FPGA_PIN_CTRL_REG = 0;
    BusAddr m_FPGA_PIN_CTRL2_REG = 0;
    BusAddr m_FPGA_CONTROL_REG = 0;
    BusAddr m_SM_EXTPIN_REG = 0;
    BusAddr m_FPGA_BRAM_p = 0;
    BusAddr m_FPGA_ADDR_RAM_p = 0;
    BusAddr m_FPGA_BRAM3_p = 0;
    BusAddr m_SM_CTRL_REG = 0;
    BusAddr m_SM_CONFIG_REG = 0;
    BusAddr m_SM_PAGE_COUNT_REG = 0;
    BusAddr m_SM_SWITCH_MASK_REG[3] = {0, 0, 0};
    BusAddr m_SM_PIN_FLAGS_REG = 0;
    BusAddr m_SM_COMP_Q_REG = 0;
    BusAddr m_SM_BITERR_REG = 0;
    BusAddr m_FPGA_ERRBIT_RAM_p = 0;
    BusAddr m_SM_BUSYWAIT_REG = 0;
    BusAddr m_MS_CTRL_REG = 0;
    BusAddr m_MS_REG[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    BusAddr m_SM_BRAM_ADDR_REG = 0;
    BusAddr m_SM_ZW_OFFSET_REG = 0;

    uint32_t m_ZWSpareOffset = 0;
    uint32_t m_SwitchMask[3] = {0, 0, 0};
    uint32_t m_AleMask = 0;
    uint32_t m_CleMask = 0;
    uint32_t m_SpareBufOffset = 0;
    FlashProgAPI* m_flashapi_p = nullptr;
    PIN_NAME_E m_pinCE = static_cast<PIN_NAME_E>(0);
    PIN_NAME_E m_pinWE = static_cast<PIN_NAME_E>(0);
    PIN_NAME_E m_pinOE = static_cast<PIN_NAME_E>(0);
    PIN_NAME_E m_pinALE = static_cast<PIN_NAME_E>(0);
    PIN_NAME_E m_pinCLE = static_cast<PIN_NAME_E>(0);
    uint16_t m_FPGAId = 12;
    uint8_t m_FPGARev = 0;
    uint8_t m_ZWRev = 0;
    uint8_t m_DataWidth = 8;
    bool m_bLegacyMode = false;
    bool m_bSpeedUp = false;
    uint8_t ErrBitsAllowedPerSector = 0;
    uint8_t m_SectorStructure = 0;
};
