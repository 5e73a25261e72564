// "Techsonic Mode5 style": the Mode4 layout with a 16-bit count, the image's own block
// count when it is smaller than the room, and the table block forced into the job.
#include "schemes/skiptables/ModeTableSkip.h"

namespace {
constexpr ModeTableRow kMode5Row = {"NAND002GMODE5", true, true, true, "BBMgr_MODE5", "BBMgr_MODE5: dtor\n"};

class BBMgr_MODE5 : public ModeTableSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MODE5>(params, 0); }
    explicit BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS) : ModeTableSkip(BB_SCHEME_CTOR_ARGS, kMode5Row) {}
};
}  // namespace

BB_REGISTER_SCHEME(BBMgr_MODE5, "Techsonic Mode5 style", 0x48, "..\\BBMgr_MODE5");
