// BBMgr_Skip_Monahans_ECC: the plain skip scheme, translation from a start block
// included, under its own name, source file and destructor line.
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_Monahans_ECC : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_Monahans_ECC";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Skip_Monahans_ECC>(params, 0);
    }

    explicit BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_Skip_Monahans_ECC: dtor\n") {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_Monahans_ECC, "Skip With Monahans ECC", 0xc0, "..\\BBMgr_Skip_Monahans_ECC");
