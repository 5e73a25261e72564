// "1000 Logical Block Skip 2.0": zones of 1024 blocks holding exactly 1000 logical
// blocks each; the base limit of bad blocks applies. A block that more bad blocks than
// its zone's 24 spare blocks would push into the next zone is error 40.
#include "schemes/skip/ZoneSkip.h"

namespace {

constexpr ZoneSkip::Version kVersion2{"BBMgr_1000_Logical_Block_Skip_2", "BBMgr_2_1000_LogBlock_Skip: dtor\n",
                                      /*zone0Extra=*/0, /*maxBadPerZone=*/0, /*zoneOverflowIsError=*/true,
                                      /*readsMarkOffset=*/false};

class BBMgr_2_1000_LogBlock_Skip : public ZoneSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_2_1000_LogBlock_Skip>(params, 0);
    }
    explicit BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS) : ZoneSkip(BB_SCHEME_CTOR_ARGS, kVersion2) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_2_1000_LogBlock_Skip, "1000 Logical Block Skip 2.0", 0x36, "..\\BBMgr_1000_Logical_Block_Skip_2");
