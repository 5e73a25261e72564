// BBMgr_Skip_with_Check_image_ECC: the skip layout with block 0 pinned, written and
// erased even where it is factory bad (the target boots from it); a bad block 0 never
// fails the socket, and the engine erases only the blocks of the job's map.
#include "schemes/skiptables/SkipBlockZero.h"

namespace {

constexpr SkipBlockZeroRow kRow{"BBMgr_Skip_with_Check_image_ECC", "BBMgr_Skip_with_Check_image_ECC: dtor\n",
                                false, true};

class BBMgr_Skip_with_Check_image_ECC : public SkipBlockZero {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_with_Check_image_ECC>(params, 0);
    }
    explicit BBMgr_Skip_with_Check_image_ECC(BB_SCHEME_CTOR_PARAMS) : SkipBlockZero(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_with_Check_image_ECC, "Skip with Check image ECC", 0xfe,
                   "..\\BBMgr_Skip_with_Check_image_ECC");
