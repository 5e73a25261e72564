#include "schemes/ubi/UbiScheme.h"

BB_REGISTER_SCHEME(BBMgr_UBIFSMPF, "UBIFS Multiple Partition Style", 0x11a, "..\\BBMgr_UBIFS");
