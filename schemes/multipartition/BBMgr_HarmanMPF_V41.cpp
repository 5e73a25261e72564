// A registration of the Qualcomm multi-partition layout under its own name.
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF, "Harman Multiple Partition v4.1", 0x126, "..\\BBMgr_HarmanMPF_V41");
