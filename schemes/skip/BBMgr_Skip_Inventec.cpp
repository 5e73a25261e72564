// BBMgr_Skip_Inventec: the skip layout for targets that need blocks 0 to 9 good. The
// engine also marks every bad block in every page for this scheme.
#include "schemes/skip/SkipRequiredGood.h"

namespace {

class BBMgr_Skip_Inventec : public SkipRequiredGood {
public:
    static constexpr const char* kFile = "BBMgr_Skip_Inventec";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_Inventec>(params, 0);
    }

    explicit BBMgr_Skip_Inventec(BB_SCHEME_CTOR_PARAMS)
        : SkipRequiredGood(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_Inventec: dtor\n",
                           "BBMgr_Skip_Inventec::ReportBadBlock()") {}

protected:
    void RequiredRangeRead() override {
        m_required_start = 0;
        m_required_count = 10;
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_Inventec, "Skip_Inventec", 0x58, "..\\BBMgr_Skip_Inventec");
