#include "schemes/multipartition/BBMgr_GenericMPF.h"

BB_REGISTER_SCHEME(BBMgr_GenericMPF, "Generic Multiple Partition", 0x74, "..\\BBMgr_GenericMPF");

BadBlockMgr* BBMgr_GenericMPF::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_GenericMPF>(params, 0);
}

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

void BBMgr_GenericMPF::BaseInitialized() {
    MgrLogPrintf("Generic Multiple Partition was built on %s %s", __DATE__, __TIME__);
}
