/*
 * Supplies the fallback for each flash operation: report ERR_NOT_PROVIDED to the host, then answer
 * a fixed value, so that a derived class overrides what its device can do. ProgApiPtrSet comes
 * first in use, because it sets the m_flashApi_p pointer through which the reports go.
 */
#include "include/FlashAlg.h"

#include "frame/DeviceRecords.h"
#include "phapi/LM_Phapi.h"

using namespace FlashAlgDefault;

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlg(parms, pins, sectors, AlgorithmTypes::ALGO_TYPE_FLASH) {}

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type)
    : KLAlgorithm(parms, pins, type, PROG_API_FLASH), m_devSectors_p(sectors) {}

// The base class stores the pointer and registers it with LM_Phapi. The cast gives null for a host
// that is no FlashProgAPI, and that null replaces an earlier pointer.
void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    KLAlgorithm::ProgApiPtrSet(api);
    m_flashApi_p = dynamic_cast<FlashProgAPI*>(api);
}

// Callers here pass named constants instead of __LINE__, so moving code in this file does not
// change a report.
void FlashAlg::NotProvided(uint16_t line, const char* header) const {
    ExcErrorMsgVia(m_flashApi_p, ERR_NOT_PROVIDED, line, header, nullptr);
}

int FlashAlg::NotProvided(uint16_t line, const char* header, int answer) const {
    NotProvided(line, header);
    return answer;
}

void FlashAlg::PowerUp() { NotProvided(kPowerUp, kHeader); }
void FlashAlg::PowerDown() { NotProvided(kPowerDown, kHeader); }

int FlashAlg::IDCheck() { return NotProvided(kIDCheck, kHeader, 0); }
int FlashAlg::BlankCheck() { return NotProvided(kBlankCheck, kHeader, 2); }
int FlashAlg::Erase() { return NotProvided(kErase, kHeader, 2); }
int FlashAlg::Program() { return NotProvided(kProgram, kHeader, 2); }
int FlashAlg::Protect() { return NotProvided(kProtect, kHeader, 2); }
int FlashAlg::Verify() { return NotProvided(kVerify, kHeader, 2); }

DEVSECTORS* FlashAlg::GetDevSectors() { return m_devSectors_p; }
// The count comes from the device record, not from the array GetDevSectors answers. The device
// file gives 1024 sectors but only 2 ranges, so the count is no bound for indexing that array.
uint32_t FlashAlg::GetNumSectors() { return m_devParms_p != nullptr ? m_devParms_p->sector_count : 0; }

int FlashAlg::Read() { return NotProvided(kRead, kHeader, 2); }
int FlashAlg::Function1(void*, int) { return NotProvided(kFunction1, kHeader, 0); }
int FlashAlg::Function2(void*, int) { return NotProvided(kFunction2, kHeader, 0); }
int FlashAlg::Function3(void*, int) { return NotProvided(kFunction3, kHeader, 0); }
int FlashAlg::Op1(void*, int) { return NotProvided(kOp1, kHeader, 0); }
int FlashAlg::Op2(void*, int) { return NotProvided(kOp2, kHeader, 0); }
int FlashAlg::Op3(void*, int) { return NotProvided(kOp3, kHeader, 0); }
int FlashAlg::EraseBlock(int) { return NotProvided(kEraseBlock, kHeader, 0); }
int FlashAlg::ProgramBlock(int) { return NotProvided(kProgramBlock, kHeader, 0); }
int FlashAlg::ProtectBlock(int) { return NotProvided(kProtectBlock, kHeader, 0); }
