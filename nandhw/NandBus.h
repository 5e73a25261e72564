#pragma once
// Register access helpers of the FPGA NAND driver: single bus accesses of the stated
// width and read-modify-write updates, all through TheBus().
#include <cstdint>

#include "platform/Bus.h"

namespace nandhw {

// Mode register bit: the legacy pin wiring (ALE, CLE and CE through the ADX register).
inline constexpr uint16_t kModeLegacyPins = 0x100;

inline uint16_t Rd16(BusAddr a) { return TheBus().Rd16(a); }
inline uint32_t Rd32(BusAddr a) { return TheBus().Rd32(a); }
inline void Wr16(BusAddr a, uint16_t v) { TheBus().Wr16(a, v); }
inline void Wr32(BusAddr a, uint32_t v) { TheBus().Wr32(a, v); }

inline void Update16(BusAddr a, uint16_t clear, uint16_t set) {
    Wr16(a, static_cast<uint16_t>((Rd16(a) & ~clear) | set));
}
inline void Update32(BusAddr a, uint32_t clear, uint32_t set) { Wr32(a, (Rd32(a) & ~clear) | set); }

}  // namespace nandhw
