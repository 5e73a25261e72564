#pragma once
// Pieces shared by the MTK layouts: the writers of the pages that name physical blocks
// (boot-block records, list records, block tables, pattern values), the per-socket page
// builder, and the reader of numbers and records from the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"
#include "include/ByteOrder.h"

namespace mtkpages {

// Eight 64-byte boot records; in each the 16-bit values value(1) .. value(6) from byte 50.
template <class Value>
void WriteBootRecords(unsigned char* buf, Value value) {
    for (uint32_t g = 0; g < 8; ++g)
        for (uint32_t j = 1; j <= 6; ++j) StoreLE16(buf + 64 * g + 50 + 2 * (j - 1), static_cast<uint16_t>(value(j)));
}

// A 16-byte list record: the block at +8, the four-character tag at +12 (null keeps the
// page's bytes).
inline void WriteListRecord(unsigned char* rec, uint32_t block, const char* tag) {
    StoreLE32(rec + 8, block);
    if (tag != nullptr) std::memcpy(rec + 12, tag, 4);
}

// Page `page` of a block table of `entries` 32-bit entries, perPage a page: entry e holds
// value(e).
template <class Value>
void WriteBlockTablePage(unsigned char* buf, uint32_t perPage, uint32_t page, uint32_t entries, Value value) {
    const uint64_t first = uint64_t{page} * perPage;
    const uint64_t end = first + perPage < entries ? first + perPage : entries;
    for (uint64_t e = first; e < end; ++e) StoreLE32(buf + 4 * (e - first), value(e));
}

// The pattern page's value (bad blocks of its region + 12) at bytes 64 and 320.
inline void WritePatternValue(unsigned char* buf, uint32_t value) {
    StoreLE32(buf + 64, value);
    StoreLE32(buf + 320, value);
}

// The block order of an image whose first block carries its mapping table (attribute
// 0x40): the n entries turn by one place. firstToEnd: the first entry moves behind the
// others; else the last one moves in front of them.
template <class T>
void RotateImageBlocks(T* entries, size_t n, bool firstToEnd) {
    if (n < 2) return;
    if (firstToEnd) std::rotate(entries, entries + 1, entries + n);
    else std::rotate(entries, entries + n - 1, entries + n);
}

// Swaps the two bytes of every 16-bit unit of the first n bytes.
inline void SwapPairs(unsigned char* buf, uint32_t n) {
    for (uint32_t k = 0; k + 1 < n; k += 2) {
        const unsigned char t = buf[k];
        buf[k] = buf[k + 1];
        buf[k + 1] = t;
    }
}

// Per socket: the image page (as the base hands it out) changed by write(s, buf), handed
// out in DATA_MODE_SET; with swap the 16-bit units are swapped around the change.
template <class Write>
void BuildSocketPages(SocketPages& pages, BadBlockMgr& scheme, uint32_t blk, uint32_t page,
                      BadBlockMgr::DATA_MODE_E& mode, unsigned char** data, ImagePageInfo& win, bool swap,
                      Write write) {
    if (!pages.FillFromBase(scheme, blk, page, win)) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        unsigned char* buf = pages.Page(s);
        if (swap) SwapPairs(buf, pages.Bytes());
        write(s, buf);
        if (swap) SwapPairs(buf, pages.Bytes());
    }
    pages.HandOut(mode, data);
}

// Reads from the image as stored (every page main bytes then spare bytes). On a 16-bit
// device the image holds each 16-bit word with its bytes swapped: what is read is swapped
// back, so numbers decode little-endian on every host.
class ImageReader {
public:
    ImageReader(FlashProgAPI* host, uint32_t mainBytes, uint32_t spareBytes, bool swap16)
        : m_host(host), m_main(mainBytes), m_spare(spareBytes), m_swap(swap16) {}

    // Image offset of main-data byte L: every full page of main data before it adds a
    // spare area.
    uint64_t MainOffset(uint64_t L) const { return m_main == 0 ? L : L + (L / m_main) * m_spare; }
    // n bytes at image offset `offset`; false when the image ends first.
    bool Read(uint64_t offset, unsigned char* dst, uint32_t n) const {
        if (n == 0) return true;
        if (m_host == nullptr || offset > 0xFFFFFFFFu) return false;
        ImagePageInfo info{};
        info.beg_data_p = dst;
        if (m_host->ImageBufGet(static_cast<uint32_t>(offset), &info, n) < n) return false;
        if (m_swap) SwapPairs(dst, n);
        return true;
    }
    // n main-area bytes from image offset `offset` on, the spare areas stepped over; a
    // start inside a spare area moves to the next page. False when the image ends first.
    bool ReadMain(uint64_t offset, unsigned char* dst, uint32_t n) const {
        const uint64_t page = uint64_t{m_main} + m_spare;
        while (n > 0) {
            if (m_main == 0) return false;
            const uint64_t pos = offset % page;
            if (pos >= m_main) {
                offset += page - pos;
                continue;
            }
            const uint32_t take = static_cast<uint32_t>(m_main - pos < n ? m_main - pos : n);
            if (!Read(offset, dst, take)) return false;
            dst += take;
            n -= take;
            offset += take;
        }
        return true;
    }
    // The little-endian 32-bit number at image offset `offset` (read with its 16-bit pair
    // when the offset is odd on a 16-bit device).
    bool Word(uint64_t offset, uint32_t& value) const {
        unsigned char b[6] = {};
        const uint64_t at = m_swap ? offset & ~uint64_t{1} : offset;
        const uint32_t skip = static_cast<uint32_t>(offset - at);
        if (!Read(at, b, 4 + 2 * skip)) return false;
        value = LoadLE32(b + skip);
        return true;
    }

private:
    FlashProgAPI* m_host;
    uint32_t m_main;
    uint32_t m_spare;
    bool m_swap;
};

}  // namespace mtkpages
