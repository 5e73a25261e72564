// "1000 Logical Block Skip": zones of 1024 blocks holding 1000 logical blocks each,
// zone 0 one more (logical 0 to 1000); a socket with more than 22 bad blocks in a zone
// fails at power-up. "Bad Block Marker Offset" = 1 reads the mark at spare byte 53.
#include "schemes/skip/ZoneSkip.h"

namespace {

constexpr ZoneSkip::Version kVersion1{"BBMgr_1000_Logical_Block_Skip", "BBMgr_1000_Logical_Block_Skip: dtor\n",
                                      /*zone0Extra=*/1, /*maxBadPerZone=*/22, /*zoneOverflowIsError=*/false,
                                      /*readsMarkOffset=*/true};

class BBMgr_1000_Logical_Block_Skip : public ZoneSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_1000_Logical_Block_Skip>(params, 0);
    }
    explicit BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS) : ZoneSkip(BB_SCHEME_CTOR_ARGS, kVersion1) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_1000_Logical_Block_Skip, "1000 Logical Block Skip", 0x15, "..\\BBMgr_1000_Logical_Block_Skip");
