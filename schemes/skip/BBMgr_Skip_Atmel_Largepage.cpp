// Registration only: the scheme is the plain skip scheme under its own name and ID.
#include "schemes/skip/BBMgr_Skip.h"

BB_REGISTER_SCHEME(BBMgr_Skip, "Skip with Atmel BBM Largepage", 0xb5, "..\\BBMgr_Skip_Atmel_Largepage");
