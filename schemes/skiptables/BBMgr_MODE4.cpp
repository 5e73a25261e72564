// "Techsonic Mode4 style": the bad-block list page in the first good block, an 8-bit count.
#include "schemes/skiptables/ModeTableSkip.h"

namespace {
constexpr ModeTableRow kMode4Row = {"NAND128MMODE4", false, false, false, "BBMgr_MODE4", "BBMgr_MODE4: dtor\n"};

class BBMgr_MODE4 : public ModeTableSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MODE4>(params, 0); }
    explicit BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS) : ModeTableSkip(BB_SCHEME_CTOR_ARGS, kMode4Row) {}
};
}  // namespace

BB_REGISTER_SCHEME(BBMgr_MODE4, "Techsonic Mode4 style", 0x35, "..\\BBMgr_MODE4");
