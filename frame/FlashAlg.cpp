#include "include/FlashAlg.h"

#include "frame/DeviceRecords.h"
#include "phapi/LM_Phapi.h"

using namespace FlashAlgDefault;

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlg(parms, pins, sectors, AlgorithmTypes::ALGO_TYPE_FLASH) {}

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type)
    : KLAlgorithm(parms, pins, type, PROG_API_FLASH), m_devSectors_p(sectors) {}

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    KLAlgorithm::ProgApiPtrSet(api);
    m_flashApi_p = dynamic_cast<FlashProgAPI*>(api);
}

void FlashAlg::NotProvided(uint16_t line, const char* header) const {
    if (m_flashApi_p != nullptr)
        m_flashApi_p->ErrorReport(ERR_NOT_PROVIDED, line, header, nullptr);
    else
        ExcErrorMsg(ERR_NOT_PROVIDED, line, header, nullptr);
}

void FlashAlg::PowerUp() { NotProvided(kPowerUp, kHeader); }
void FlashAlg::PowerDown() { NotProvided(kPowerDown, kHeader); }

int FlashAlg::IDCheck() {
    NotProvided(kIDCheck, kHeader);
    return 0;
}
int FlashAlg::BlankCheck() {
    NotProvided(kBlankCheck, kHeader);
    return 2;
}
int FlashAlg::Erase() {
    NotProvided(kErase, kHeader);
    return 2;
}
int FlashAlg::Program() {
    NotProvided(kProgram, kHeader);
    return 2;
}
int FlashAlg::Protect() {
    NotProvided(kProtect, kHeader);
    return 2;
}
int FlashAlg::Verify() {
    NotProvided(kVerify, kHeader);
    return 2;
}

DEVSECTORS* FlashAlg::GetDevSectors() { return m_devSectors_p; }
uint32_t FlashAlg::GetNumSectors() { return m_devParms_p != nullptr ? m_devParms_p->sector_count : 0; }

int FlashAlg::Read() {
    NotProvided(kRead, kHeader);
    return 2;
}
int FlashAlg::Function1(void*, int) {
    NotProvided(kFunction1, kHeader);
    return 0;
}
int FlashAlg::Function2(void*, int) {
    NotProvided(kFunction2, kHeader);
    return 0;
}
int FlashAlg::Function3(void*, int) {
    NotProvided(kFunction3, kHeader);
    return 0;
}
int FlashAlg::Op1(void*, int) {
    NotProvided(kOp1, kHeader);
    return 0;
}
int FlashAlg::Op2(void*, int) {
    NotProvided(kOp2, kHeader);
    return 0;
}
int FlashAlg::Op3(void*, int) {
    NotProvided(kOp3, kHeader);
    return 0;
}
int FlashAlg::EraseBlock(int) {
    NotProvided(kEraseBlock, kHeader);
    return 0;
}
int FlashAlg::ProgramBlock(int) {
    NotProvided(kProgramBlock, kHeader);
    return 0;
}
int FlashAlg::ProtectBlock(int) {
    NotProvided(kProtectBlock, kHeader);
    return 0;
}
