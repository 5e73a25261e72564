#pragma once
// BBMgr_QualcommMPF: the 16-partition layout from the "QMP Partition <n> Start / End /
// Length" settings, with the gap rules and a special mark table of one entry per spare
// byte. The base of the layouts that add to it.
#include "schemes/multipartition/MpfCore.h"

class BBMgr_QualcommMPF : public MpfScheme<16> {
public:
    static constexpr mpf::MpfRow kRow = {
        "QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
        mpf::MarkTable::PerSpareByte, mpf::kPagesCore, true, mpf::MarkWhen::Always, "BBMgr_QualcommMPF",
        "BBMgr_QualcommMPF: dtor\n"};

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);

    explicit BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS);

protected:
    // For layouts that are this one under another row.
    BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS, const mpf::MpfRow& row);
};
