// Word-level bus operations: control lines, per-socket address cycles, data writes and
// compares through the gang ports. Buffers are sent in memory order on every host: the
// bytes on the device are the buffer's bytes.
#include <algorithm>
#include <bit>
#include <limits>

#include "nandhw/NANDHardwareAPI.h"
#include "nandhw/NandBus.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"

using namespace nandhw;

namespace {

constexpr uint32_t kMaxCount = 0x00FFFFFF;  // offsets must fit the low 24 bits of a result

// A null buffer with elements in it is the caller's fault: reported (at the caller's
// line), and nothing goes to the bus.
bool BufferPresent(const void* data, uint32_t count, uint16_t line = static_cast<uint16_t>(__builtin_LINE())) {
    if (data != nullptr) return true;
    if (count != 0) ExcErrorMsg(ERR_ASSERT, line, NANDHardwareAPI::kFile, "assert failed: pData != NULL");
    return false;
}

// Each element is one write to the gang data port, in memory order; a byte is sent as
// the low half of the 16-bit write.
template <typename T>
void WriteEach(BusAddr gangPort, const T* data, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) Wr16(gangPort, data[k]);
}

// The ports of a compare: the compare port takes the expected value, each read of the
// gang data port runs one read cycle and answers the sockets that differ from it, and
// each socket's read-back register keeps the value that socket read.
struct ComparePorts {
    BusAddr comparePort;
    BusAddr gangPort;
    const BusAddr* readBack;  // four registers, socket 0 first
};

// The sockets that differed anywhere (bit i = socket i).
template <typename T>
uint16_t DifferingSockets(BusAddr comparePort, BusAddr gangPort, const T* data, uint32_t count) {
    uint16_t result = 0;
    for (uint32_t k = 0; k < count; ++k) {
        Wr16(comparePort, data[k]);
        result |= Rd16(gangPort);
    }
    return result;
}

// One compared element at offset k: each mismatching socket still within its allowance
// adds the bits its read-back value differs in; its result word follows every change.
void AddSocketErrors(const BusAddr readBack[4], uint16_t mismatch, uint16_t expected, uint16_t valueMask,
                     uint32_t k, uint32_t limit, uint32_t counter[4], uint32_t* results) {
    for (int j = 0; j < 4; ++j) {
        if ((mismatch & (1u << j)) == 0 || counter[j] > limit) continue;
        const uint16_t got = Rd16(readBack[j]);
        const auto bits = static_cast<uint32_t>(std::popcount(static_cast<unsigned>((got ^ expected) & valueMask)));
        if (bits == 0) continue;
        counter[j] += bits;
        if (results != nullptr) results[j] = (k & kMaxCount) | (std::min<uint32_t>(counter[j], 0xFF) << 24);
    }
}

// Compare with bit counting; only the bits of the element's own width are counted. The
// answer is the sockets whose count exceeds the allowance.
template <typename T>
uint16_t SocketsOverAllowance(const ComparePorts& ports, const T* data, uint32_t count, int32_t allowed,
                              uint32_t* results) {
    constexpr uint16_t valueMask = std::numeric_limits<T>::max();
    // A negative allowance cannot be met by any count: it means none.
    const uint32_t limit = allowed < 0 ? 0u : static_cast<uint32_t>(allowed);
    uint32_t counter[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < count; ++k) {
        Wr16(ports.comparePort, data[k]);
        const uint16_t mismatch = Rd16(ports.gangPort);
        if (mismatch != 0) AddSocketErrors(ports.readBack, mismatch, data[k], valueMask, k, limit, counter, results);
    }
    uint16_t over = 0;
    for (int j = 0; j < 4; ++j)
        if (counter[j] > limit) over |= static_cast<uint16_t>(1u << j);
    return over;
}

// A latch line's ADX bit set (on) or cleared; the other bits stay.
void LatchSet(BusAddr adx, uint32_t mask, bool on) {
    if (on)
        Update32(adx, 0, mask);
    else
        Update32(adx, mask, 0);
}

}  // namespace

void NANDHardwareAPI::SetCLE(bool on) { LatchSet(m_FPGA_ADX_REG, m_CleMask, on); }

void NANDHardwareAPI::SetALE(bool on) { LatchSet(m_FPGA_ADX_REG, m_AleMask, on); }

void NANDHardwareAPI::AddrWriteSet(uint16_t dut0, uint16_t dut1, uint16_t dut2, uint16_t dut3) {
    const uint16_t values[4] = {dut0, dut1, dut2, dut3};
    for (int i = 0; i < 4; ++i) Wr16(m_FPGA_DUT_DATA_REG[i], values[i]);
    const uint16_t mask = Rd16(m_FPGA_DUT_DATA_MASK_REG);
    Wr16(m_FPGA_DUT_DATA_MASK_REG, 0xFFFF);
    SetALE(true);
    Wr16(m_FPGA_GANG_DATA_p, 0);  // each socket receives its own register's value
    SetALE(false);
    Wr16(m_FPGA_DUT_DATA_MASK_REG, mask);
    for (int i = 0; i < 4; ++i) Wr16(m_FPGA_DUT_DATA_REG[i], 0);
}

void NANDHardwareAPI::DataWriteBuff8(const uint8_t* data, uint32_t count) {
    if (BufferPresent(data, count)) WriteEach(m_FPGA_GANG_DATA_p, data, count);
}

void NANDHardwareAPI::DataWriteBuff16(const uint16_t* data, uint32_t count) {
    if (BufferPresent(data, count)) WriteEach(m_FPGA_GANG_DATA_p, data, count);
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t count) {
    if (!BufferPresent(data, count)) return 0;
    return DifferingSockets(m_FPGA_GANG_COMP_p, m_FPGA_GANG_DATA_p, data, count);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* data, uint32_t count) {
    if (!BufferPresent(data, count)) return 0;
    return DifferingSockets(m_FPGA_GANG_COMP_p, m_FPGA_GANG_DATA_p, data, count);
}

void NANDHardwareAPI::CountSocketErrors(uint16_t mismatch, uint16_t expected, uint16_t valueMask, uint32_t k,
                                        uint32_t limit, uint32_t counter[4], uint32_t* results) {
    AddSocketErrors(m_FPGA_DUT_READ_REG, mismatch, expected, valueMask, k, limit, counter, results);
}

uint16_t NANDHardwareAPI::CountBits8(const uint8_t* data, uint32_t count, int32_t allowed, uint32_t* results) {
    const ComparePorts ports{m_FPGA_GANG_COMP_p, m_FPGA_GANG_DATA_p, m_FPGA_DUT_READ_REG};
    return SocketsOverAllowance(ports, data, count, allowed, results);
}

uint16_t NANDHardwareAPI::CountBits16(const uint16_t* data, uint32_t count, int32_t allowed, uint32_t* results) {
    const ComparePorts ports{m_FPGA_GANG_COMP_p, m_FPGA_GANG_DATA_p, m_FPGA_DUT_READ_REG};
    return SocketsOverAllowance(ports, data, count, allowed, results);
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t count, int32_t allowed,
                                           uint32_t* results) {
    if (results != nullptr) std::fill(results, results + 4, 0u);
    return BufferPresent(data, count) ? CountBits8(data, count, allowed, results) : 0;
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* data, uint32_t count, int32_t allowed,
                                            uint32_t* results) {
    if (results != nullptr) std::fill(results, results + 4, 0u);
    return BufferPresent(data, count) ? CountBits16(data, count, allowed, results) : 0;
}
