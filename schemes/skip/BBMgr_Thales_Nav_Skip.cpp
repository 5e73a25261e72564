// BBMgr_Thales_Nav_Skip: the plain skip from block 0 under its own name; image pages
// go to all sockets alike (gang mode), as the base pages them.
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Thales_Nav_Skip : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Thales_Nav_Skip";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Thales_Nav_Skip>(params, 0);
    }

    explicit BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Thales_Nav_Skip: dtor\n") {}

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        mode = DATA_MODE_GANG;
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Thales_Nav_Skip, "Thales Navigation Skip", 0x17, "..\\BBMgr_Thales_Nav_Skip");
