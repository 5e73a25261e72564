// BBMgr_QMP_BRCM_ECC: the Qualcomm multi-partition layout as it is, with debug lines of its
// own around construction, Initialize and destruction. It writes no codes of its own.
#include "platform/Console.h"
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

namespace {

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_QMP_BRCM_ECC>(params, 0); }
    explicit BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

    int Initialize() override {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        return BBMgr_QualcommMPF::Initialize();
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_QMP_BRCM_ECC, "QMP with BRCM ECC", 0xe7, "..\\BBMgr_QMPBRCMECC");
