// BBMgr_Skip_BCH24EC: the plain skip scheme from block 0 under its own name; the target
// computes its codes itself, so the pages are the image's.
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_BCH24EC";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_BCH24EC>(params, 0);
    }
    explicit BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_BCH24EC: dtor\n") {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_BCH24EC, "Skip BCH24-EC", 0xfb, "..\\BBMgr_Skip_BCH24EC");
