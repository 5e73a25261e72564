// BBMgr_Voicemate2_1: the Voicemate2 product map with 4 or 5 language regions ("Voicemate2 - language cnt").
#include "schemes/skiptables/Voicemate2Map.h"

namespace {

constexpr vm2::Row kRow{"BBMgr_Voicemate2_1", "BBMgr_Voicemate2_1: dtor\n", true};

class BBMgr_Voicemate2_1 : public Voicemate2Scheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Voicemate2_1>(params, 0); }
    explicit BBMgr_Voicemate2_1(BB_SCHEME_CTOR_PARAMS) : Voicemate2Scheme(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Voicemate2_1, "Voicemate2", 0x41, "..\\BBMgr_Voicemate2_1");
