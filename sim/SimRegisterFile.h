#pragma once
// A plain register file behind the FPGA window: every byte reads back what was last
// written (0 until then). Multi-byte accesses are big-endian, as on the target bus.
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "sim/SimBus.h"

class SimRegisterFile : public SimBusDevice {
public:
    uint32_t BusRead(BusAddr a, unsigned width) override;
    void BusWrite(BusAddr a, uint32_t v, unsigned width) override;

    // Test and fixture access without counting as bus traffic.
    uint16_t Get16(BusAddr a) const { return static_cast<uint16_t>(Load(a, 16)); }
    uint32_t Get32(BusAddr a) const { return Load(a, 32); }
    void Set16(BusAddr a, uint16_t v) { Store(a, v, 16); }
    void Set32(BusAddr a, uint32_t v) { Store(a, v, 32); }

    // Bus accesses seen, for tests that check an address was (not) touched.
    uint64_t ReadCount(BusAddr a) const;
    uint64_t WriteCount(BusAddr a) const;
    void Clear();

private:
    uint32_t Load(BusAddr a, unsigned width) const;
    void Store(BusAddr a, uint32_t v, unsigned width);

    mutable std::mutex m_mutex;
    std::unordered_map<BusAddr, uint8_t> m_bytes;
    std::unordered_map<BusAddr, uint64_t> m_reads;
    std::unordered_map<BusAddr, uint64_t> m_writes;
};
