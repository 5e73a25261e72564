// The MSM EFS skip layout: the MSM6100 one without the test of the file system start
// block, whose padding image blocks translate to the good blocks after the boot/code data
// (no block from the file system start on). The padding stays switched off for
// programming; its erase selection is left as it is.
#include "schemes/multipartition/BBMgr_QualcommEFS.h"

namespace {

class BBMgr_QualcommSkipEFS : public BBMgr_QualcommEFS {
public:
    static constexpr efs::EfsRow kRow = {efs::Checks::NoStartBlock, efs::Padding::Continue, "BBMgr_QualcommSkipEFS",
                                         "BBMgr_QualcommSkipEFS: dtor\n"};
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_QualcommSkipEFS>(params, 0);
    }
    explicit BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS, kRow) {}
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_QualcommSkipEFS, "Qualcomm MSM EFS Skip", 0x2b, "..\\BBMgr_QualcommSkipEFS");
