// A registration of the v2.1 multi-partition layout under its own name.
#include "schemes/multipartition/BBMgr_QualcommMPF_21.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF_21, "QMP v2.1 Enhance", 0x10a, "..\\BBMgr_QualcommMPF_21_Enhance");
