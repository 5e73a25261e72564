// The NAND engine object: construction in the arena, destruction, Initialize with the
// engine settings, the FPGA parameter record and the support queries.
#include "engine/StdNand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/ArenaNew.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"

// Static, so the value is shared by every engine object: CtorInit clears it, StreamingSetUp sets
// it to 1, and IsSupported reads it to answer the streaming query.
uint8_t StdNand::bDisable_ZW = 0;

namespace {

// The preprocessor fills this in when this source file is compiled, so a rebuild that leaves this
// file untouched keeps the old time.
constexpr const char* kBuildTime = __DATE__ " " __TIME__;

// Adapters wired with the old control-pin assignment (CE 8, WE A6, OE A7, ALE A5,
// CLE A4, SE A9). The K731 among them needs SE on A9 with the newer constructors.
constexpr uint32_t kOldWiringAdapters[24] = {
    0x0701, 0x0702, 0x0703, 0x0705, 0x0708, 0x0710, 0x0712, 0x0715, 0x0720, 0x0721, 0x0722, 0x0725,
    0x0728, 0x0730, 0x0731, 0x0733, 0x0735, 0x0740, 0x0741, 0x0745, 0x0750, 0x0755, 0x0760, 0x0765,
};
constexpr uint32_t kAdapterK731 = 0x0731;

constexpr PIN_NAME_E kPinA4 = PinAddr(4);
constexpr PIN_NAME_E kPinA5 = PinAddr(5);
constexpr PIN_NAME_E kPinA6 = PinAddr(6);
constexpr PIN_NAME_E kPinA7 = PinAddr(7);
constexpr PIN_NAME_E kPinA9 = PinAddr(9);

// Exact match against the table. The K731 is in the table too, so it counts as old wiring and is
// also tested by AdapterCheck.
bool IsOldWiringAdapter(uint32_t adapter) {
    for (uint32_t a : kOldWiringAdapters)
        if (a == adapter) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Factories

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                            bool use8BitMarking) {
    return ArenaNew<StdNand>(__LINE__, kFile, parms, pins, sectors, params, use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            uint32_t devStart, uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd,
                            uint32_t maxAvailSize, bool use8BitMarking) {
    // This form has neither OTP record nor die table; the constructor it reaches passes null for
    // both, and the 32-bit addresses widen to the 64-bit constructor's members.
    return ArenaNew<StdNand>(__LINE__, kFile, parms, pins, sectors, params, devStart, imgStart, devEnd, imgEnd, maxAvailSize,
                                 use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, uint32_t devStart, uint32_t imgStart, uint32_t devEnd,
                            uint32_t imgEnd, uint32_t maxAvailSize, bool use8BitMarking) {
    return ArenaNew<StdNand>(__LINE__, kFile, parms, pins, sectors, params, otp, devStart, imgStart, devEnd, imgEnd,
                                 maxAvailSize, use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t devStart, uint32_t imgStart,
                            uint32_t devEnd, uint32_t imgEnd, uint32_t maxAvailSize, bool use8BitMarking) {
    return ArenaNew<StdNand>(__LINE__, kFile, parms, pins, sectors, params, otp, dies, devStart, imgStart, devEnd, imgEnd,
                                 maxAvailSize, use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                            AlgorithmTypes::ALGO_TYPE_E type, uint64_t devStart, uint64_t imgStart,
                            uint64_t devEnd, uint64_t imgEnd, uint64_t maxAvailSize, bool use8BitMarking) {
    return ArenaNew<StdNand>(__LINE__, kFile, parms, pins, groups, params, otp, dies, parms64, type, devStart, imgStart, devEnd,
                                 imgEnd, maxAvailSize, use8BitMarking);
}

// ---------------------------------------------------------------------------------------
// Constructors

// The fields both parameter records share (StdNandParams and StdNandParamsPins).
template <class Params>
void StdNand::CtorGeometry(const Params& params) {
    // Copies by field name, so a record type needs just these members to be usable here. It has to
    // run before CtorInit, which derives m_PageWords and m_PageBytes from the page and spare sizes
    // set here.
    m_AleStyle = params.ale_style;
    m_NumBlocks = params.num_blocks;
    m_ImgBlocks = params.img_blocks;
    m_BlkBadMax = params.max_bad_blocks;
    m_SectorOffset = params.host_sector_offset;
    m_PagesPerBlock = params.pages_per_block;
    m_PageSize = params.page_size;
    m_SpareSize = params.spare_size;
    m_read_timeout = params.read_timeout;
    m_ResetTimeout = params.reset_timeout;
    m_WaitStates = params.wait_states;
    m_BBSchemeKey = params.bbscheme_key;
}

// This form takes no pin record, so the control pins are set to the old wiring in the body. A null
// params skips the geometry and leaves those members as they were.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params, bool use8BitMarking)
    : FlashAlg64(parms, pins, sectors, ALGO_TYPE_STDNAND), m_bUse8BitBadBlockMarking(use8BitMarking) {
    if (params != nullptr) CtorGeometry(*params);
    m_pinCE = PIN_CE;
    m_pinWE = kPinA6;
    m_pinOE = kPinA7;
    m_pinALE = kPinA5;
    m_pinCLE = kPinA4;
    m_pinSE = kPinA9;
    CtorInit();
    // The test has to follow CtorInit, which sets m_bOldPinout from the adapter id. With a null
    // parms the flag is false and the report is made too.
    if (!m_bOldPinout) Report(ERR_ALG_SETUP, __LINE__, "Obsolete ctor used; please use Parameterset with Pins");
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, uint32_t devStart,
                 uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd, uint32_t maxAvailSize, bool use8BitMarking)
    : StdNand(parms, pins, sectors, params, nullptr, nullptr, devStart, imgStart, devEnd, imgEnd, maxAvailSize,
              use8BitMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 uint32_t devStart, uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd, uint32_t maxAvailSize,
                 bool use8BitMarking)
    : StdNand(parms, pins, sectors, params, otp, nullptr, devStart, imgStart, devEnd, imgEnd, maxAvailSize,
              use8BitMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 NandDieInfo* dies, uint32_t devStart, uint32_t imgStart, uint32_t devEnd, uint32_t imgEnd,
                 uint32_t maxAvailSize, bool use8BitMarking)
    : FlashAlg64(parms, pins, sectors, ALGO_TYPE_STDNAND),
      m_DevStartAddr(devStart),
      m_ImgStartAddr(imgStart),
      m_MaxAvailSize(maxAvailSize),
      m_DevEndAddr(devEnd),
      m_ImgEndAddr(imgEnd),
      m_pOTPInfo(otp),
      m_bUse8BitBadBlockMarking(use8BitMarking),
      m_pDieInfo(dies) {
    // Order matters: CtorInit needs the geometry copied here, and AdapterCheck compares the
    // m_pinSE copied here.
    CtorFromParamsPins(params);
    CtorInit();
    AdapterCheck();
}

// The sector-group form with 64-bit addresses. Here the caller chooses the algorithm type instead
// of ALGO_TYPE_STDNAND, and CtorInit then cuts the type word down to the kTypeMask bits.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
                 uint64_t devStart, uint64_t imgStart, uint64_t devEnd, uint64_t imgEnd, uint64_t maxAvailSize,
                 bool use8BitMarking)
    : FlashAlg64(parms, pins, groups, parms64, type),
      m_DevStartAddr(devStart),
      m_ImgStartAddr(imgStart),
      m_MaxAvailSize(maxAvailSize),
      m_DevEndAddr(devEnd),
      m_ImgEndAddr(imgEnd),
      m_pOTPInfo(otp),
      m_bUse8BitBadBlockMarking(use8BitMarking),
      m_pDieInfo(dies) {
    CtorFromParamsPins(params);
    CtorInit();
    AdapterCheck();
}

// A null record changes nothing: geometry and pins keep the values they had, and CtorInit goes on
// with those.
void StdNand::CtorFromParamsPins(const StdNandParamsPins* params) {
    if (params == nullptr) return;
    CtorGeometry(*params);
    m_pinCE = static_cast<PIN_NAME_E>(params->pin_ce);
    m_pinWE = static_cast<PIN_NAME_E>(params->pin_we);
    m_pinOE = static_cast<PIN_NAME_E>(params->pin_oe);
    m_pinALE = static_cast<PIN_NAME_E>(params->pin_ale);
    m_pinCLE = static_cast<PIN_NAME_E>(params->pin_cle);
    m_pinSE = static_cast<PIN_NAME_E>(params->pin_se);
}

// This check just reports a mismatch; the pin is not corrected and construction carries on to its
// end.
void StdNand::AdapterCheck() {
    if (m_devParms_p != nullptr && m_devParms_p->adapter_id == kAdapterK731 && m_pinSE != kPinA9)
        Report(ERR_ALG_SETUP, __LINE__, "m_pinSE must be A9 on adapter K731");
}

// The common second half of construction, run after the geometry is in place. It reads the device
// record through dp, which may be null; each use has a fallback, such as a data width of 8 and
// zero flags.
void StdNand::CtorInit() {
    zt_printf("StdNand CtorInit\n");
    ArenaResidentSet();
    // Drops bits outside kTypeMask from the type word, the same mask AlgoTypeGet applies when it
    // reads the type back.
    AlgoTypeSet(AlgoTypeWord() & kTypeMask);
    // One engine per module: the streaming switch starts cleared with it.
    bDisable_ZW = 0;

    const DEVPARMS* dp = m_devParms_p;
    m_DataWidth = dp != nullptr ? dp->data_width : 8;
    if (m_DataWidth != 8 && m_DataWidth != 16) {
        Report(ERR_ALG_SETUP, __LINE__, "assert failed: m_DataWidth==8 || m_DataWidth==16");
        // Falling back to 8 keeps the later width tests and the m_DataWidth / 8 factor of
        // m_PageBytes meaningful after a bad record.
        m_DataWidth = 8;
    }

    m_BBHandlingType = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBQueryStyle = 0;
    m_BBDetection = 0;
    m_pPreProgFlags = nullptr;
    m_bNoSafetyIDCheck = false;
    m_OnChipECCState = kOnChipECCUnset;

    // Mark position.
    const uint32_t pos = dp != nullptr ? dp->bbmark_pos : 0;
    // Bit 15 says that the record gives the mark position itself, in the low 15 bits: 0x8005 means
    // offset 5, and 0x8000 means offset 0. Without that bit the low bits are ignored and the
    // offset follows the width: 5 for 8-bit parts, 2 for 16-bit parts with 8-bit marking,
    // otherwise 0.
    if ((pos & 0x8000u) != 0) {
        m_BadBlkmarkOffset = pos & 0x7FFFu;
        // Set bits in this mask are the ones left out of the mark comparison, so 0xFF00 keeps the
        // low byte, the one that carries data on an 8-bit part.
        m_DefBBMarkMask = m_DataWidth == 8 ? 0xFF00 : 0;
    } else if (m_DataWidth == 8) {
        m_BadBlkmarkOffset = 5;
        m_DefBBMarkMask = 0xFF00;
    } else if (m_bUse8BitBadBlockMarking) {
        m_BadBlkmarkOffset = 2;
        m_DefBBMarkMask = 0;
    } else {
        m_BadBlkmarkOffset = 0;
        m_DefBBMarkMask = 0;
    }
    // ReadMarkSettings may replace m_BBMarkCompMask, while m_DefBBMarkMask keeps the default that
    // it starts from again on each run.
    m_BBMarkCompMask = m_DefBBMarkMask;
    m_CompMaskShadow = m_DefBBMarkMask;

    const uint32_t resetFlags = dp != nullptr ? dp->reset_flags : 0;
    m_bResetBeforeProgram = (resetFlags & 0x1u) != 0;
    m_bResetBeforeRead = (resetFlags & 0x4u) != 0;
    m_bOldPinout = dp != nullptr && IsOldWiringAdapter(dp->adapter_id);

    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_PageErrorBitsAllowed = 0;
    m_PageErrorBitsAllowedCfg = 0;
    m_ChipErrorBitsAllowed = kChipErrorBitsUnset;
    for (uint32_t i = 0; i < kSockets; ++i) {
        m_NewBadCounts[i] = 0;
        m_NewBadBlocks[i] = nullptr;
    }
    // These point into this same object, so a bytewise copy of the engine would still refer to the
    // arrays of the original.
    m_pNewBadCounts = m_NewBadCounts;
    m_pNewBadBlocks = m_NewBadBlocks;
    // Page and spare sizes count device words, not bytes. An 8-bit part with 2048 + 64 words has
    // 2112 bytes; a 16-bit part with 1024 + 32 has 1056 words and also 2112 bytes.
    m_PageWords = m_PageSize + m_SpareSize;
    m_PageBytes = m_PageWords * (m_DataWidth / 8u);
    m_bReadDone = false;
    m_pPrimaryCopy = nullptr;
    m_uSdelayBusyPoll = 0;
    m_ExtraIDCount = 0;
    m_CurIdWord2 = dp != nullptr ? dp->id_word2 : 0;

    // The 16-bit small-page mark table: a non-erased first spare word marks the block.
    for (auto& e : m_default_BBmark_16bitsmallpage) e = SPBBM_SKIP;
    // Entry 0 is the one tested, entries 1 to 5 stay SPBBM_SKIP from the loop, and entry 6 ends
    // the table.
    m_default_BBmark_16bitsmallpage[0] = SPBBM_WORD_ANY;
    m_default_BBmark_16bitsmallpage[6] = SPBBM_END;
}

StdNand::~StdNand() {
    zt_printf("StdNand dtor\n");
    // The arena is last in, first out: the scheme was placed after the driver.
    if (m_bb_mgr_p != nullptr) {
        // The global pointer is cleared while the scheme still exists, and just when it refers to
        // this engine's scheme, so it can't be left pointing at a deleted object and another
        // engine's scheme is not disturbed.
        if (LM_Phapi::m_BBMgr_p == m_bb_mgr_p) LM_Phapi::m_BBMgr_p = nullptr;
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    if (m_nand_api_p != nullptr) {
        m_nand_api_p->DeleteObj();
        m_nand_api_p = nullptr;
    }
    FreeHostBuffer(m_PrimaryBadBlockInfo_p);
    FreeHostBuffer(m_SecondaryBadBlockInfo_p);
    FreeHostBuffer(m_pMarkPageBuf);
    FreeHostBuffer(m_pPageFreeStatus);
    // Freed by hand because this is a uint16_t pointer and FreeHostBuffer takes a reference to an
    // unsigned char pointer.
    if (m_pBlockLastFreeSpaceBgnPage != nullptr) {
        if (m_flashApi_p != nullptr) m_flashApi_p->BufferFree(m_pBlockLastFreeSpaceBgnPage);
        m_pBlockLastFreeSpaceBgnPage = nullptr;
    }
    FreeHostBuffer(m_pPreProgFlags);
    FreeHostBuffer(m_pProgrammedMarks);
    FreeHostBuffer(m_pPrimaryCopy);
    // The OTP record came in through the constructor; the pointer is dropped here without freeing
    // what it points to.
    m_pOTPInfo = nullptr;
    for (uint32_t i = 0; i < kSockets; ++i) {
        m_NewBadCounts[i] = 0;
        m_NewBadBlocks[i] = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Small services

void StdNand::Report(uint32_t code, uint16_t line, const char* text) {
    // Common exit for the engine's error reports. Callers are written to go on after it, with
    // their own return or fallback value. The host pointer is passed as it stands, and Initialize
    // reports this way when it is null.
    theLM_Phapi.ExceptionThrowVia(m_flashApi_p, code, line, kFile, text);
}

void StdNand::ReportF(uint32_t code, uint16_t line, const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    // A message longer than 255 characters is cut to fit the buffer, and the terminator is still
    // written.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Report(code, line, text);
}

void StdNand::EvtLog(const char* text) { Post2EvtLog(text); }

void StdNand::EvtLogF(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Post2EvtLog(text);
}

// Gives null without a host, so callers need a single null test that covers both a missing host
// and a failed allocation.
unsigned char* StdNand::HostAlloc(uint32_t bytes) {
    if (m_flashApi_p == nullptr) return nullptr;
    return static_cast<unsigned char*>(m_flashApi_p->BufferAlloc(bytes));
}

// Takes the pointer by reference and clears it, so a second call for the same member does nothing.
// The destructor and the repeat path of the pre-program flags depend on that.
void StdNand::FreeHostBuffer(unsigned char*& p) {
    if (p == nullptr) return;
    if (m_flashApi_p != nullptr) m_flashApi_p->BufferFree(p);
    p = nullptr;
}

// The argument is a bit number from 0 to 31, not a mask: DevFlag(23) tests 0x00800000. A missing
// device record reads as a clear flag, so a true answer also proves m_devParms_p is not null.
bool StdNand::DevFlag(uint32_t bit) const {
    return m_devParms_p != nullptr && (m_devParms_p->dev_flags & (1u << bit)) != 0;
}
bool StdNand::ResetFlag(uint32_t bit) const {
    return m_devParms_p != nullptr && (m_devParms_p->reset_flags & (1u << bit)) != 0;
}
bool StdNand::AlgFlag(uint32_t bit) const {
    return m_devParms_p != nullptr && (m_devParms_p->alg_flags & (1u << bit)) != 0;
}
uint32_t StdNand::ProgPollCount() const { return m_devParms_p != nullptr ? m_devParms_p->prog_poll_count : 0; }

// Returns def in three cases: no host, SFValueGet answering 0, or a value outside lo .. hi, which
// is also reported. In the last case present is already true, so present means that the setting
// was given, not that its value was accepted. For example, 5 for a 0 .. 1 setting with def 0
// yields 0 with present set.
uint32_t StdNand::SettingGet(const char* name, uint32_t def, uint32_t lo, uint32_t hi, bool* present,
                             uint16_t line) {
    if (present != nullptr) *present = false;
    if (m_flashApi_p == nullptr) return def;
    uint32_t v = def;
    if (m_flashApi_p->SFValueGet(name, &v) == 0) return def;
    if (present != nullptr) *present = true;
    if (v < lo || v > hi) {
        ReportF(ERR_ALG_RUNTIME, line, "Unexpected setting for %s", name);
        return def;
    }
    return v;
}

bool StdNand::DeviceOpReady() {
    // Collects what Initialize has to have built, since its steps report a failure and carry on.
    // The mark page buffer and the die table come late in that sequence, so this can't hold after
    // an early return.
    const bool ready = m_flashApi_p != nullptr && m_nand_api_p != nullptr && m_bb_mgr_p != nullptr &&
                       m_bSchemeReady && m_PrimaryBadBlockInfo_p != nullptr &&
                       m_SecondaryBadBlockInfo_p != nullptr && m_pMarkPageBuf != nullptr && m_pDieInfo != nullptr &&
                       m_devParms_p != nullptr;
    if (!ready) Report(ERR_ALG_RUNTIME, __LINE__, "Initialization failed");
    return ready;
}

uint32_t StdNand::AlgoTypeGet() { return AlgoTypeWord() & kTypeMask; }

// ---------------------------------------------------------------------------------------
// Initialize

void StdNand::Initialize() {
    zt_printf("*******StdNand was built at %s*******************\n", kBuildTime);
    // Apart from a missing host, a failing step does not stop the sequence: it is reported, and
    // later steps test the pointers they use. The order is binding, because the driver set-up uses
    // the delay from step 6, the scheme uses the limits from step 5, and the streaming choice uses
    // the scheme, settings and dies.
    FlashProgAPI* host = m_flashApi_p;
    if (host == nullptr) {
        // Nothing can be set up without the host's services.
        Report(ERR_ALG_RUNTIME, __LINE__, "Initialization failed");
        return;
    }

    // 2. The two bad-block tables.
    if (m_PrimaryBadBlockInfo_p == nullptr) {
        // One byte per block. The tables are allocated just when absent, so a repeated Initialize
        // reuses them.
        m_PrimaryBadBlockInfo_p = HostAlloc(m_NumBlocks);
        if (m_PrimaryBadBlockInfo_p == nullptr)
            Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
    }
    if (m_SecondaryBadBlockInfo_p == nullptr) {
        m_SecondaryBadBlockInfo_p = HostAlloc(m_NumBlocks);
        if (m_SecondaryBadBlockInfo_p == nullptr)
            Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
    }
    // Kept outside the allocation branches so that a repeated Initialize also clears entries left
    // from the previous run.
    if (m_PrimaryBadBlockInfo_p != nullptr) std::memset(m_PrimaryBadBlockInfo_p, 0, m_NumBlocks);
    if (m_SecondaryBadBlockInfo_p != nullptr) std::memset(m_SecondaryBadBlockInfo_p, 0, m_NumBlocks);

    // 3. The framework's host values.
    FlashAlg64::Initialize();

    // The gang ports and the four read-back registers.
    m_GangDataAddr = host->GangSktBaseAddrGet();
    m_GangCompAddr = host->GangCompareAddrGet();
    m_GangCompMaskAddr = host->GangCompareMaskAddrGet();
    // Socket i reads back through FPGA register 13 + i, so socket 0 uses 13 and socket 1 uses 14.
    for (uint32_t i = 0; i < kSockets; ++i) m_pDutReadReg[i] = host->FPGARegAddrGet(static_cast<int>(13 + i));

    // 4. The FPGA driver.
    if (m_nand_api_p == nullptr) m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (m_nand_api_p != nullptr && m_nand_api_p->Initialize(host, m_bOldPinout) != 0)
        Report(ERR_ALG_SETUP, __LINE__, "NandAPI initialize failed");

    // 5. Bad-block mark settings.
    ReadMarkSettings();

    // 6. Delay before polling the program status.
    const uint32_t n = m_devParms_p != nullptr ? (m_devParms_p->reset_flags >> 8) & 0xFu : 0;
    // The 4-bit field n gives 50 * (2^n - 1) microseconds: 1 gives 50, 2 gives 150, 3 gives 350,
    // and the largest value, 15, gives 1638350. InitAPIParams hands the result to the driver, so
    // this must come before DriverSetUp.
    m_uSdelayBusyPoll = n == 0 ? 0 : 50u * ((1u << n) - 1u);
    zt_printf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    // The status bit that means ready.
    if (DevFlag(23)) {
        // Bits 20 to 22 hold the number of the status bit; 6 gives 1 << 6 = 0x40, the same mask as
        // the default below. No null test is needed, since DevFlag(23) is false without a device
        // record.
        m_ReadyBitMask = static_cast<uint16_t>(1u << ((m_devParms_p->dev_flags >> 20) & 0x7u));
        zt_printf("Ready Bit status is 0x%X\n", static_cast<unsigned>(m_ReadyBitMask));
    } else {
        m_ReadyBitMask = 0x40;
    }

    // 7. Driver parameters and pins.
    DriverSetUp();

    // 8. The scheme.
    ConstructScheme();

    // 9. The remaining engine settings.
    ReadEngineSettings();

    // 10. The page written into blocks the scheme wants marked bad.
    if (m_pMarkPageBuf == nullptr) {
        m_pMarkPageBuf = HostAlloc(m_PageBytes);
        if (m_pMarkPageBuf == nullptr) Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory m_pMarkPageBuf");
    }
    if (m_pMarkPageBuf != nullptr) std::memset(m_pMarkPageBuf, 0xFF, m_PageBytes);

    // 11. Dies.
    DieTableEnsure();

    // 12. What the engine runs with.
    zt_printf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
    zt_printf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(DieCount()));
    if (AlgFlag(12)) zt_printf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (AlgFlag(2)) zt_printf("Force ZTII to use std mode\n");
    if ((m_PageBytes % 4u) != 0)
        zt_printf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p != nullptr && m_bb_mgr_p->BBMDisturbBlankCheck())
        zt_printf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");

    // 13. Blocks the scheme wants programmed before the image.
    const uint32_t preProg = m_bb_mgr_p != nullptr ? static_cast<uint32_t>(m_bb_mgr_p->GetNumBlocksPreProg()) : 0;
    if (m_bb_mgr_p != nullptr && m_bb_mgr_p->GetNumBlocksPreProg() > 0) {
        // Unlike the other buffers this one is released and allocated anew, because the scheme's
        // count sets its size. The stored count goes to 0 first and is set again after a
        // successful allocation, so a failure leaves no count without a buffer.
        FreeHostBuffer(m_pPreProgFlags);
        m_NumPreProgBlocks = 0;
        m_pPreProgFlags = HostAlloc(preProg + 5u);
        if (m_pPreProgFlags == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory m_pPreProgFlags");
        } else {
            std::memset(m_pPreProgFlags, 0, preProg + 5u);
            m_NumPreProgBlocks = preProg;
        }
        zt_printf("#%d blocks needs to be pre-programmed!\n", static_cast<int>(preProg));
    }

    // 14. How addresses in failure reports read.
    EvtLog("While an addressed error report, The address is formatted as:\n");
    // Under this format 0x00003005 reads as block 3, page 5, and the 12 page bits reach page 4095.
    EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    // 15. Streaming.
    StreamingSetUp();

    // 16. Extra identity words.
    ExtraIDsRead();
}

void StdNand::ReadMarkSettings() {
    // Both this and the next upper bound guard against a zero size, where subtracting 1 would wrap
    // to 0xFFFFFFFF and let any value through.
    const uint32_t blkMax =
        SettingGet("BB: max allowed", m_BlkBadMax, 0, m_NumBlocks > 0 ? m_NumBlocks - 1 : 0);
    m_BlkBadMax = blkMax;

    bool present = false;
    const uint32_t pos = SettingGet("BB: mark position", m_BadBlkmarkOffset, 0, m_SpareSize > 0 ? m_SpareSize - 1 : 0,
                                    &present);
    if (present && pos != m_BadBlkmarkOffset) {
        m_BadBlkmarkOffset = pos;
    }
    // Page size is in words here, so this selects 16-bit parts with fewer than 1024 main words per
    // page.
    const bool smallPage16 = m_DataWidth == 16 && m_PageSize < 1024;
    // The last entry is reserved for SPBBM_END, hence the bound. With pos = 3 the rebuilt table
    // tests entry 3 alone and skips the rest up to the end mark.
    if (present && smallPage16 && pos < kSmallPageMarkEntries - 1) {
        for (auto& e : m_default_BBmark_16bitsmallpage) e = SPBBM_SKIP;
        m_default_BBmark_16bitsmallpage[kSmallPageMarkEntries - 1] = SPBBM_END;
        m_default_BBmark_16bitsmallpage[pos] = SPBBM_WORD_ANY;
    }

    m_BBMarkCompMask = m_DefBBMarkMask;
    // 0xFFFF doubles as the default and as the value for no change, so giving it explicitly has
    // the same effect as leaving the setting out. Other values apply just to 16-bit parts without
    // 8-bit marking.
    const uint32_t mask = SettingGet("BB: mark mask", 0xFFFF, 0, 0xFFFF);
    if (mask != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<uint16_t>(mask);
        if (smallPage16) {
            // Recode the table's byte selection for the new mask.
            for (auto& e : m_default_BBmark_16bitsmallpage) {
                // The any or all kind of an entry is kept and just its byte selection changes:
                // SPBBM_WORD_ALL under mask 0xFF00 becomes SPBBM_LOW_ALL, because the high byte is
                // masked out. Skip and end entries are passed over, and a mask other than 0,
                // 0xFF00 and 0x00FF leaves the code as it was.
                const bool any = e == SPBBM_WORD_ANY || e == SPBBM_LOW_ANY || e == SPBBM_HIGH_ANY;
                const bool all = e == SPBBM_WORD_ALL || e == SPBBM_LOW_ALL || e == SPBBM_HIGH_ALL;
                if (!any && !all) continue;
                uint16_t code = e;
                if (mask == 0)
                    code = any ? SPBBM_WORD_ANY : SPBBM_WORD_ALL;
                else if (mask == 0xFF00)
                    code = any ? SPBBM_LOW_ANY : SPBBM_LOW_ALL;
                else if (mask == 0x00FF)
                    code = any ? SPBBM_HIGH_ANY : SPBBM_HIGH_ALL;
                e = code;
            }
        }
    }
    zt_printf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
              static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset),
              static_cast<unsigned>(m_BBMarkCompMask));
}

void StdNand::ConstructScheme() {
    BadBlockMgr::GetAllBBSchemes();
    // The scheme is built once. A repeated Initialize keeps the existing one and does not call its
    // Initialize or NewImageDataNotify again.
    if (m_bb_mgr_p == nullptr) {
        BadBlockMgr::BB_SCHEME_PARAMS params{};
        params.dwDevBlocks = m_NumBlocks;
        params.dwImgBlocks = m_ImgBlocks;
        params.dwPagesPerBlk = m_PagesPerBlock;
        params.dwMaxBadBlks = m_BlkBadMax;
        params.dwMainWords = m_PageSize;
        params.dwSpareWords = m_SpareSize;
        params.pFlashAPI = m_flashApi_p;
        params.ucBusWidth = m_devParms_p != nullptr ? m_devParms_p->data_width : m_DataWidth;
        params.dwDevStartAddr = static_cast<uint32_t>(m_DevStartAddr);
        params.dwImgStartAddr = static_cast<uint32_t>(m_ImgStartAddr);
        params.dwDevEndAddr = static_cast<uint32_t>(m_DevEndAddr);
        params.dwImgEndAddr = static_cast<uint32_t>(m_ImgEndAddr);
        params.dwMaxAvailSize = static_cast<uint32_t>(m_MaxAvailSize);
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBSchemeKey);
        if (m_bb_mgr_p != nullptr) {
            const uint32_t off = static_cast<uint32_t>(m_bb_mgr_p->GetBadBlockMarkOffset());
            // A nonzero answer from the scheme overrides the position from the record or the
            // settings, and just its low byte is stored. The test looks at the whole value, so 0
            // keeps the current offset while 0x100 sets offset 0.
            if (off != 0) m_BadBlkmarkOffset = off & 0xFFu;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            // Set after the scheme has been initialized and told of the image, so DeviceOpReady
            // can't accept one that was merely constructed.
            m_bSchemeReady = true;
        }
    }
    if (!m_bSchemeReady) Report(ERR_ALG_RUNTIME, __LINE__, "Initialization failed");
}

void StdNand::ReadEngineSettings() {
    FlashProgAPI* host = m_flashApi_p;

    m_bCheckBBMarkInDataFile = SettingGet("Check BB Marker In DataFile", 1, 0, 0xFFFFFFFFu) != 0;

    // Bit errors a page may have.
    {
        bool present = false;
        uint32_t v = SettingGet("Error bits allowed in one page", 0, 0, 0xFFFFFFFFu, &present);
        if (present) {
            // Without a driver the id is 0, which falls under the stricter limit of 14.
            const uint16_t id = m_nand_api_p != nullptr ? m_nand_api_p->FPGAIdGet() : 0;
            const bool recordRam = id == 0xF116 || id == 0xF117;
            // The limit depends on the FPGA id. With an id other than these two, 15 or more is
            // reported and becomes 0. With one of the two, values up to 254 pass; 255 and above
            // are kept if the driver has the error-bit RAM and otherwise reported and set to 0.
            if (v > 14 && !recordRam) {
                Report(ERR_ALG_RUNTIME, __LINE__, "Error bits allowed per page exceeds maximum of 14");
                v = 0;
            } else if (v > 254) {
                if (m_nand_api_p != nullptr && m_nand_api_p->HasErrBitRam()) {
                    EvtLog("We don't check SF <Error bits allowed in one page>\n");
                } else {
                    Report(ERR_ALG_RUNTIME, __LINE__, "Error bits allowed per page exceeds maximum of 254");
                    v = 0;
                }
            }
            EvtLogF("Error bits allowed in one page=#%d\n", static_cast<int>(v));
        }
        m_PageErrorBitsAllowed = v;
        m_PageErrorBitsAllowedCfg = v;
    }

    {
        bool present = false;
        const uint32_t v = SettingGet("Error bits allowed per chip", 0, 0, kChipErrorBitsUnset, &present);
        // Zero can't be used to demand an error-free chip: it is turned into the unset value, just
        // like a missing setting.
        m_ChipErrorBitsAllowed = v != 0 ? v : kChipErrorBitsUnset;
        if (present && v != 0) EvtLogF("Error bits allowed per chip=#%d\n", static_cast<int>(v));
    }

    m_bForceOTPBlankCheck = SettingGet("Force OTP Blank Check", 0, 0, 1) != 0;
    if (m_bForceOTPBlankCheck) zt_printf("Force OTP Blank Check Enabled \n");

    m_BBHandlingType = SettingGet("Bad block handling type", 1, 0, 0xFFFFFFFFu);
    if (m_BBHandlingType == 0)
        zt_printf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    m_bFill00InitialBB = false;
    if (SettingGet("Fill00 to Initial BB", 0, 0, 0xFFFFFFFFu) != 0) {
        // Zeros go only into a program job's devices.
        if (host->JobTypeGet() != 1) {
            Report(ERR_ALG_RUNTIME, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
        } else {
            m_bFill00InitialBB = true;
            zt_printf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
        }
    }

    {
        bool present = false;
        const uint32_t v = SettingGet("Verify After Programming", 0, 0, 1, &present);
        if (present) EvtLogF("%s=%d\n", "Verify After Programming", static_cast<int>(v));
        m_bVerifyAfterProgram = v != 0;
    }

    {
        bool present = false;
        const uint32_t v = SettingGet("Verify Level", 100, 0, 0xFFFFFFFFu, &present);
        if (present) {
            EvtLogF("%s=%d\n", "Verify Level", static_cast<int>(v));
            // The stored value is 100 divided by the setting: 10 gives 10, 25 gives 4, 50 gives 2,
            // 100 gives 1. The range passed to SettingGet is wide open, so other values are caught
            // here, reported and treated as 100.
            switch (v) {
            case 10: m_VerifyLevel = 10; break;
            case 25: m_VerifyLevel = 4; break;
            case 50: m_VerifyLevel = 2; break;
            case 100: m_VerifyLevel = 1; break;
            default:
                ReportF(ERR_ALG_RUNTIME, __LINE__, "Unexpected setting for %s", "Verify Level");
                m_VerifyLevel = 1;
                break;
            }
        } else {
            m_VerifyLevel = 1;
        }
    }

    m_bSkipFreePages = SettingGet("Skip Free Pages", 0, 0, 1) != 0;
    if (m_bSkipFreePages)
        zt_printf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    m_bSkipLastFreeSpace = SettingGet("Skip Last Free Space", 0, 0, 1) != 0;
    if (m_bSkipLastFreeSpace)
        zt_printf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                  "programming\n");
    // Either setting brings in both buffers, since the two share this set-up.
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        const uint32_t pages = m_ImgBlocks * m_PagesPerBlock;
        // One bit per image page, rounded up to whole bytes: 10 pages need (10 + 7) / 8 = 2 bytes.
        const uint32_t statusBytes = (pages + 7u) / 8u;
        if (m_pPageFreeStatus == nullptr) {
            m_pPageFreeStatus = HostAlloc(statusBytes);
            if (m_pPageFreeStatus == nullptr)
                Report(ERR_ALG_RUNTIME, __LINE__, "No enough space for m_pPageFreeStatus");
        }
        if (m_pPageFreeStatus != nullptr) std::memset(m_pPageFreeStatus, 0, statusBytes);
        if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
            // One 16-bit entry per image block, hence twice m_ImgBlocks bytes.
            m_pBlockLastFreeSpaceBgnPage = static_cast<uint16_t*>(host->BufferAlloc(2u * m_ImgBlocks));
            if (m_pBlockLastFreeSpaceBgnPage == nullptr)
                Report(ERR_ALG_RUNTIME, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
        }
        if (m_pBlockLastFreeSpaceBgnPage != nullptr)
            for (uint32_t b = 0; b < m_ImgBlocks; ++b) m_pBlockLastFreeSpaceBgnPage[b] = 0xFFFF;
    }

    m_BBDetection = SettingGet("bad block detection", 0, 0, 0xFFFFFFFFu);
    m_BBQueryStyle = 0;
    if (m_BBDetection != 0) {
        // The scheme is asked just when detection is switched on, so this has to run after
        // ConstructScheme. With detection off, or without a scheme, the style is 0, the default
        // one.
        m_BBQueryStyle = m_bb_mgr_p != nullptr ? static_cast<uint32_t>(m_bb_mgr_p->BB_QueryStyle()) : 0;
        EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
        EvtLog("Please NOT insert programmed chips and blank chips together!\n");
        switch (m_BBQueryStyle) {
        case 2: EvtLog("BBM Use BBMARK_TABLE BB mark style\n"); break;
        case 1: EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
        case 0:
            EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n");
            if (AlgFlag(7)) EvtLog("value 0x00 of BB mark means bad block, otherwise good block\n");
            break;
        default: Report(ERR_ALG_RUNTIME, __LINE__, "Error: Unknown BB MARK STYLE"); break;
        }
    }

    m_bNoSafetyIDCheck = SettingGet("forcely close safety ID check", 0, 0, 0xFFFFFFFFu) != 0;
    if (m_bNoSafetyIDCheck)
        EvtLog("safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
               "been forcely closed, NOT recommend!\n");

    // QueryExpOnChipECCState merges this into its answer, and through it OnChipECCInUse can switch
    // streaming off.
    m_bHardwareECC = SettingGet("Hardware ECC", 0, 0, 1) == 1;
    m_bDisableZWSetting = SettingGet("Disable Zoomwell", 0, 0, 0xFFFFFFFFu) != 0;
}

void StdNand::DieTableEnsure() {
    // The 4-bit field holds the die count less one, so 0 means 1 die, 3 means 4, and 15 means 16.
    const uint32_t diesFromFlags = m_devParms_p != nullptr ? ((m_devParms_p->alg_flags >> 8) & 0xFu) + 1u : 1u;
    // The second test tells a table supplied by the caller from the one made here by an earlier
    // Initialize. A supplied table is used unchanged; the engine's own is filled in again from the
    // current pins and block count.
    if (m_pDieInfo != nullptr && m_pDieInfo != &m_OwnDie) {
        m_NumDies = diesFromFlags;
        return;
    }
    if (diesFromFlags > 1) Report(ERR_ALG_RUNTIME, __LINE__, "Error: No die info while die numbers > 1");
    m_OwnDie.id_word = m_devParms_p != nullptr ? m_devParms_p->id_word2 : 0;
    m_OwnDie.pin_ce = m_pinCE;
    m_OwnDie.first_block = 0;
    // The range includes its last block: 1024 blocks give 0 .. 1023. The guard keeps a zero count
    // from wrapping.
    m_OwnDie.last_block = m_NumBlocks > 0 ? m_NumBlocks - 1 : 0;
    m_pDieInfo = &m_OwnDie;
    // The table the engine made has one die, whatever the record says.
    m_NumDies = 1;
}

uint32_t StdNand::DieCount() const { return m_NumDies; }

void StdNand::StreamingSetUp() {
    // The first reason that holds is logged and the remaining ones are not examined, which also
    // spares the block scan of OnChipECCInUse when page skipping is on. Nothing here clears the
    // flag again; that happens in CtorInit, so it stays set through a repeated Initialize.
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_ZW = 1;
        EvtLog("Disable ZW as Skip Free Pages enabled.\n");
    } else if (OnChipECCInUse()) {
        bDisable_ZW = 1;
        EvtLog("Disable ZW as On-Chip ECC enabled.\n");
    } else if (DieCount() > 1) {
        bDisable_ZW = 1;
        EvtLog("Disable ZW as Multi-Dies not supported yet\n");
    } else if (m_bDisableZWSetting) {
        bDisable_ZW = 1;
        EvtLog("Disable ZW as special feature disabled it\n");
    }
    // The null test comes first because IsSupported reports a setup error when this query finds no
    // driver.
    if (m_nand_api_p != nullptr && IsSupported(ALG_SUPPORT_ZW_STREAM, nullptr)) {
        EvtLog("WARNNING: Zoomwell can't fully support checking BB mark within data file\n");
        EvtLog("Zoomwell can be disabled via speical feature [Disable Zoomwell]\n");
    }
}

// Stops at the first selected block whose expected state is nonzero; no selected block, or a
// missing scheme or host, means false.
bool StdNand::OnChipECCInUse() {
    if (m_bb_mgr_p == nullptr || m_flashApi_p == nullptr) return false;
    const uint32_t end = static_cast<uint32_t>(m_bb_mgr_p->NumBlocksProgGet());
    for (uint32_t b = 0; b < end; ++b) {
        // The host numbers sectors from m_SectorOffset while the scheme counts from 0: with an
        // offset of 8, block 0 is looked up as sector 8 but queried as block 0.
        if (m_flashApi_p->SectorSelectedGet(1, static_cast<uint32_t>(b + m_SectorOffset)) == 0) continue;
        if (QueryExpOnChipECCState(b) != 0) return true;
    }
    return false;
}

void StdNand::ExtraIDsRead() {
    // The upper limit bounds the index into m_ExtraID below. A larger count is reported by
    // SettingGet and comes back as 0, so no extra ID is read.
    m_ExtraIDCount = SettingGet("extra ID: check extra IDs", 0, 0, kMaxExtraIDs);
    if (m_ExtraIDCount == 0) return;
    char line[200];
    int len = std::snprintf(line, sizeof line, "check #%d extra IDs: ", static_cast<int>(m_ExtraIDCount));
    for (uint32_t i = 1; i <= m_ExtraIDCount; ++i) {
        char name[48];
        // This text is the key the setting is looked up by, so the odd ordinals such as "2th" are
        // part of it. Names count from 1 while the array counts from 0.
        std::snprintf(name, sizeof name, "extra ID: %dth ID value", static_cast<int>(i));
        m_ExtraID[i - 1] = static_cast<uint16_t>(SettingGet(name, 0xFFFF, 0, 0xFFFF));
        // snprintf returns the length it would have needed, so len can go past the buffer after a
        // cut. This test then stops the appending and keeps the size subtraction from wrapping.
        if (len >= 0 && static_cast<size_t>(len) < sizeof line)
            len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "_0x%X",
                                 static_cast<unsigned>(m_ExtraID[i - 1]));
    }
    EvtLog(line);
}

// ---------------------------------------------------------------------------------------
// Driver parameters and support queries

// The state-machine parameters (batch builds) and the control pins, into the driver.
void StdNand::DriverSetUp() {
    if (m_nand_api_p == nullptr) return;
    // Just builds with the batch state machine get these parameters. The FPGA defaults are written
    // first so that the values for this device are the last ones set.
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS p{};
        InitAPIParams(&p);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&p);
        // Reported in the trace only; set-up continues, and the pins are assigned in either case.
        if (!BatchPageFits())
            zt_printf("Page of %d bytes exceeds the FPGA page buffer: pages go word by word\n",
                      static_cast<int>(m_PageBytes));
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
    if (p == nullptr) return;
    *p = NAND_API_PARMS{};
    // The driver's page size includes the spare and is in words, unlike m_PageSize: 2048 + 64
    // gives 2112.
    p->PageSize = m_PageSize + m_SpareSize;
    // Groups the address styles by how many address bytes they send: 3, 4 or 5. An unknown style
    // is reported and leaves 0, while the remaining fields are still filled in.
    switch (m_AleStyle) {
    case 0: p->NumAddrBytes = 3; break;
    case 1:
    case 2:
    case 4: p->NumAddrBytes = 4; break;
    case 3:
    case 5:
    case 6:
    case 7: p->NumAddrBytes = 5; break;
    default:
        Report(ERR_ALG_SETUP, __LINE__, "m_AleStyle invalid");
        p->NumAddrBytes = 0;
        break;
    }
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_WaitStates;
    // The mask 0x11 covers flag bits 0 and 4; either one alone is enough.
    p->TwoByteReadCmd = (m_devParms_p != nullptr && (m_devParms_p->dev_flags & 0x11u) != 0) ? 1 : 0;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    // The output is cleared before the query is looked at, and no query here puts an object into
    // it, so callers get null whatever the answer.
    if (out != nullptr) *out = nullptr;
    switch (query) {
    case ALG_SUPPORT_IMAGE_PAGING: return true;
    case ALG_SUPPORT_ZW_STREAM:
        if (m_nand_api_p == nullptr) {
            Report(ERR_ALG_SETUP, __LINE__, nullptr);
            return false;
        }
        // Both the engine's switch and the driver must agree. Before StreamingSetUp has run, the
        // switch is still as CtorInit left it and the answer rests on the driver.
        return bDisable_ZW == 0 && m_nand_api_p->IsZWSupported();
    default: return false;
    }
}

int StdNand::QueryExpOnChipECCState(uint32_t block) {
    int state = m_bb_mgr_p != nullptr ? m_bb_mgr_p->QueryExpOnChipECCState(block) : 0;
    // The low four bits are added to the scheme's answer and do not replace it: 0x10 becomes 0x1F,
    // and a block with state 0 becomes 0x0F.
    if (m_bHardwareECC) state |= 0x0F;
    return state;
}
