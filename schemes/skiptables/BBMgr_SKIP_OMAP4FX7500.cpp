// BBMgr_SKIP_OMAP4FX7500: the skip layout with block 0 pinned; a bad block 0 fails the
// socket, as a bad block in the required-good area does.
#include "schemes/skiptables/SkipBlockZero.h"

namespace {

constexpr SkipBlockZeroRow kRow{"BBMgr_SKIP_OMAP4FX7500", "BBMgr_SKIP_OMAP4FX7500: dtor\n", true, false};

class BBMgr_SKIP_OMAP4FX7500 : public SkipBlockZero {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_SKIP_OMAP4FX7500>(params, 0);
    }
    explicit BBMgr_SKIP_OMAP4FX7500(BB_SCHEME_CTOR_PARAMS) : SkipBlockZero(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SKIP_OMAP4FX7500, "SKIP OMAP4FX7500", 0xe4, "..\\BBMgr_SKIP_OMAP4FX7500");
