#pragma once
// StdNand: the standard NAND engine, the one algorithm object the host talks to. It
// drives up to four sockets at once through the FPGA NAND driver and asks the chosen
// bad-block scheme where every logical block of the image goes.
//
// The object lives in the LM_Phapi arena (CreateObj); the FPGA driver and the scheme
// are placed after it by Initialize and destroyed before it, last in first out.
//
// Sockets are indexed 0..3 (host socket 4 - i); socket sets are 4-bit masks. A block
// number kNoBlock (or any block outside the device) in a translation result means
// "nothing for this socket": the socket is switched off for that block's commands.
#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "frame/DeviceRecords.h"
#include "include/AlgorithmTypes.h"
#include "include/FlashAlg64.h"
#include "include/ImagePageInfo.h"
#include "platform/Bus.h"
#include "platform/FlashProgAPI.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;

// The obsolete parameter record of the first constructor: the geometry without pins
// (its pins are the fixed old-wiring assignment).
struct StdNandParams {
    uint32_t num_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_block;
    uint32_t max_bad_blocks;
    uint32_t page_size;   // main words per page
    uint32_t spare_size;  // spare words per page
    uint32_t ale_style;
    uint32_t read_timeout;
    uint32_t reset_timeout;
    const char* bbscheme_key;
    uint32_t host_sector_offset;
    uint8_t host_b2c;
    uint8_t wait_states;
    uint8_t host_b2e[2];
};

class StdNand : public FlashAlg64 {
public:
    static constexpr uint32_t kSockets = 4;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;  // translation: no block on this socket
    static constexpr uint32_t kNoDie = 0xFFFFFFFFu;    // translation: the block lies in no die
    static constexpr uint32_t kMaxExtraIDs = 10;
    static constexpr uint32_t kChipErrorBitsUnset = 0x0FFFFFFFu;
    static constexpr uint8_t kOnChipECCUnset = 0xF0;

    static constexpr size_t kSmallPageMarkEntries = 33;

    // NAND command bytes.
    static constexpr uint8_t CMD_READ_MAIN_ARRAY = 0x00;
    static constexpr uint8_t CMD_READ_CONFIRM = 0x30;
    static constexpr uint8_t CMD_READ_SPARE = 0x50;
    static constexpr uint8_t CMD_ERASE_SETUP = 0x60;
    static constexpr uint8_t CMD_READ_STATUS = 0x70;
    static constexpr uint8_t CMD_PROGRAM = 0x80;
    static constexpr uint8_t CMD_PROGRAM_CONFIRM = 0x10;
    static constexpr uint8_t CMD_READ_ID = 0x90;
    static constexpr uint8_t CMD_ERASE_CONFIRM = 0xD0;
    static constexpr uint8_t CMD_RESET = 0xFF;

    // ---- Placement factories, one per constructor ----
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                              bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              uint32_t devStart, uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd,
                              uint32_t maxAvailSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, uint32_t devStart, uint32_t imgStart, uint32_t devEnd,
                              uint32_t imgEnd, uint32_t maxAvailSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t devStart, uint32_t imgStart,
                              uint32_t devEnd, uint32_t imgEnd, uint32_t maxAvailSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                              AlgorithmTypes::ALGO_TYPE_E type, uint64_t devStart, uint64_t imgStart,
                              uint64_t devEnd, uint64_t imgEnd, uint64_t maxAvailSize, bool use8BitMarking);

    // The object's placement operator: the memory is the arena block it is given.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    // Arena objects are never deleted; AlgorithmDestruct runs the destructor and gives
    // the block back.
    static void operator delete(void*) noexcept {}

    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, uint32_t devStart,
            uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd, uint32_t maxAvailSize, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            uint32_t devStart, uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd, uint32_t maxAvailSize,
            bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, uint32_t devStart, uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd,
            uint32_t maxAvailSize, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
            uint64_t devStart, uint64_t imgStart, uint64_t devEnd, uint64_t imgEnd, uint64_t maxAvailSize,
            bool use8BitMarking);
    StdNand(const StdNand&) = delete;
    StdNand& operator=(const StdNand&) = delete;

    // ---- Host-visible operations of the class tree ----
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;

    void Initialize() override;
    uint32_t AlgoTypeGet() override;
    void PowerUp() override;
    void PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;

    // ---- The engine's own virtual operations, in slot order ----
    ~StdNand() override;
    int Program(ImagePageInfo& win) override;
    int Verify(ImagePageInfo& win) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& win) override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
    int ReadSecProt() override;
    // Identity check of the selected die on all active sockets; text (or null) is the
    // event-log lead-in for failing sockets. 1 = match (or the host lets it go on).
    virtual int IDCheckNoDieSwitch(const char* failText);
    virtual void SetUpPrePowerUp();
    virtual int SetUpPostPowerUp();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(uint32_t block, uint32_t phys[4], uint32_t page);
    virtual int EraseBlock(uint32_t block, uint32_t dieBlocks[4], uint32_t phys[4]);
    virtual int ProgramBlock_Std(ImagePageInfo& win, uint32_t block, uint32_t phys[4]);
    virtual int ProgramBlock_SM(ImagePageInfo& win, uint32_t block, uint32_t phys[4]);
    virtual int VerifyBlock_Std(ImagePageInfo& win, uint32_t block, uint32_t phys[4]);
    virtual int VerifyBlock_SM(ImagePageInfo& win, uint32_t block, uint32_t phys[4]);
    virtual int PreProgVeriBlocks();
    virtual int PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& win);
    virtual int VerifyOTP(ImagePageInfo& win);
    virtual int ReadOTP(ImagePageInfo& win);
    // Logical block -> per socket physical block (phys, in/out, or null: no scheme),
    // die-relative block and die. A socket without a block gets kNoBlock / kNoDie.
    virtual int BlockNumTranslate(uint32_t block, uint32_t* phys, uint32_t dieBlocks[4], uint32_t* dies);
    // The one per-socket failure report; non-zero = go on.
    virtual int MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t sockets, uint32_t address, uint16_t data);
    virtual int CheckDieExist(uint32_t die, const uint32_t* dies);
    virtual int SwitchToDie(uint32_t die, const uint32_t* dies);
    // Non-zero when page `page` of a block is one of the block's mark pages.
    virtual uint32_t GetBBMarkPages(uint32_t page);
    // Page number of mark page `index` (0 .. NumBBMarkPages() - 1).
    virtual uint32_t GetRealBBMarkPage(uint32_t index, uint32_t socket);

    // ---- Device steps shared by every operation ----
    // Commands per socket (die-relative blocks); 0 = done, 1 = failed or stopped.
    int BlkAddSet(uint8_t cmd, bool wait, uint32_t block, const uint32_t dieBlocks[4], uint32_t page,
                  uint32_t pollCount, bool rowOnly);
    // 0 = ready (or timed out unreported), 1 = the host stopped after a timeout.
    int BusyWait(uint32_t pollCount, AlgorithmTypes::DEV_OP_E op, uint32_t address, bool report);
    int ResetDevice();
    int ResetDie();
    // Switches the sockets outside keepMask off and those in it back on. forDieWork false:
    // they are off because they have no block here, which does not mute failure answers.
    bool SetDutsState(uint32_t keepMask, bool forDieWork = true);
    void DisableAllDutsExcept(uint32_t socket, bool switched[4]);
    void EnableDutsExcept(uint32_t socket, const bool switched[4]);
    // One page on one socket alone: 0 written, 1 stopped by the host, 2 command failure.
    int PageProgramDut(uint32_t socket, uint32_t block, const uint32_t dieBlocks[4], uint32_t page,
                       const unsigned char* data, uint32_t words);
    // Data cycles of one page to every active socket (bytes, or 16-bit words big-endian).
    void PageProgramGang(const unsigned char* data, uint32_t words);
    static uint32_t GetSocketEnumFromWord(uint32_t hostSocket);
    static uint32_t DeviceAddrCompute(uint32_t block, uint32_t page) { return (block << 12) | page; }
    void SetChipECC(uint8_t state) { m_OnChipECCState = state; }
    int QueryExpOnChipECCState(uint32_t block);
    void InitAPIParams(NAND_API_PARMS* p);

    // Command and address cycles, the program status expectation and the gang ports.
    void CmdSend(uint8_t cmd);
    void AddrCyclesSend(uint32_t column, const uint32_t rows[4], bool rowOnly);
    // Program or erase status of every active socket after a ready wait: the sockets
    // that are not ready, write-protected or failing.
    uint8_t StatusFailMask();
    void CompareMaskSet(uint16_t mask);
    uint16_t CompareMaskGet() const { return m_CompMaskShadow; }
    void CompareValueSet(uint16_t value);
    uint16_t GangRead();
    void GangWrite(uint16_t value);
    uint16_t DutReadGet(uint32_t socket);
    void CEHigh();
    void CELow();
    void CEToggle();
    static void Spin(uint32_t rounds);

    // ---- Bad-block discovery ----
    int BadBlockMemUpdate(unsigned char* table);
    uint8_t SpecialBBmarkCompare(const uint16_t* table);
    void CheckImageBadBlkmark(uint32_t words, unsigned char* const pages[4], int mode, uint32_t block,
                              uint32_t page, const uint16_t* table);
    // A bad-block mark in a page buffer of `words` words, as the mark scan reads it:
    // through the mark table when there is one (index: the entry reached), else at the
    // mark offset (adjusted: the byte offset used, 0 for a 16-bit word).
    struct PageMark {
        bool marked;
        bool tableWalked;
        uint32_t index;
        uint32_t adjusted;
    };
    PageMark PageMarkFind(const unsigned char* buf, uint32_t words, const uint16_t* table);
    void AddNewBadBlocksToTable(unsigned char* table);
    bool IsBlockBad(uint32_t socket, uint32_t block);
    uint32_t NumBBMarkPages();
    // The engine's own mark table for 16-bit devices with fewer than 1024 main words.
    const uint16_t* SmallPageMarkTable() const { return m_default_BBmark_16bitsmallpage; }

    // ---- Bad-block marking and filling (first program after power-up) ----
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    // "Fill bad block with zero" (or the scheme's wish) and "Bad block handling type" 88,
    // read at the first program.
    bool FillBadBlockWanted();
    bool MarkBadBlockWanted();

    // ---- Power-up pieces ----
    int IDCheckLoop(uint32_t repetitions);

    // ---- State for the operations and for tests ----
    // Scheme, driver and tables are there: a device operation may run. Otherwise it
    // reports "Initialization failed" (error 553) once per call and answers false.
    bool DeviceOpReady();
    BadBlockMgr* SchemeGet() const { return m_bb_mgr_p; }
    NANDHardwareAPI* DriverGet() const { return m_nand_api_p; }
    FlashProgAPI* HostGet() const { return m_flashApi_p; }
    const unsigned char* PrimaryTable() const { return m_PrimaryBadBlockInfo_p; }
    const unsigned char* SecondaryTable() const { return m_SecondaryBadBlockInfo_p; }
    uint32_t DieCount() const;
    const NandDieInfo& DieGet(uint32_t die) const { return m_pDieInfo[die]; }
    uint32_t DisabledDutsGet() const { return m_DisabledDuts; }
    static bool StreamingDisabled() { return bDisable_ZW != 0; }

    // Error report with the engine's file name; text may be null.
    void Report(uint32_t code, uint16_t line, const char* text);
    // Formatted (bounded) error report.
    void ReportF(uint32_t code, uint16_t line, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Event-log text (split at line ends and into pieces the host takes).
    void EvtLog(const char* text);
    void EvtLogF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The engine's source file name in its reports.
    static constexpr const char* kFile = "stdnand";

    // ---- Members, in order ----
    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_nand_api_p = nullptr;
    uint32_t m_AleStyle = 0;
    uint32_t m_NumBlocks = 0;
    uint32_t m_ImgBlocks = 0;
    uint32_t m_BlkBadMax = 0;
    uint64_t m_DevStartAddr = 0;
    uint64_t m_ImgStartAddr = 0;
    uint64_t m_MaxAvailSize = 0;
    uint64_t m_DevEndAddr = 0;
    uint64_t m_ImgEndAddr = 0;
    uint64_t m_SectorOffset = 0;
    uint64_t m_ZWStreamPos = ~uint64_t{0};
    NAND_OTP_Info* m_pOTPInfo = nullptr;
    uint32_t m_PagesPerBlock = 0;
    uint32_t m_PageSize = 0;
    uint32_t m_SpareSize = 0;
    uint32_t m_PageWords = 0;
    uint32_t m_PageBytes = 0;
    uint32_t m_read_timeout = 0;
    uint32_t m_ResetTimeout = 0;
    uint32_t m_WaitStates = 0;
    uint32_t m_PageErrorBitsAllowed = 0;
    uint32_t m_PageErrorBitsAllowedCfg = 0;
    uint32_t m_pdwErrorBitsAllowLeftInBlock[kSockets] = {};
    uint32_t m_ChipErrorBitsAllowed = kChipErrorBitsUnset;
    uint32_t m_pErrorBitsAllowLeftPerChip[kSockets] = {};
    uint32_t m_BitErrHistogram[4][kSockets] = {};  // [bits - 1][socket]
    PIN_NAME_E m_pinCE = PIN_CE;
    PIN_NAME_E m_pinWE = PIN_WE;
    PIN_NAME_E m_pinOE = PIN_OE;
    PIN_NAME_E m_pinALE = PIN_A28;
    PIN_NAME_E m_pinCLE = PIN_A29;
    PIN_NAME_E m_pinSE = static_cast<PIN_NAME_E>(0);
    const char* m_BBSchemeKey = nullptr;
    uint16_t m_DefBBMarkMask = 0;
    uint16_t m_ReadyBitMask = 0x40;
    uint8_t m_DataWidth = 8;
    uint32_t m_BadBlkmarkOffset = 0;
    uint16_t m_BBMarkCompMask = 0;
    uint8_t m_VerifyLevel = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bOldPinout = false;
    bool m_bCheckBBMarkInDataFile = true;
    bool m_bSchemeReady = false;
    bool m_bVerifyAfterProgram = false;
    bool m_bResetBeforeProgram = false;
    bool m_bResetBeforeRead = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bPageDataFreeCheck = false;
    bool m_bReadDone = false;
    bool m_bImageMarkPassed = false;
    unsigned char* m_PrimaryBadBlockInfo_p = nullptr;
    unsigned char* m_SecondaryBadBlockInfo_p = nullptr;
    BusAddr m_pDutReadReg[kSockets] = {};
    uint32_t m_MarkBadResult = 2;
    uint32_t* m_pNewBadCounts = m_NewBadCounts;
    uint32_t** m_pNewBadBlocks = m_NewBadBlocks;
    unsigned char* m_pMarkPageBuf = nullptr;
    uint32_t m_MarkPageCount = 0;
    unsigned char* m_pPrimaryCopy = nullptr;
    uint32_t m_DisabledDuts = 0;
    uint32_t m_NoBlockDuts = 0;  // the part of m_DisabledDuts that is off for want of a block
    NandDieInfo* m_pDieInfo = nullptr;
    uint8_t m_first_op_flags = 0xFF;
    uint32_t m_BBHandlingType = 1;
    bool m_bFill00InitialBB = false;
    unsigned char* m_pPageFreeStatus = nullptr;
    uint16_t* m_pBlockLastFreeSpaceBgnPage = nullptr;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    uint32_t m_uSdelayBusyPoll = 0;
    uint32_t m_BBQueryStyle = 0;
    uint32_t m_BBDetection = 0;
    unsigned char* m_pPreProgFlags = nullptr;
    uint8_t m_OnChipECCState = kOnChipECCUnset;
    bool m_bHardwareECC = false;
    bool m_bNoSafetyIDCheck = false;
    uint32_t m_ExtraIDCount = 0;
    uint16_t m_ExtraID[kMaxExtraIDs] = {};

    // ---- Working state beyond the members above ----
    bool m_bBBMarkInImage = false;        // the program path's "image marks checked" flag
    bool m_bNewBadBlocksWritten = false;  // WriteNewBadBlocks wrote marks this power cycle
    uint16_t m_CurIdWord2 = 0;            // second ID word of the selected die
    uint16_t m_CompMaskShadow = 0;        // last value written to the gang compare mask
    uint32_t m_NumPreProgBlocks = 0;      // entries of m_pPreProgFlags in use
    uint32_t m_MarkPages[4] = {};         // pages of the mark pages, in order
    uint32_t m_NumMarkPages = 0;
    bool m_bMarkPagesKnown = false;
    NandDieInfo m_OwnDie = {};            // the one-die table when the device file has none
    uint32_t m_NumDies = 1;               // entries of m_pDieInfo
    bool m_bDisableZWSetting = false;     // "Disable Zoomwell"
    int m_ScanByteOrder = 1;              // the host's option 8 during a scan
    uint32_t m_NewBadCounts[kSockets] = {};
    uint32_t* m_NewBadBlocks[kSockets] = {};
    uint16_t m_default_BBmark_16bitsmallpage[kSmallPageMarkEntries] = {};
    // Per physical block, the sockets on which this power cycle programmed a mark page
    // with a non-erased byte where the mark scan looks (null until the first such page).
    unsigned char* m_pProgrammedMarks = nullptr;
    BusAddr m_GangDataAddr = 0;
    BusAddr m_GangCompAddr = 0;
    BusAddr m_GangCompMaskAddr = 0;

    // Streaming switched off for all later operations (one module, one engine).
    static uint8_t bDisable_ZW;

private:
    void CtorInit();
    void CtorFromParamsPins(const StdNandParamsPins* params);
    template <class Params>
    void CtorGeometry(const Params& params);
    void DriverSetUp();
    template <class Visit>
    bool ForEachBlockByDie(Visit&& visit);
    void AdapterCheck();
    void ReadMarkSettings();
    void ReadEngineSettings();
    void ConstructScheme();
    void DieTableEnsure();
    void StreamingSetUp();
    void ExtraIDsRead();
    void FreeHostBuffer(unsigned char*& p);
    unsigned char* HostAlloc(uint32_t bytes);
    // Optional engine setting in [lo, hi]: absent keeps def; out of range reports 553
    // "Unexpected setting for %s" and keeps def.
    uint32_t SettingGet(const char* name, uint32_t def, uint32_t lo, uint32_t hi, bool* present = nullptr,
                        uint16_t line = static_cast<uint16_t>(__builtin_LINE()));
    bool OnChipECCInUse();
    bool DevFlag(uint32_t bit) const;
    bool ResetFlag(uint32_t bit) const;
    bool AlgFlag(uint32_t bit) const;
    uint32_t ProgPollCount() const;
    void ComputeMarkPages();
    void ScanReadSetUp(uint32_t column, const uint32_t dieBlocks[4], uint32_t page, int& stop);
    int ScanDefault(unsigned char* table);
    int ScanPageCheck(unsigned char* table);
    int ScanTable(unsigned char* table);
    bool ScanPageRead(const uint32_t dieBlocks[4], uint32_t page, uint32_t column);
    int FillMarkPagesWithZeros(uint32_t block, const uint32_t dieBlocks[4], uint8_t sockets);
    void PowerDownConsistencyCheck();
    int WriteMarkPage(uint32_t socket, uint32_t block, const uint32_t dieBlocks[4], uint32_t page);
    bool A19Excepted() const;
    uint16_t CompareReadBack();
    uint16_t CompareMaskFor(uint16_t code) const;

    // ---- device operations: program, verify, read, blank check, erase ----
    // (StdNandProgram.cpp, StdNandVerify.cpp, StdNandRead.cpp, StdNandErase.cpp)
public:
    // Image blocks at and above the scheme's NumBlocksProgGet that hold data (any byte
    // not 0xFF) and are selected: error 40 naming the first, every active socket fails
    // its program, 6. 0 when the whole image can be placed.
    int ImageTailCheck();
    int Program_Std(ImagePageInfo& win);
    int Program_SM(ImagePageInfo& win);
    int Verify_Std(ImagePageInfo& win);
    int Verify_SM(ImagePageInfo& win);
    int BlankCheck_Std();
    int BlankCheck_SM();
    int EraseFullDevice();
    int EraseUsingBBM();
    // Word path when the device record asks for it or the FPGA has no state machine.
    bool WordPathUsed();
    // The batch engine can take a whole page: it fits one FPGA page buffer.
    bool BatchPageFits() const;
    // Sockets that receive data: 0xFF all, 0 none, else the active sockets with data.
    uint32_t CheckDutlife(int mode, unsigned char* const pages[4]);
    // Five-word batch address block of a page: byte k of each word is socket k's cycle.
    void GenerateDevAddr(const uint32_t blocks[4], uint32_t page, uint32_t addr[5]);
    // Free-page marks of "Skip Free Pages" / "Skip Last Free Space".
    void CheckBlockFreePages(ImagePageInfo& win, uint32_t block);
    bool SkipPageAsFree(uint32_t block, uint32_t page);
    void CheckPageFree(const unsigned char* data, uint32_t block, uint32_t page, uint32_t words);
    // Forgets every free-page mark (a new job may hold data where the last had none).
    void FreePageCacheReset();
    // Per-socket data cycles of one page (a socket without data must be switched off).
    void PageProgramSet(unsigned char* const pages[4], uint32_t words);
    // Compare one page already put on the data bus by a read command: 0 or 11.
    int PageVerifyGang(uint32_t block, uint32_t page, const unsigned char* data, uint32_t words);
    int PageVerifySet(uint32_t block, uint32_t page, unsigned char* const pages[4], uint32_t words);
    // The sockets that fail after the bit-error allowances (counts null: batch path).
    uint16_t ProcessVerifyBitFail(uint32_t block, uint32_t page, uint16_t mask, const uint32_t* counts);
    // Read command, address and ready wait of one page on every active socket; 0 or 1.
    int PageReadSetUp(uint32_t block, const uint32_t dieBlocks[4], uint32_t page);
    // Polls the program/erase status of every active socket (the status command sent
    // again before each further read when resend); the sockets still failing.
    uint8_t StatusPoll(uint32_t polls, uint32_t pauseRounds, bool resend);

    // ---- Pieces the operations share ----
    // The data path of program and verify for a window.
    enum class DataPath { Word, Stream, Batch };
    DataPath DataPathFor(const ImagePageInfo& win);
    // End of a window's block range: the smaller of its end and the scheme's count.
    static uint32_t WindowEnd(const ImagePageInfo& win, uint32_t count);
    // A one-block image window over a buffer of `bytes`, at the image offset of `block`
    // (and of its `page`, for a window that holds one page).
    ImagePageInfo OneBlockWindow(unsigned char* buf, uint32_t bytes, uint32_t block, uint32_t page = 0) const;
    // One logical block translated: physical and die-relative blocks and dies.
    struct BlockMap {
        uint32_t phys[kSockets];
        uint32_t dieBlocks[kSockets];
        uint32_t dies[kSockets];
    };
    BlockMap MapBlock(uint32_t block);
    BlockMap m_LastMap = {};  // the last logical block MapBlock translated
    uint32_t m_LastMapBlock = kNoBlock;
    // The blocks [first, end) an operation covers: the stop check (before the host's
    // selection of kind `selectKind`, or after it) and onBlock (block) for each selected
    // block, while both answer 0. A negative kind selects every block.
    struct BlockWalk {
        int selectKind;
        bool stopFirst;
    };
    template <typename OnBlock>
    int WalkBlocks(uint32_t first, uint32_t end, BlockWalk walk, OnBlock onBlock);
    // onDie (die) for each die a socket of `map` uses that SwitchToDie selects, while it
    // answers 0; answers the first non-zero.
    template <typename OnDie>
    int ForEachDie(const BlockMap& map, OnDie onDie);
    // One page of the image as the scheme gives it.
    struct SchemePage {
        uint32_t words;
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* pages[kSockets];
        uint32_t sockets;  // CheckDutlife: 0xFF all, 0 none, else a set
    };
    SchemePage SchemePageGet(ImagePageInfo& win, uint32_t block, uint32_t page);
    // Notes the sockets of a page about to be programmed whose data carries a mark byte
    // on one of the block's mark pages: the power-down rescan does not take that block
    // for one gone bad. dieBlocks: the blocks the page goes to, when MapBlock did not
    // translate this block last.
    void ProgrammedMarkNote(uint32_t block, const uint32_t dieBlocks[4], uint32_t page, const SchemePage& data);
    // Takes the marks noted above out of a rescan's table.
    void ProgrammedMarksForget(unsigned char* table);
    // The words compared of a page of `words` (the spare area is the device's own with
    // on-chip ECC).
    uint32_t CompareWords(uint32_t words) const;
    // The mark table that image pages are checked with.
    const uint16_t* ImageMarkTable();
    // Command, address, data and confirm of one page on every socket switched on
    // (gang or per-socket data); 0, or 2 when the address cycles failed.
    int PageProgramWord(uint32_t blk, const uint32_t phys[4], uint32_t page, const SchemePage& data);
    // A per-socket page of the batch path, written word by word: 0, 2 or 6. With
    // "Verify After Programming" it is read back and compared (the state machine
    // compares only the pages it writes itself).
    int PageProgramWordInBatch(uint32_t blk, uint32_t phys[4], uint32_t page, const SchemePage& data, bool partial);
    // Read set-up and compare of one page (exact: without the bit-error allowances);
    // 0, 2 (read set-up failed) or 11.
    int PageReadCompare(uint32_t blk, const uint32_t phys[4], uint32_t page, const SchemePage& data, bool exact);
    // Word `index` of image data (16-bit device words stand big-endian in the image).
    uint16_t ImageWord(const unsigned char* data, uint32_t index) const;
    // Records the page whose program status is checked next.
    void ProgPendingSet(uint32_t blk, uint32_t page, bool stateMachine);
    // The MisCompare of a failing page compare and, with bit counting, a note per failing
    // socket (count and offset); 0, or 11 when the host stops.
    int PageCompareFail(uint32_t block, uint32_t page, uint16_t mask, uint16_t expected, bool counting,
                        const uint32_t counts[4], const uint32_t offsets[4], bool perSocketData);

    // The per-socket data registers with the data mask open (each socket gets its own
    // word); the mask and the registers are put back when it goes out of scope.
    class PerSocketData {
    public:
        explicit PerSocketData(FlashProgAPI& host);
        ~PerSocketData();
        PerSocketData(const PerSocketData&) = delete;
        PerSocketData& operator=(const PerSocketData&) = delete;
        void Set(uint32_t socket, uint16_t value);

    private:
        BusAddr m_reg[kSockets];
        BusAddr m_maskReg;
        uint16_t m_savedMask = 0;
    };

    // Switches the sockets that take no part in a page (or block) off, and on again
    // when it goes out of scope.
    class SocketSubset {
    public:
        SocketSubset(StdNand& engine, uint32_t sockets);
        ~SocketSubset();
        SocketSubset(const SocketSubset&) = delete;
        SocketSubset& operator=(const SocketSubset&) = delete;
        bool Partial() const { return m_partial; }
        bool Any() const { return m_any; }  // some socket is left to work on

    private:
        StdNand& m_engine;
        uint32_t m_active;
        bool m_partial;
        bool m_any = true;
    };

    bool m_bFreeCheckDone = false;  // a block was examined since the marks were reset
    uint32_t m_FreeCheckLastBlk = 0;
    // The page programmed last whose status has not been checked yet.
    bool m_bProgPending = false;
    bool m_bProgPendingSM = false;  // started as a state-machine transfer
    uint32_t m_ProgPendingBlk = 0;
    uint32_t m_ProgPendingPage = 0;
    // OTP and streaming
public:
    // The streaming path of Program (operation 3) and Verify (5; blank check 1 compares
    // the same way): the pages come from the host's mass-storage stream into the FPGA's
    // page ring. Answers the operation's result (0, 1 stopped, 2, 6 or 11).
    int PV_ZW(ImagePageInfo& win, AlgorithmTypes::DEV_OP_E operation);
    // Puts the host's stream at `position` and the loader at the start of a ring half
    // (ringAddress); fillLevel and offset start at 0. 1, or 0 when the stream or the
    // loader failed (reported).
    int ZW_Seek(uint64_t position, uint32_t& ringAddress, uint32_t& fillLevel, uint32_t& offset);
    // One page of 0xDE from the host, described as a one-sector window at the image
    // offset of the block's page (a null buffer is reported).
    void CreatePseudoImagePageInfo(ImagePageInfo& win, uint32_t block, uint32_t page);
    // Checks that the scheme wrote the pseudo window's page, then gives the buffer back.
    void DestroyPseudoImagePageInfo(ImagePageInfo& win);
};

template <typename OnBlock>
int StdNand::WalkBlocks(uint32_t first, uint32_t end, BlockWalk walk, OnBlock onBlock) {
    for (uint32_t blk = first; blk < end; ++blk) {
        if (walk.stopFirst && m_flashApi_p->SysEvtChk() != 0) return 1;
        if (walk.selectKind >= 0 &&
            m_flashApi_p->SectorSelectedGet(walk.selectKind, static_cast<uint32_t>(blk + m_SectorOffset)) == 0)
            continue;
        if (!walk.stopFirst && m_flashApi_p->SysEvtChk() != 0) return 1;
        const int r = onBlock(blk);
        if (r != 0) return r;
    }
    return 0;
}

template <typename OnDie>
int StdNand::ForEachDie(const BlockMap& map, OnDie onDie) {
    for (uint32_t d = 0; d < DieCount(); ++d) {
        if (CheckDieExist(d, map.dies) == 0 || SwitchToDie(d, map.dies) == 0) continue;
        const int r = onDie(d);
        if (r != 0) return r;
    }
    return 0;
}

