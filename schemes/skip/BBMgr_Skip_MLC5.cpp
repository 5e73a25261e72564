// "Skip bad blocks MLC5": the skip layout with pages 4 to 9, 126 and 127 of logical
// block 0 left erased.
#include "schemes/skip/SkipDroppedPages.h"

namespace {

class BBMgr_Skip_MLC5 : public SkipDroppedPages {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_MLC5>(params, 0); }

    explicit BBMgr_Skip_MLC5(BB_SCHEME_CTOR_PARAMS)
        : SkipDroppedPages(BB_SCHEME_CTOR_ARGS, "BBMgr_Skip_MLC5", "BBMgr_Skip_MLC5: dtor\n", kMlc2Pages) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MLC5, "Skip bad blocks MLC5", 0xba, "..\\BBMgr_Skip_MLC5");
