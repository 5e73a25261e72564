// Registration only: the scheme is the plain skip scheme under its own name and ID.
#include "schemes/skip/BBMgr_Skip.h"

BB_REGISTER_SCHEME(BBMgr_Skip, "Skip With 3 ByteECC", 0x116, "..\\BBMgr_Skip_With_3ByteECC");
