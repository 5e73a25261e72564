#pragma once
// BBMgr_QualcommMPF_21: the multi-partition layout with "QMP Max Partitions" partitions
// named from 0, the device data behind "QMP Data Offset", the signed shortage test and the
// 64-entry mark table at "BB Mark position" (halved on a 16-bit device).
#include "schemes/multipartition/MpfCountScheme.h"

class BBMgr_QualcommMPF_21 : public MpfCountScheme {
public:
    static constexpr mpf::CountRow kRow = {mpf::ShortageTest::Signed, mpf::MarkPosition16::Halved,
                                           "BBMgr_QualcommMPF_21", "BBMgr_QualcommMPF_21: dtor\n"};

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_QualcommMPF_21>(params, 0);
    }
    explicit BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_PARAMS) : MpfCountScheme(BB_SCHEME_CTOR_ARGS, kRow) {}
};
