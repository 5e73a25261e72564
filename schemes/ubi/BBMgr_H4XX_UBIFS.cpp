#include "schemes/ubi/UbiScheme.h"

BB_REGISTER_SCHEME(BBMgr_H4XX_UBIFS, "H4XX UBIFS Style", 0x104, "..\\BBMgr_H4XX_UBIFS");
