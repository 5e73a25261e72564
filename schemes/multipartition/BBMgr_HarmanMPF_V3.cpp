// A registration of the Qualcomm multi-partition layout under its own name.
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF, "Harman Multiple Partition V3 Qoros", 0x100, "..\\BBMgr_HarmanMPF_V3");
