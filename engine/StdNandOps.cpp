// The device operations built on the engine's addressing, scan and marking steps:
// program, verify, read, blank check, erase and the OTP passes. Until an operation has
// its own file here it reports "operation not provided" (error 33) and answers 2; the
// stand-ins are weak, so the operation's own definition replaces them at link time.
#include "engine/StdNand.h"
#include "platform/Console.h"

int StdNand::NotProvidedYet(uint16_t line) {
    Report(ERR_NOT_PROVIDED, line, nullptr);
    return 2;
}

