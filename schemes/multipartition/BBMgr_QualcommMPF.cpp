#include "schemes/multipartition/BBMgr_QualcommMPF.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF, "Qualcomm Multiple Partition style", 0x1a, "..\\BBMgr_QualcommMPF");

BadBlockMgr* BBMgr_QualcommMPF::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_QualcommMPF>(params, 0);
}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS, const mpf::MpfRow& row)
    : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, row) {}
