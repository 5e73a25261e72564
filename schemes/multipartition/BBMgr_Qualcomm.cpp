#include "schemes/multipartition/BBMgr_Qualcomm.h"

#include "platform/Console.h"

BB_REGISTER_SCHEME(BBMgr_Qualcomm, "Qualcomm MSM6100 style", 0x6, "..\\BBMgr_Qualcomm");

BadBlockMgr* BBMgr_Qualcomm::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_Qualcomm>(params, 0);
}

BBMgr_Qualcomm::BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

// The skip scheme's destructor follows with its own line.
BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

void BBMgr_Qualcomm::NewImageDataNotify() {}
