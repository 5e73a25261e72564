// Word-level bus operations: control lines, per-socket address cycles, data writes and
// compares through the gang ports. Buffers are sent in memory order on every host: the
// bytes on the device are the buffer's bytes.
#include <algorithm>
#include <bit>

#include "include/ByteOrder.h"
#include "nandhw/NANDHardwareAPI.h"
#include "nandhw/NandBus.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"

using namespace nandhw;

namespace {
constexpr uint32_t kMaxCount = 0x00FFFFFF;  // offsets must fit the low 24 bits of a result
}

void NANDHardwareAPI::SetCLE(bool on) {
    if (on)
        Update32(m_FPGA_ADX_REG, 0, m_CleMask);
    else
        Update32(m_FPGA_ADX_REG, m_CleMask, 0);
}

void NANDHardwareAPI::SetALE(bool on) {
    if (on)
        Update32(m_FPGA_ADX_REG, 0, m_AleMask);
    else
        Update32(m_FPGA_ADX_REG, m_AleMask, 0);
}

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
    if (data == nullptr) {
        if (count != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pData != NULL");
        return;
    }
    const BusAddr port = m_FPGA_GANG_DATA_p;
    uint32_t k = 0;
    // Four bytes per step, loaded as one big-endian word: its bytes leave most
    // significant first, which is their order in memory.
    for (; k + 4 <= count; k += 4) {
        const uint32_t w = LoadBE32(data + k);
        Wr16(port, static_cast<uint16_t>(w >> 24));
        Wr16(port, static_cast<uint16_t>((w >> 16) & 0xFF));
        Wr16(port, static_cast<uint16_t>((w >> 8) & 0xFF));
        Wr16(port, static_cast<uint16_t>(w & 0xFF));
    }
    for (; k < count; ++k) Wr16(port, data[k]);
}

void NANDHardwareAPI::DataWriteBuff16(const uint16_t* data, uint32_t count) {
    if (data == nullptr) {
        if (count != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pData != NULL");
        return;
    }
    const BusAddr port = m_FPGA_GANG_DATA_p;
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        Wr16(port, data[k]);
        Wr16(port, data[k + 1]);
        Wr16(port, data[k + 2]);
        Wr16(port, data[k + 3]);
    }
    for (; k < count; ++k) Wr16(port, data[k]);
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t count) {
    if (data == nullptr) {
        if (count != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pData != NULL");
        return 0;
    }
    uint16_t result = 0;
    for (uint32_t k = 0; k < count; ++k) {
        Wr16(m_FPGA_GANG_COMP_p, data[k]);
        result |= Rd16(m_FPGA_GANG_DATA_p);
    }
    return result;
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* data, uint32_t count) {
    if (data == nullptr) {
        if (count != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pData != NULL");
        return 0;
    }
    uint16_t result = 0;
    for (uint32_t k = 0; k < count; ++k) {
        Wr16(m_FPGA_GANG_COMP_p, data[k]);
        result |= Rd16(m_FPGA_GANG_DATA_p);
    }
    return result;
}

// One compared element at offset k: each mismatching socket still within its allowance
// adds the bits its read-back value differs in; its result word follows every change.
void NANDHardwareAPI::CountSocketErrors(uint16_t mismatch, uint16_t expected, uint16_t valueMask, uint32_t k,
                                        uint32_t limit, uint32_t counter[4], uint32_t* results) {
    for (int j = 0; j < 4; ++j) {
        if ((mismatch & (1u << j)) == 0 || counter[j] > limit) continue;
        const uint16_t got = Rd16(m_FPGA_DUT_READ_REG[j]);
        const auto bits = static_cast<uint32_t>(std::popcount(static_cast<unsigned>((got ^ expected) & valueMask)));
        if (bits == 0) continue;
        counter[j] += bits;
        if (results != nullptr) results[j] = (k & kMaxCount) | (std::min<uint32_t>(counter[j], 0xFF) << 24);
    }
}

uint16_t NANDHardwareAPI::CountBits8(const uint8_t* data, uint32_t count, int32_t allowed, uint32_t* results) {
    // A negative allowance cannot be met by any count: it means none.
    const uint32_t limit = allowed < 0 ? 0u : static_cast<uint32_t>(allowed);
    uint32_t counter[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < count; ++k) {
        Wr16(m_FPGA_GANG_COMP_p, data[k]);
        const uint16_t mismatch = Rd16(m_FPGA_GANG_DATA_p);
        if (mismatch != 0) CountSocketErrors(mismatch, data[k], 0x00FF, k, limit, counter, results);
    }
    uint16_t over = 0;
    for (int j = 0; j < 4; ++j)
        if (counter[j] > limit) over |= static_cast<uint16_t>(1u << j);
    return over;
}

uint16_t NANDHardwareAPI::CountBits16(const uint16_t* data, uint32_t count, int32_t allowed, uint32_t* results) {
    const uint32_t limit = allowed < 0 ? 0u : static_cast<uint32_t>(allowed);
    uint32_t counter[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < count; ++k) {
        Wr16(m_FPGA_GANG_COMP_p, data[k]);
        const uint16_t mismatch = Rd16(m_FPGA_GANG_DATA_p);
        if (mismatch != 0) CountSocketErrors(mismatch, data[k], 0xFFFF, k, limit, counter, results);
    }
    uint16_t over = 0;
    for (int j = 0; j < 4; ++j)
        if (counter[j] > limit) over |= static_cast<uint16_t>(1u << j);
    return over;
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t count, int32_t allowed,
                                           uint32_t* results) {
    if (results != nullptr) std::fill(results, results + 4, 0u);
    if (data == nullptr) {
        if (count != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pData != NULL");
        return 0;
    }
    return CountBits8(data, count, allowed, results);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* data, uint32_t count, int32_t allowed,
                                            uint32_t* results) {
    if (results != nullptr) std::fill(results, results + 4, 0u);
    if (data == nullptr) {
        if (count != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pData != NULL");
        return 0;
    }
    return CountBits16(data, count, allowed, results);
}
