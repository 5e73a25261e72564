/*
 * Joins FlashAlg with the 64-bit device records of Alg64 and gives the paged operations their
 * fallbacks. An object is described either by a plain sector list or by sector groups with a
 * 64-bit record, depending on the constructor, and the getters of the other description answer
 * null. The fallbacks report through the NotProvided of FlashAlg, so they too need ProgApiPtrSet
 * to have run.
 */
#include "include/FlashAlg64.h"

#include "frame/DeviceRecords.h"

using namespace FlashAlg64Default;

// The answer is the return value alone; out is optional and is cleared for supported and
// unsupported queries alike.
bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out != nullptr) *out = nullptr;
    return query == ALG_SUPPORT_IMAGE_PAGING;
}

DEVSECTORGROUPS* Alg64::GetDevSectorGroups() { return m_devSectorGroups_p; }
DEVPARMS_64* Alg64::GetDevParms64() { return m_devParms64_p; }

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type)
    : FlashAlg(parms, pins, sectors, type), Alg64(nullptr, nullptr) {}

// With no sector list GetDevSectors answers null, while GetNumSectors still answers the count in
// parms, so a caller must test the pointer and not the count.
FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64,
                       AlgorithmTypes::ALGO_TYPE_E type)
    : FlashAlg(parms, pins, nullptr, type), Alg64(groups, parms64) {}

void FlashAlg64::PowerUp() { NotProvided(kPowerUp, kHeader); }
void FlashAlg64::PowerDown() { NotProvided(kPowerDown, kHeader); }

int FlashAlg64::IDCheck() { return NotProvided(kIDCheck, kHeader, 0); }
int FlashAlg64::BlankCheck() { return NotProvided(kBlankCheck, kHeader, 2); }
int FlashAlg64::Erase() { return NotProvided(kErase, kHeader, 2); }
int FlashAlg64::Protect() { return NotProvided(kProtect, kHeader, 2); }
int FlashAlg64::Function1(void*, int) { return NotProvided(kFunction1, kHeader, 0); }
int FlashAlg64::Function2(void*, int) { return NotProvided(kFunction2, kHeader, 0); }
int FlashAlg64::Function3(void*, int) { return NotProvided(kFunction3, kHeader, 0); }
int FlashAlg64::Op1(void*, int) { return NotProvided(kOp1, kHeader, 0); }
int FlashAlg64::Op2(void*, int) { return NotProvided(kOp2, kHeader, 0); }
int FlashAlg64::Op3(void*, int) { return NotProvided(kOp3, kHeader, 0); }
int FlashAlg64::EraseBlock(int) { return NotProvided(kEraseBlock, kHeader, 0); }
int FlashAlg64::ProgramBlock(int) { return NotProvided(kProgramBlock, kHeader, 0); }
int FlashAlg64::ProtectBlock(int) { return NotProvided(kProtectBlock, kHeader, 0); }

// The window is left as it came: no image byte is read or written, and the caller learns of it
// from the report and the answer 2.
int FlashAlg64::Program(ImagePageInfo&) { return NotProvided(kProgram, kHeader, 2); }
int FlashAlg64::Verify(ImagePageInfo&) { return NotProvided(kVerify, kHeader, 2); }
int FlashAlg64::VerifySecProt() { return NotProvided(kVerifySecProt, kHeader, 2); }
int FlashAlg64::Read(ImagePageInfo&) { return NotProvided(kRead, kHeader, 2); }
int FlashAlg64::ReadSecProt() { return NotProvided(kReadSecProt, kHeader, 2); }

// The cast is checked at run time, so an algorithm without the paging view, or a null alg, gives
// null.
AlgImagePaging* ImagePagingView(KLAlgorithm* alg) { return dynamic_cast<AlgImagePaging*>(alg); }
