/*
 * Holds the records of the one supported device as writable globals and builds the algorithm from
 * them. AlgoCreate calls through g_algoFactory, which starts as AlgoFactoryDefault; that function
 * passes the addresses of the records, not copies, to StdNand::CreateObj. AlgoFactorySet swaps the
 * builder and has to run before the AlgoCreate call it is meant to affect.
 */
#include "frame/DeviceFile.h"

#include "engine/StdNand.h"
#include "frame/FrameStandInAlg.h"

namespace devfile {

// The numbers must agree with alg_params: sector_count repeats num_blocks, and total_bytes counts
// main and spare bytes (2048 + 64 = 2112 a page). In bbmark_pos bit 15 is set and the low 15 bits
// are 0, which puts the mark at spare byte 0.
DEVPARMS _parms = {
    .host_w00 = 1,
    .adapter_id = 0x0A02,
    .host_b08 = {0x64, 0x00},
    .id_word1 = 0x00F8,
    .id_word2 = 0x00F1,
    .data_width = 8,
    .pad_0f = 0,
    .total_bytes = 0x08400000,  // 1024 blocks x 64 pages x 2112 bytes
    .sector_count = 1024,
    .pin_count = kPinCount,
    .supply1 = 330,
    .supply2 = 800,
    .supply3 = 315,
    .host_w20 = 0,
    .erase_poll_count = 30000,
    .prog_poll_count = 750,
    .host_w2c = 3,
    .bbmark_pos = 0x8000,
    .dev_flags = 1,
    .reset_flags = 4,
    .alg_flags = 0,
    .host_w40 = {0, 0, 0, 0, 0},
};

namespace {
constexpr DEVPINS kNc = {PIN_NC, PIN_KIND_NC};
constexpr DEVPINS CtrlPin(PIN_NAME_E p) { return {p, PIN_KIND_CTRL}; }
constexpr DEVPINS BusPin(PIN_NAME_E p) { return {p, PIN_KIND_BUS}; }
constexpr DEVPINS kVcc = {PIN_VCC, PIN_KIND_VCC};
constexpr DEVPINS kGnd = {PIN_GND, PIN_KIND_GND};
}  // namespace

// Package pin 1 first.
DEVPINS _pins[kPinCount] = {
    kNc, kNc, kNc, kNc, kNc, kNc,                                    // 1-6
    CtrlPin(PIN_RB), BusPin(PIN_OE), CtrlPin(PIN_CE), CtrlPin(PIN_EXT2), kNc,    // 7-11
    kVcc, kGnd, kNc, kNc,                                            // 12-15
    CtrlPin(PIN_A29), CtrlPin(PIN_A28), BusPin(PIN_WE), CtrlPin(PIN_WP),         // 16-19 (A29 CLE, A28 ALE)
    kNc, kNc, kNc, kNc, kNc, kNc, kNc, kNc, kNc,                     // 20-28
    BusPin(PIN_D0), BusPin(PIN_D1), BusPin(PIN_D2), BusPin(PIN_D3),              // 29-32
    kNc, kNc, kNc, kGnd, kVcc, kNc, kNc, kNc,                        // 33-40
    BusPin(PIN_D4), BusPin(PIN_D5), BusPin(PIN_D6), BusPin(PIN_D7),              // 41-44
    kNc, kNc, kNc, kNc,                                              // 45-48
};

// A block is 64 x 2112 = 0x21000 bytes, so the first one ends at 0x20FFF and the last one starts
// at 0x08400000 - 0x21000 = 0x083DF000.
DEVSECTORS _sects[kSectorEntries] = {
    {0x00000000, 0x00020FFF},
    {0x083DF000, 0x083FFFFF},
};

StdNandParamsPins alg_params = {
    .num_blocks = 1024,
    .img_blocks = 1024,
    .pages_per_block = 64,
    .max_bad_blocks = 20,
    .page_size = 2048,
    .spare_size = 64,
    .ale_style = 2,
    .read_timeout = 30,
    .reset_timeout = 500,
    .pin_we = PIN_WE,
    .pin_oe = PIN_OE,
    .pin_ale = PIN_A28,
    .pin_cle = PIN_A29,
    .pin_ce = PIN_CE,
    .pin_se = 0,
    .bbscheme_key = nullptr,
    .host_sector_offset = 0,
    .host_b44 = 0,
    .wait_states = 0,
    .host_b46 = {0, 0},
};

}  // namespace devfile

namespace {
// Set at compile time, so the pointer is valid even for a call made during another file's static
// initialisation.
constinit AlgoFactory g_algoFactory = &AlgoFactoryDefault;
}

KLAlgorithm* AlgoFactoryDefault() {
    return StdNand::CreateObj(&devfile::_parms, devfile::_pins, devfile::_sects, &devfile::alg_params, 0, 0, 0, 0, 0,
                              false);
}

KLAlgorithm* AlgoCreate() { return g_algoFactory(); }

// Keeping null out of the pointer lets AlgoCreate call it without a test.
void AlgoFactorySet(AlgoFactory factory) { g_algoFactory = factory != nullptr ? factory : &AlgoFactoryDefault; }

AlgoFactory AlgoFactoryGet() { return g_algoFactory; }
