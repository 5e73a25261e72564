#pragma once
// Bus addresses of the simulated programmer.
#include <cstdint>

#include "platform/Bus.h"

namespace simmap {

// MPC8xx internal memory map (IMMR upper 16 bits).
constexpr BusAddr kImmrBase = 0xFA200000;
constexpr BusAddr kImmrSize = 0x4000;
constexpr BusAddr kImmrBR0 = 0x100;  // chip select n: BRn at 0x100 + 8n, ORn at 0x104 + 8n
constexpr BusAddr kImmrOR0 = 0x104;
constexpr BusAddr kImmrBR3 = 0x118;
constexpr BusAddr kImmrOR3 = 0x11C;
constexpr BusAddr kImmrTCN1 = 0x99C;  // CPM timer 1 counter, 16 bits, advances on each read

// FPGA window (board type 1: chip select 3). D = the FPGA base; the NAND engine's own
// registers and RAMs lie at fixed offsets from it.
constexpr BusAddr kFpgaBase = 0xFA400000;
constexpr BusAddr kFpgaSize = 0x00100000;
// Registers handed out by FPGARegAddrGet(id): kFpgaHostRegs + 4 * id, id 0..63.
constexpr BusAddr kFpgaHostRegs = kFpgaBase + 0x400;
constexpr BusAddr FpgaRegAddr(int id) { return kFpgaHostRegs + 4u * static_cast<uint32_t>(id); }
// Host port addresses.
constexpr BusAddr kSingleSktPort = kFpgaBase + 0x300;
constexpr BusAddr kGangSktPort = kFpgaBase + 0x304;
constexpr BusAddr kGangComparePort = kFpgaBase + 0x308;
constexpr BusAddr kGangCompareMask = kFpgaBase + 0x30C;
constexpr BusAddr kDevBase = kFpgaBase + 0x310;
// The scope-pin register: the socket register's address with its low 16 bits 0x000C.
constexpr BusAddr kScopeReg = kFpgaBase + 0x000C;

// Streaming (mass-storage) block of the streaming FPGA build.
constexpr BusAddr kStreamBase = 0xFA800000;
constexpr BusAddr kStreamSize = 0x1000;
// Ring window of the streaming page RAM as the controller reads it.
constexpr BusAddr kStreamRingBase = 0xFA824000;
constexpr BusAddr kStreamRingSize = 0x4800;

}  // namespace simmap
