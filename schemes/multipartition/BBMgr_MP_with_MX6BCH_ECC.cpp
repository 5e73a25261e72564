// A registration of the Qualcomm multi-partition layout under its own name.
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF, "MP with MX6 BCH ECC", 0x128, "..\\BBMgr_MP_with_MX6BCH_ECC");
