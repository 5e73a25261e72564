// "Skip Bad Blocks for MLC": the skip layout with pages 2 to 5, 126 and 127 of logical
// block 0 left erased.
#include "schemes/skip/SkipDroppedPages.h"

namespace {

class BBMgr_Skip_MLC : public SkipDroppedPages {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_MLC>(params, 0); }

    explicit BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS)
        : SkipDroppedPages(BB_SCHEME_CTOR_ARGS, "BBMgr_Skip_MLC", "BBMgr_Skip_MLC: dtor\n", kMlcPages) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MLC, "Skip Bad Blocks for MLC", 0x62, "..\\BBMgr_Skip_MLC");
