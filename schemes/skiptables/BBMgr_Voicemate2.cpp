// BBMgr_Voicemate2: the Voicemate2 product map with three dynamic regions.
#include "schemes/skiptables/Voicemate2Map.h"

namespace {

constexpr vm2::Row kRow{"BBMgr_Voicemate2", "BBMgr_Voicemate2: dtor\n", false};

class BBMgr_Voicemate2 : public Voicemate2Scheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Voicemate2>(params, 0); }
    explicit BBMgr_Voicemate2(BB_SCHEME_CTOR_PARAMS) : Voicemate2Scheme(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Voicemate2, "Voicemate2", 0x33, "..\\BBMgr_Voicemate2");
