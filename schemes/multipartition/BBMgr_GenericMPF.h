#pragma once
// BBMgr_GenericMPF: the 16-partition layout from the "QMP Partition <n> Start / End /
// Length" settings with a strict programming window (exactly the used partitions' data is
// selected, whatever the host chose) and the fixed 7-entry mark table on small pages. The
// base of the X-Loader and NFC layouts.
#include "schemes/multipartition/MpfCore.h"

class BBMgr_GenericMPF : public MpfScheme<16> {
public:
    static constexpr mpf::MpfRow kRow = {
        "QMP", 1, mpf::Selection::Window, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Dut,
        mpf::MarkTable::Fixed9, 0, false, mpf::MarkWhen::SmallPages, "BBMgr_GenericMPF", "BBMgr_GenericMPF: dtor\n"};

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);

    explicit BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS);

protected:
    // The build line in the event log.
    void BaseInitialized() override;
};
