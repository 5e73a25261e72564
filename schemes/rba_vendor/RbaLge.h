#pragma once
// The LGE RBA layout with two table blocks below the reserved area: replacements from the
// last device block down, the big-endian table in page 0 of both table copies and the
// BCH14_T4 filler page in the others.
#include "schemes/rba_vendor/RbaScheme.h"

class BBMgrRBALGE25 : public RbaScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p);
    explicit BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrRBALGE25() override;
    int Initialize() override;

protected:
    BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS, const char* file);
    // User blocks 0 .. ubaNum - 1, table blocks ubaNum and ubaNum + 1, their copies in
    // [ubaNum, rbaStart - 1], the reserved area from rbaStart to the device end.
    int LgeInitialize(uint32_t ubaNum, uint32_t rbaStart);
    bool PlaceTables(int s, bool& stop) override;
    bool PageCodeFits() const override;
    void PagePlace(unsigned char* page, const unsigned char* content) const override;
    void FillerBuild(unsigned char* page) const override;
};
