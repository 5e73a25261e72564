#pragma once
// The simulated programmer's bus: routes every module access by bus address.
//   IMMR page  simmap::kImmrBase .. +kImmrSize   chip-select BR/OR registers, CPM timer TCN1
//   FPGA       simmap::kFpgaBase .. +kFpgaSize   the attached FPGA model (default: a plain
//   stream     simmap::kStreamBase .. +kStreamSize  register file that reads back writes)
//   ring       simmap::kStreamRingBase .. +kStreamRingSize (streaming page RAM window)
// Anything else, a misaligned access or one that runs past its area, is recorded as a
// violation (tests fail on any) and reads answer 0.
//
// Simulated time is kept here in nanoseconds. TCN1 is a 16-bit up-counter clocked at
// 1 MHz from the simulated time (one tick = 1000 ns); every read of it advances the
// simulated time by one tick, so a loop polling it always sees it move.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Bus.h"
#include "sim/SimAddressMap.h"

class SimBusDevice {
public:
    virtual ~SimBusDevice() = default;
    virtual uint32_t BusRead(BusAddr a, unsigned width) = 0;  // width 8, 16 or 32
    virtual void BusWrite(BusAddr a, uint32_t v, unsigned width) = 0;
};

class SimRegisterFile;

class SimBus : public Bus {
public:
    static constexpr uint64_t kTcn1TickNs = 1000;  // 1 MHz
    // Chip-select values of board type 1 (FPGA on CS3) and type 2 (FPGA on CS0).
    static constexpr uint32_t kBrFpga = simmap::kFpgaBase | 1u;  // base, valid bit
    static constexpr uint32_t kBrBootFlash = 0xFE000001;          // outside the FPGA window
    static constexpr uint32_t kOrFpga = 0xFFF00000 | (5u << 4);   // 1 MB mask, 5 wait states

    SimBus();
    ~SimBus() override;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    uint8_t Rd8(BusAddr a) override;
    uint16_t Rd16(BusAddr a) override;
    uint32_t Rd32(BusAddr a) override;
    void Wr8(BusAddr a, uint8_t v) override;
    void Wr16(BusAddr a, uint16_t v) override;
    void Wr32(BusAddr a, uint32_t v) override;
    uint32_t ReadImmr() override;  // answers simmap::kImmrBase

    // The device behind the FPGA window and the streaming block; nullptr = the built-in
    // register file.
    void AttachFpga(SimBusDevice* dev);
    SimBusDevice& FpgaDevice();
    SimRegisterFile& RegisterFile();  // the built-in one, attached or not

    // Fixture access to the attached device, outside the module's bus traffic (no
    // violation checks, no access count).
    uint32_t DeviceRead(BusAddr a, unsigned width);
    void DeviceWrite(BusAddr a, uint32_t v, unsigned width);

    // IMMR page by offset, without side effects (a TCN1 read does not advance time).
    uint32_t ImmrGet(BusAddr off, unsigned width);
    void ImmrSet(BusAddr off, uint32_t v, unsigned width);
    // 1: BR3 = FPGA window (CS3), 2: BR0 = FPGA window (CS0), 0: neither. Default 1.
    void SetBoardType(int t);
    int BoardType() const { return m_boardType; }
    uint16_t Tcn1() const;
    // Fault: TCN1 stands still at its present value (its reads no longer advance time).
    void SetTimerStopped(bool stopped);

    const std::vector<std::string>& Violations() const;
    void ClearViolations();

    uint64_t TimeNs() const { return m_timeNs; }
    void AdvanceNs(uint64_t ns) { m_timeNs += ns; }
    // Simulated time each routed module access costs (default 0: the device models keep
    // their own time account).
    void SetAccessNs(uint64_t ns) { m_accessNs = ns; }
    uint64_t AccessCount() const { return m_accesses; }
    // A bound on the module's routed accesses (0 = none, the default): the access that
    // reaches it calls `exceeded` once (a job that should have ended long before).
    void SetAccessBudget(uint64_t accesses, std::function<void()> exceeded);

private:
    enum class Area { None, Immr, Device };
    Area Route(BusAddr a, unsigned width, bool write);
    uint32_t Read(BusAddr a, unsigned width);
    void Write(BusAddr a, uint32_t v, unsigned width);
    uint32_t ImmrRead(BusAddr off, unsigned width, bool advance);
    void ImmrWrite(BusAddr off, uint32_t v, unsigned width);
    void Violation(const char* what, BusAddr a, unsigned width, const char* why);
    void Count();

    std::unique_ptr<SimRegisterFile> m_regs;
    SimBusDevice* m_device = nullptr;
    std::array<uint8_t, simmap::kImmrSize> m_immr{};
    int m_boardType = 0;
    uint64_t m_timeNs = 0;
    uint64_t m_accessNs = 0;
    uint64_t m_accesses = 0;
    uint64_t m_accessBudget = 0;
    std::function<void()> m_budgetExceeded;
    uint16_t m_tcnOffset = 0;
    bool m_tcnStopped = false;
    uint16_t m_tcnHeld = 0;
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_violations;
};
