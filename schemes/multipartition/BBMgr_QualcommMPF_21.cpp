#include "schemes/multipartition/BBMgr_QualcommMPF_21.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF_21, "Qualcomm Multiple Partition v2.1", 0x73, "..\\BBMgr_QualcommMPF_21");
