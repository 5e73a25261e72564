#pragma once
// Every access to an MPC8xx internal register or an FPGA register goes through the
// bus, with 32-bit bus addresses, never host pointers. On the target this is a
// volatile access; the simulated programmer routes it to its models.
#include <cstdint>

using BusAddr = uint32_t;

class Bus {
public:
    virtual ~Bus() = default;
    virtual uint8_t Rd8(BusAddr a) = 0;
    virtual uint16_t Rd16(BusAddr a) = 0;
    virtual uint32_t Rd32(BusAddr a) = 0;
    virtual void Wr8(BusAddr a, uint8_t v) = 0;
    virtual void Wr16(BusAddr a, uint16_t v) = 0;
    virtual void Wr32(BusAddr a, uint32_t v) = 0;
    // The IMMR special register (internal memory map base in the upper 16 bits).
    virtual uint32_t ReadImmr() = 0;
};

// The bus the product uses. The platform (or the simulation) installs it before
// the module runs.
Bus& TheBus();
void BusInstall(Bus* bus);
