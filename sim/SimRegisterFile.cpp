/*
 * Keeps registers as single bytes in a sparse map, so accesses of different widths to the same
 * addresses agree. Bus accesses are counted first and then use the same Load and Store as the
 * uncounted accessors.
 */
#include "sim/SimRegisterFile.h"

namespace {
// Any width other than 8 or 16 is handled as 32.
unsigned BytesOf(unsigned width) { return width == 8 ? 1u : width == 16 ? 2u : 4u; }
}  // namespace

uint32_t SimRegisterFile::Load(BusAddr a, unsigned width) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t v = 0;
    for (unsigned i = 0; i < BytesOf(width); ++i) {
        auto it = m_bytes.find(a + i);
        v = (v << 8) | (it == m_bytes.end() ? 0u : it->second);
    }
    return v;
}

void SimRegisterFile::Store(BusAddr a, uint32_t v, unsigned width) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const unsigned n = BytesOf(width);
    // The highest byte goes first: 0x1234 at 16 bits puts 0x12 at a and 0x34 at a + 1.
    for (unsigned i = 0; i < n; ++i)
        m_bytes[a + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

uint32_t SimRegisterFile::BusRead(BusAddr a, unsigned width) {
    {
        // This lock must end before Load takes the same non-recursive mutex. The count belongs to
        // the start address alone.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reads[a];
    }
    return Load(a, width);
}

void SimRegisterFile::BusWrite(BusAddr a, uint32_t v, unsigned width) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_writes[a];
    }
    Store(a, v, width);
}

uint64_t SimRegisterFile::ReadCount(BusAddr a) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_reads.find(a);
    return it == m_reads.end() ? 0 : it->second;
}

uint64_t SimRegisterFile::WriteCount(BusAddr a) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_writes.find(a);
    return it == m_writes.end() ? 0 : it->second;
}

void SimRegisterFile::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.clear();
    m_reads.clear();
    m_writes.clear();
}
