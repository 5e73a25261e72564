// Self-tests of the accelerated FPGA builds: the 16-bit port and data registers, then the
// page RAM, the address RAM and the second page buffer.
#include <cstdio>
#include <cstdlib>

#include "include/ByteOrder.h"
#include "nandhw/NANDHardwareAPI.h"
#include "nandhw/NandBus.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"

using namespace nandhw;

namespace {
// Kept for the whole program run: every test continues from the patterns the last one
// left.
constinit uint16_t g_regPatterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                        0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
constexpr int kRegRounds = 1000;
constexpr int kAddrRounds = 1000;
constexpr int kDataRounds = 100;
constexpr uint32_t kBufferWords = 2048;
constexpr uint32_t kAddrRamWords = 16;
constexpr uint32_t kZwWords = NANDHardwareAPI::ZW_PAGE_RAM_SIZE / 4;  // 4608
constexpr uint32_t kPatternCycle[8] = {0x12345678, 0, 0xFFFFFFFF, 0x55555555,
                                       0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};

uint32_t PatternWord(const unsigned char* buf, uint32_t k) { return LoadBE32(buf + 4 * k); }

// Writes words [from, from + n) of the pattern to consecutive RAM words at ram.
void CopyWords(BusAddr ram, const unsigned char* buf, uint32_t from, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) Wr32(ram + 4 * k, PatternWord(buf, from + k));
}

bool SameWords(BusAddr ram, const unsigned char* buf, uint32_t from, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k)
        if (Rd32(ram + 4 * k) != PatternWord(buf, from + k)) return false;
    return true;
}

bool AddressPatternHolds(BusAddr ram, uint32_t words, uint32_t factor) {
    for (uint32_t k = 0; k < words; ++k)
        if (Rd32(ram + 4 * k) != k * factor) return false;
    return true;
}

void FillAddressPattern(BusAddr ram, uint32_t words, uint32_t factor) {
    for (uint32_t k = 0; k < words; ++k) Wr32(ram + 4 * k, k * factor);
}

void ClearWords(BusAddr ram, uint32_t words) {
    for (uint32_t k = 0; k < words; ++k) Wr32(ram + 4 * k, 0);
}
}  // namespace

void NANDHardwareAPI::FPGARegisterTest() {
    dbgprintf("FPGARegisterTest\n");
    const BusAddr regs[7] = {m_FPGA_GANG_COMP_p,     m_FPGA_DUT_DATA_REG[0], m_FPGA_DUT_DATA_REG[1],
                             m_FPGA_DUT_DATA_REG[2], m_FPGA_DUT_DATA_REG[3], m_FPGA_DUT_DATA_MASK_REG,
                             m_FPGA_PIN_CTRL2_REG};
    uint16_t saved[7];
    for (int r = 0; r < 7; ++r) saved[r] = Rd16(regs[r]);

    int code = 0;
    for (int round = 0; round < kRegRounds; ++round) {
        for (int s = 0; s < 4; ++s) {
            for (int r = 0; r < 7; ++r) Wr16(regs[r], g_regPatterns[s + r]);
            for (int r = 0; r < 7; ++r) {
                const uint16_t got = Rd16(regs[r]);
                const uint16_t want = g_regPatterns[s + r];
                const bool differs = r == 6 ? (got & 0xFF) != (want & 0xFF) : got != want;
                if (differs) code = r + 1;
            }
        }
        for (auto& p : g_regPatterns) p = static_cast<uint16_t>(p + 1);
    }
    for (int r = 0; r < 7; ++r) Wr16(regs[r], saved[r]);

    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
    }
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
    dbgprintf("FPGATest_BRAM\n");
    const bool streaming = IsStreamingBuild();
    const bool second = m_FPGARev >= 4;
    const uint32_t bytes = streaming ? ZW_PAGE_RAM_SIZE : 2 * kBramBufferBytes;
    auto* buf = m_flashapi_p != nullptr ? static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(bytes)) : nullptr;
    if (buf == nullptr) {
        ExceptionThrow(ERR_ALG_RUNTIME, __LINE__, kFile, "FPGATest_BRAM: no memory for the test pattern");
        return;
    }
    const uint32_t words = bytes / 4;
    for (uint32_t k = 0; k < words; ++k) StoreBE32(buf + 4 * k, kPatternCycle[k % 8]);

    int code = 0;
    // Address test: every word holds its own multiple of the round.
    for (uint32_t i = 0; i < kAddrRounds && code == 0; ++i) {
        if (streaming) {
            FillAddressPattern(m_FPGA_BRAM_p, kZwWords, i);
            if (!AddressPatternHolds(m_FPGA_BRAM_p, kZwWords, i)) code = 2;
        } else {
            FillAddressPattern(m_FPGA_BRAM_p, kBufferWords, i);
            if (second) FillAddressPattern(m_FPGA_BRAM3_p, kBufferWords, i + 1);
            if (!AddressPatternHolds(m_FPGA_BRAM_p, kBufferWords, i))
                code = 1;
            else if (second && !AddressPatternHolds(m_FPGA_BRAM3_p, kBufferWords, i + 1))
                code = 2;
        }
    }
    // Data test: the pattern, changed by a fresh random value each round.
    for (int round = 0; round < kDataRounds && code == 0; ++round) {
        if (streaming) {
            CopyWords(m_FPGA_BRAM_p, buf, 0, kZwWords);
            if (!SameWords(m_FPGA_BRAM_p, buf, 0, kZwWords)) code = 3;
        } else {
            CopyWords(m_FPGA_BRAM_p, buf, 0, kBufferWords);
            CopyWords(m_FPGA_ADDR_RAM_p, buf, 0, kAddrRamWords);
            if (second) CopyWords(m_FPGA_BRAM3_p, buf, kBufferWords, kBufferWords);
            if (!SameWords(m_FPGA_BRAM_p, buf, 0, kBufferWords))
                code = 50;
            else if (!SameWords(m_FPGA_ADDR_RAM_p, buf, 0, kAddrRamWords))
                code = 51;
            else if (second && !SameWords(m_FPGA_BRAM3_p, buf, kBufferWords, kBufferWords))
                code = 52;
        }
        for (uint32_t k = 0; k < words; ++k)
            StoreBE32(buf + 4 * k, LoadBE32(buf + 4 * k) + static_cast<uint32_t>(std::rand()));
    }

    if (streaming) {
        ClearWords(m_FPGA_BRAM_p, kZwWords);
    } else {
        ClearWords(m_FPGA_BRAM_p, kBufferWords);
        ClearWords(m_FPGA_ADDR_RAM_p, kAddrRamWords);
        if (second) ClearWords(m_FPGA_BRAM3_p, kBufferWords);
    }
    m_flashapi_p->BufferFree(buf);

    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
    }
}
