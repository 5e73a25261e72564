#pragma once
// Error codes of the whole system: the first argument of every error report.
#include <cstdint>

enum ErrorCode : uint32_t {
    ERR_NO_ARENA_SPACE = 31,   // arena table full or arena space exhausted
    ERR_ASSERT = 32,           // failed assertion or hardware self-check ("assert failed: ...")
    ERR_NOT_PROVIDED = 33,     // operation not provided by this algorithm
    ERR_BOARD_TYPE = 37,       // controller board not determined
    ERR_ARG_RANGE = 39,        // argument out of range
    ERR_OUT_OF_BLOCKS = 40,    // block beyond the device, not enough good blocks
    ERR_IMAGE_TOO_LARGE = 41,  // image larger than the space available
    ERR_WORKSPACE = 545,       // host work area or scheme memory too small
    ERR_ALG_SETUP = 552,       // device, adapter, image or setting unsuited
    ERR_ALG_RUNTIME = 553,     // failure at run time
    ERR_STREAM_SEEK = 689,     // mass-storage stream seek failed
};
