#pragma once
// BBMgr_Qualcomm: the skip scheme under its own ID and name, and the common base of the
// multi-partition layouts. It adds no data; image data notices are ignored.
#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);

    explicit BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Qualcomm() override;

    void NewImageDataNotify() override;
};
