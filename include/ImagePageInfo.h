#pragma once
// The host's description of the window of the image that an operation covers.
#include <cstdint>

struct ImagePageInfo {
    unsigned char* beg_data_p = nullptr;  // first byte of the window in memory
    unsigned char* end_data_p = nullptr;  // last byte of the window (inclusive)
    uint32_t offset_lo = 0;               // image byte offset of beg_data_p, low word
    uint32_t first_sector = 0;            // first logical block of the window
    uint32_t num_sectors = 0;             // blocks in the window
    uint32_t host_w5 = 0;                 // host's words, not read
    uint32_t host_w6 = 0;
    uint32_t offset_hi = 0;               // image byte offset, high word
    uint32_t image_mode = 0;              // 4 = image streamed from mass storage
    uint64_t offset64 = ~uint64_t{0};     // all ones = not set

    static constexpr uint32_t IMAGE_MODE_STREAM = 4;
};
