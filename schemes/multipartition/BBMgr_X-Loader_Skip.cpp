// BBMgr_XLoader_Skip: the generic multi-partition layout under its own ID and name; its
// destructor writes no line of its own.
#include "schemes/multipartition/BBMgr_GenericMPF.h"

namespace {

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_XLoader_Skip>(params, 0); }
    explicit BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_XLoader_Skip, "X-Loader Skip", 0x72, "..\\BBMgr_X-Loader_Skip");
