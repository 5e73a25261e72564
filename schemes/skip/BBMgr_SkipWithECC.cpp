// Registration only: the scheme is the plain skip scheme under its own name and ID.
#include "schemes/skip/BBMgr_Skip.h"

BB_REGISTER_SCHEME(BBMgr_Skip, "Skip Bad Blocks with ECC", 0x12b, "..\\BBMgr_SkipWithECC");
