// The MSM6280 EFS layout: the MSM6100 one with a single per-socket test (more bad blocks
// than allowed or than padding blocks); a bad file system start block is not tested.
#include "schemes/multipartition/BBMgr_QualcommEFS.h"

namespace {

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    static constexpr efs::EfsRow kRow = {efs::Checks::Reserved, efs::Padding::None, "BBMgr_Qualcomm6280EFS",
                                         "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"};
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_Qualcomm6280EFS>(params, 0);
    }
    explicit BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Qualcomm6280EFS, "Qualcomm MSM6280 EFS style", 0x38, "..\\BBMgr_Qualcomm6280EFS");
