#include "schemes/ubi/UbiScheme.h"

BB_REGISTER_SCHEME(BBMgr_HUMAXUBI, "HUMAX UBI Style", 0xfa, "..\\BBMgr_HUMAX_UBI");
