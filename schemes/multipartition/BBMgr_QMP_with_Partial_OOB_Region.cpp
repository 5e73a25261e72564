// A registration of the v2.1 multi-partition layout under its own name.
#include "schemes/multipartition/BBMgr_QualcommMPF_21.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF_21, "QMP with Partial OOB Region", 0x125, "..\\BBMgr_QMP_with_Partial_OOB_Region");
