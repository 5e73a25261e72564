#include "schemes/ubi/UbiScheme.h"

BB_REGISTER_SCHEME(BBMgr_IP8855E_MICRON_UBI, "HUMAX IP8855E Ubi Style", 0xfd, "..\\BBMgr_IP8850E_MICRON_UBI");
