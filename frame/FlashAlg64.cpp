#include "include/FlashAlg64.h"

#include "frame/DeviceRecords.h"

using namespace FlashAlg64Default;

bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out != nullptr) *out = nullptr;
    return query == ALG_SUPPORT_IMAGE_PAGING;
}

DEVSECTORGROUPS* Alg64::GetDevSectorGroups() { return m_devSectorGroups_p; }
DEVPARMS_64* Alg64::GetDevParms64() { return m_devParms64_p; }

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type)
    : FlashAlg(parms, pins, sectors, type), Alg64(nullptr, nullptr) {}

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64,
                       AlgorithmTypes::ALGO_TYPE_E type)
    : FlashAlg(parms, pins, nullptr, type), Alg64(groups, parms64) {}

void FlashAlg64::PowerUp() { NotProvided(kPowerUp, kHeader); }
void FlashAlg64::PowerDown() { NotProvided(kPowerDown, kHeader); }

int FlashAlg64::IDCheck() {
    NotProvided(kIDCheck, kHeader);
    return 0;
}
int FlashAlg64::BlankCheck() {
    NotProvided(kBlankCheck, kHeader);
    return 2;
}
int FlashAlg64::Erase() {
    NotProvided(kErase, kHeader);
    return 2;
}
int FlashAlg64::Protect() {
    NotProvided(kProtect, kHeader);
    return 2;
}
int FlashAlg64::Function1(void*, int) {
    NotProvided(kFunction1, kHeader);
    return 0;
}
int FlashAlg64::Function2(void*, int) {
    NotProvided(kFunction2, kHeader);
    return 0;
}
int FlashAlg64::Function3(void*, int) {
    NotProvided(kFunction3, kHeader);
    return 0;
}
int FlashAlg64::Op1(void*, int) {
    NotProvided(kOp1, kHeader);
    return 0;
}
int FlashAlg64::Op2(void*, int) {
    NotProvided(kOp2, kHeader);
    return 0;
}
int FlashAlg64::Op3(void*, int) {
    NotProvided(kOp3, kHeader);
    return 0;
}
int FlashAlg64::EraseBlock(int) {
    NotProvided(kEraseBlock, kHeader);
    return 0;
}
int FlashAlg64::ProgramBlock(int) {
    NotProvided(kProgramBlock, kHeader);
    return 0;
}
int FlashAlg64::ProtectBlock(int) {
    NotProvided(kProtectBlock, kHeader);
    return 0;
}

int FlashAlg64::Program(ImagePageInfo&) {
    NotProvided(kProgram, kHeader);
    return 2;
}
int FlashAlg64::Verify(ImagePageInfo&) {
    NotProvided(kVerify, kHeader);
    return 2;
}
int FlashAlg64::VerifySecProt() {
    NotProvided(kVerifySecProt, kHeader);
    return 2;
}
int FlashAlg64::Read(ImagePageInfo&) {
    NotProvided(kRead, kHeader);
    return 2;
}
int FlashAlg64::ReadSecProt() {
    NotProvided(kReadSecProt, kHeader);
    return 2;
}

AlgImagePaging* ImagePagingView(KLAlgorithm* alg) { return dynamic_cast<AlgImagePaging*>(alg); }
