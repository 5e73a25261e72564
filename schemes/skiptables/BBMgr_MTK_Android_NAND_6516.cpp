// BBMgr_MTK6516: the skip layout plus the MTK re-mark block on the last device block of
// every socket: the re-mark text in pages 0, 1, P - 4 and P - 2 and the socket's bad
// blocks in page P - 1, so that the target finds the factory bad blocks again after the
// device has been erased in production.
#include "schemes/skiptables/MarkerBlockSkip.h"

namespace {

constexpr MarkerBlockRow kRow{"BBMgr_MTK6516", 24, true, "BBMgr_MTK6516::Initialize\n"};

class BBMgr_MTK6516 : public MarkerBlockSkip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MTK6516>(params, 0); }
    explicit BBMgr_MTK6516(BB_SCHEME_CTOR_PARAMS) : MarkerBlockSkip(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK6516, "MTK Android Nand Writer 6516", 0xee, "..\\BBMgr_MTK_Android_NAND_6516");
