// Power-up (pins, supplies, resets, the safety identity check, the bad-block scan and
// the scheme's maps), power-down (statistics, the rescan and its consistency check)
// and the identity check.
#include <cstdio>
#include <cstring>

#include "engine/StdNand.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "platform/Signals.h"

namespace {


constexpr PIN_NAME_E kPinA19 = PIN_A19;
constexpr uint32_t kSafetyIDChecks = 256;

// Adapters on which A19 is not driven at power-up.
constexpr uint32_t kNoA19Adapters[2] = {0x0A10, 0x0A11};

}  // namespace

// ---------------------------------------------------------------------------------------
// Power-up

void StdNand::PowerUp() {
    zt_printf("StdNand::PowerUp()\n");
    if (!DeviceOpReady()) return;
    SetUpPrePowerUp();
    FlashProgAPI* host = m_flashApi_p;
    const DEVPARMS* dp = m_devParms_p;
    if (AlgFlag(31)) {
        host->Supply3Set(dp->supply3, 0);
        host->Supply1Set(dp->supply1, 0);
    } else {
        host->Supply1Set(dp->supply1, 0);
        host->Supply3Set(dp->supply3, 0);
    }
    host->Supply2Set(dp->supply2, 1);
    SetUpPostPowerUp();
    m_ZWStreamPos = ~uint64_t{0};
}

void StdNand::SetUpPrePowerUp() {
    zt_printf("StdNand::SetUpPrePowerUp\n");
    m_first_op_flags = 0xFF;
    m_DisabledDuts = 0;
    m_NoBlockDuts = 0;
    m_OnChipECCState = kOnChipECCUnset;
    m_bNewBadBlocksWritten = false;
    for (uint32_t i = 0; i < kSockets; ++i) {
        m_pdwErrorBitsAllowLeftInBlock[i] = 0xFFFFFFFFu;
        m_pErrorBitsAllowLeftPerChip[i] = m_ChipErrorBitsAllowed;
        for (auto& row : m_BitErrHistogram) row[i] = 0;
    }
    if (m_PrimaryBadBlockInfo_p != nullptr) std::memset(m_PrimaryBadBlockInfo_p, 0, m_NumBlocks);
    if (m_SecondaryBadBlockInfo_p != nullptr) std::memset(m_SecondaryBadBlockInfo_p, 0, m_NumBlocks);
    if (m_pProgrammedMarks != nullptr) std::memset(m_pProgrammedMarks, 0, m_NumBlocks);

    DriverSetUp();

    FlashProgAPI* host = m_flashApi_p;
    if (host == nullptr) return;
    if (host->PinAvailableGet(m_pinSE) != 0) host->PinLevelSet(m_pinSE, PIN_LEVEL_LOW, 0, 0);
    host->PinLevelSet(PIN_WP, PIN_LEVEL_LOW, 0, 0);
    if (!A19Excepted()) host->PinLevelSet(kPinA19, PIN_LEVEL_LOW, 0, 0);
    CEHigh();
}

bool StdNand::A19Excepted() const {
    if (m_devParms_p == nullptr) return false;
    for (uint32_t a : kNoA19Adapters)
        if (a == m_devParms_p->adapter_id) return true;
    return false;
}

int StdNand::SetUpPostPowerUp() {
    zt_printf("StdNand::SetUpPostPowerUp\n");
    FlashProgAPI* host = m_flashApi_p;
    Spin(10000);
    SwitchToDie(0, nullptr);
    host->PinLevelSet(PIN_WP, PIN_LEVEL_HIGH, 0, 0);
    if (!A19Excepted()) host->PinLevelSet(kPinA19, PIN_LEVEL_LOW, 0, 0);
    CEHigh();
    host->PowerStateNotify(1);
    delay(10);

    if (ResetDevice() != 0) Report(ERR_ALG_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    // Sockets that fail the loop were reported through MisCompare already.
    if (!m_bNoSafetyIDCheck) IDCheckLoop(kSafetyIDChecks);

    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        Report(ERR_ALG_RUNTIME, __LINE__, "Unknown error calling BadBlockMemUpdate");

    // Blocks the scheme wants marked bad join the table; the table as found is kept.
    BadBlockMgr* bbm = m_bb_mgr_p;
    std::memset(m_pMarkPageBuf, 0xFF, m_PageBytes);
    m_MarkPageCount = 0;
    m_MarkBadResult = static_cast<uint32_t>(
        bbm->GetBlocksToMarkBad(m_pNewBadCounts, m_pNewBadBlocks, m_pMarkPageBuf, &m_MarkPageCount));
    if (m_MarkBadResult != 2) {
        // A copy left from an earlier power-up describes other devices: it is replaced.
        if (m_pPrimaryCopy == nullptr) m_pPrimaryCopy = HostAlloc(m_NumBlocks);
        if (m_pPrimaryCopy == nullptr)
            Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory m_pPrimaryCopy");
        else
            std::memcpy(m_pPrimaryCopy, m_PrimaryBadBlockInfo_p, m_NumBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    bbm->NewDevicesNotify();
    for (uint32_t b = 0; b < m_NumBlocks; ++b) {
        if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
        if (bbm->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Unknown error calling ReportBadBlock");
            break;
        }
    }
    bbm->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    bbm->PostBadBlockInfo();
    if (bbm->BadBlocksReadNotify())
        Report(ERR_ALG_RUNTIME, __LINE__, "unexpected number or position of bad blocks see eventlog");

    if (ResetDevice() != 0) Report(ERR_ALG_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    return PreProgVeriBlocksFlagRestore();
}

// ---------------------------------------------------------------------------------------
// Power-down

void StdNand::PowerDown() {
    zt_printf("StdNand::PowerDown()\n");
    FlashProgAPI* host = m_flashApi_p;
    if (!DeviceOpReady()) {
        // Whatever failed before, the supplies go off.
        if (host != nullptr) {
            host->Supply1Set(0, 0);
            host->Supply2Set(0, 0);
            host->Supply3Set(0, 1);
        }
        return;
    }
    uint32_t debug = 0;
    if (host->SFValueGet("Debug Messages in Eventlog", &debug) != 0 && debug != 0) {
        for (uint32_t i = 0; i < kSockets; ++i)
            EvtLogF("BitErrors Skt%d-> 1:%03d 2:%03d 3:%03d 4:%03d\n", static_cast<int>(kSockets - i),
                    static_cast<int>(m_BitErrHistogram[0][i]), static_cast<int>(m_BitErrHistogram[1][i]),
                    static_cast<int>(m_BitErrHistogram[2][i]), static_cast<int>(m_BitErrHistogram[3][i]));
    }
    SwitchToDie(0, nullptr);
    ResetDevice();

    if (m_bCheckBBMarkInDataFile && host->SysEvtChk() == 0 && BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0)
        PowerDownConsistencyCheck();

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_NumBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_NumBlocks);
    if (m_pProgrammedMarks != nullptr) std::memset(m_pProgrammedMarks, 0, m_NumBlocks);
    FreeHostBuffer(m_pPrimaryCopy);
    std::memset(m_pMarkPageBuf, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_pNewBadCounts, m_pNewBadBlocks);
    for (uint32_t i = 0; i < kSockets; ++i) {
        m_NewBadCounts[i] = 0;
        m_NewBadBlocks[i] = nullptr;
    }
    m_MarkBadResult = 2;
    m_bNewBadBlocksWritten = false;

    CEHigh();
    host->PinLevelSet(PIN_WP, PIN_LEVEL_LOW, 0, 0);
    Spin(1000);
    host->PowerStateNotify(0);
    host->Supply1Set(0, 0);
    host->Supply2Set(0, 0);
    host->Supply3Set(0, 1);
    if (m_nand_api_p->SpeedUpInstalled()) m_nand_api_p->ZW_Reset();
}

void StdNand::PowerDownConsistencyCheck() {
    // A mark byte this power cycle programmed is data of the image or the scheme.
    ProgrammedMarksForget(m_SecondaryBadBlockInfo_p);
    // The scheme's blocks are expected bad unless the marks were written in this power
    // cycle (then the rescan must find them).
    if (m_MarkBadResult != 2) {
        const bool written = m_MarkBadResult == 0 && m_bNewBadBlocksWritten;
        if (m_MarkBadResult == 1 || m_bReadDone || !written) AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    }
    m_bReadDone = false;

    const uint32_t active = ::ActiveDUTMaskGet() & 0x0Fu;
    uint32_t differ = 0;
    for (uint32_t b = 0; b < m_NumBlocks; ++b) {
        const uint32_t d = (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active;
        if (d == 0) continue;
        differ |= d;
        EvtLogF("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", static_cast<int>(b),
                static_cast<unsigned>(m_PrimaryBadBlockInfo_p[b]), static_cast<unsigned>(m_SecondaryBadBlockInfo_p[b]));
    }
    if (differ != 0) MisCompare(DEV_OP_READ, static_cast<uint8_t>(differ), 0, 0);
}

// ---------------------------------------------------------------------------------------
// Identity check

int StdNand::IDCheck() {
    zt_printf("StdNand::IDCheck()\n");
    if (!DeviceOpReady()) return 0;
    SwitchToDie(0, nullptr);
    for (uint32_t d = 0; d < m_NumDies; ++d) {
        SwitchToDie(d, nullptr);
        if (IDCheckNoDieSwitch(nullptr) == 0) return 0;
    }
    return ResetDevice() == 0 ? 1 : 0;
}

int StdNand::IDCheckLoop(uint32_t repetitions) {
    SwitchToDie(0, nullptr);
    CompareMaskSet(m_DefBBMarkMask);
    bool passed = true;
    for (uint32_t d = 0; d < m_NumDies && passed; ++d) {
        SwitchToDie(d, nullptr);
        for (uint32_t n = 0; n < repetitions && passed; ++n) {
            passed = IDCheckNoDieSwitch("StdNand::IDCheckLoop(): failed on socket(s): ") != 0;
            if (passed && ResetFlag(1)) passed = ResetDie() == 0;
            CEHigh();
        }
    }
    CEHigh();
    if (ResetDevice() != 0) passed = false;
    return passed ? 1 : 0;
}

int StdNand::IDCheckNoDieSwitch(const char* failText) {
    CELow();
    const DEVPARMS* dp = m_devParms_p;
    const uint16_t id1 = dp != nullptr ? dp->id_word1 : 0;

    if (AlgFlag(1)) {
        CmdSend(CMD_READ_ID);
        m_nand_api_p->AddrWriteSet(0, 0, 0, 0);
        CompareValueSet(id1);
    }

    CmdSend(CMD_READ_ID);
    m_nand_api_p->AddrWriteSet(0, 0, 0, 0);
    CompareValueSet(id1);
    const bool lowByteOnly = DevFlag(24);
    CompareMaskSet(lowByteOnly ? 0xFF00 : m_DefBBMarkMask);

    uint32_t mismatched = 0;
    // The next ID word against the value set: sockets that differ are reported under
    // address; true when the report ends the check.
    auto wordFails = [&](uint32_t address) {
        const uint16_t bits = GangRead() & 0x0F;
        if (bits == 0) return false;
        mismatched |= bits;
        const uint16_t seen = CompareReadBack();
        return MisCompare(DEV_OP_IDCHECK, static_cast<uint8_t>(bits), address, seen) == 0;
    };
    bool failed = wordFails(0);
    if (!failed) {
        CompareValueSet(m_CurIdWord2);
        failed = wordFails(1);
    }
    if (failText == nullptr) {
        for (uint32_t i = 0; i < m_ExtraIDCount && !failed; ++i) {
            CompareValueSet(m_ExtraID[i]);
            failed = wordFails(0xED00u + i);
        }
    } else if (mismatched != 0) {
        char line[256];
        std::snprintf(line, sizeof line, "%s%s%s%s%s\n", failText, (mismatched & 8u) != 0 ? "1, " : "",
                      (mismatched & 4u) != 0 ? "2, " : "", (mismatched & 2u) != 0 ? "3, " : "",
                      (mismatched & 1u) != 0 ? "4, " : "");
        EvtLog(line);
    }
    if (lowByteOnly) CompareMaskSet(m_DefBBMarkMask);
    return failed ? 0 : 1;
}

uint16_t StdNand::CompareReadBack() { return m_GangCompAddr != 0 ? TheBus().Rd16(m_GangCompAddr) : 0; }
