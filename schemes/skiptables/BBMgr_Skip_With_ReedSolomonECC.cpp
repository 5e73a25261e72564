// BBMgr_Skip_With_ReedSolomonECC: the skip layout with one image block more than the
// plain skip; the target writes its codes itself, so every page is the image's.
#include "schemes/skiptables/MarkerBlockSkip.h"

namespace {

constexpr MarkerBlockRow kRow{"BBMgr_Skip_With_ReedSolomonECC", 0, false,
                              "BBMgr_Skip_With_Hamming_ECC::Initialize\n"};

class BBMgr_Skip_With_ReedSolomonECC : public MarkerBlockSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_With_ReedSolomonECC>(params, 0);
    }
    explicit BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS) : MarkerBlockSkip(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_With_ReedSolomonECC, "Skip With ReedSolomonECC", 0xf2,
                   "..\\BBMgr_Skip_With_ReedSolomonECC");
