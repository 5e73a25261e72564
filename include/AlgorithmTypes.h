/*
 * Fixes the numbers by which the algorithm classes and their callers name algorithm kinds,
 * operations, support queries and pins; they are stated outright, so inserting an entry does not
 * shift the others.
 */
#pragma once
// The framework's shared enumerations.
#include <cstdint>

class AlgorithmTypes {
public:
    enum ALGO_TYPE_E : uint32_t {
        // KLAlgorithm keeps the kind in the low 16 bits of its type word and a flag in bit 31, so
        // a new kind has to stay below 0x10000.
        ALGO_TYPE_BASE = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_STDNAND = 5,
    };
    enum DEV_OP_E : int {
        DEV_OP_IDCHECK = 0,
        DEV_OP_BLANKCHECK = 1,
        DEV_OP_ERASE = 2,
        DEV_OP_PROGRAM = 3,
        DEV_OP_VERIFY = 5,
        DEV_OP_READ = 6,
        DEV_OP_BBDETECT = 7,
        DEV_OP_NONE = 23,
    };
    enum ALG_SUPPORT_QUERY_E : int {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_ZW_STREAM = 2,
    };
    // Oscillator frequency code, passed through to the FPGA unchanged.
    using OSC_FREQ_E = uint32_t;
};

enum PROG_API_TYPE_E : uint32_t {
    PROG_API_BASIC = 1,
    PROG_API_FLASH = 2,
};

enum PIN_LEVEL_E : int {
    PIN_LEVEL_LOW = 0,
    PIN_LEVEL_HIGH = 1,
};

enum PIN_NAME_E : uint32_t {
    PIN_VCC = 1,
    PIN_GND = 3,
    PIN_CE = 8,
    PIN_OE = 9,
    PIN_WE = 10,
    PIN_WP = 12,
    PIN_RB = 15,
    PIN_NC = 31,
    // Only D0 is numbered; the rest count up from it, so PIN_D7 is 39.
    PIN_D0 = 32, PIN_D1, PIN_D2, PIN_D3, PIN_D4, PIN_D5, PIN_D6, PIN_D7,
    PIN_A0 = 160,
    PIN_A19 = 179,
    PIN_A28 = 188,
    PIN_A29 = 189,
    PIN_A31 = 191,
    PIN_EXT1 = 225, PIN_EXT2, PIN_EXT3, PIN_EXT4,
};

// Address pin n (n = 0..31).
constexpr PIN_NAME_E PinAddr(unsigned n) { return static_cast<PIN_NAME_E>(PIN_A0 + n); }

enum PIN_KIND_E : uint32_t {
    PIN_KIND_NC = 0,
    PIN_KIND_CTRL = 1,
    PIN_KIND_BUS = 4,
    PIN_KIND_VCC = 10,
    PIN_KIND_GND = 11,
};
