// jobimage: writes the deterministic images the job table runs on.
//
//   jobimage FILE PAGES SEED [ubi]
//
// FILE gets PAGES raw pages of main and spare bytes: pseudo-random bytes from SEED
// (xorshift), the bad-block mark position (spare byte 0) of every page erased, and every
// sixteenth page wholly erased, so that jobs also meet empty pages. PAGES need not fill
// whole blocks. With `ubi` the image is one of the UBI container schemes (at least 12
// blocks): block 0 holds a container header (two partitions: image blocks 1-2 in physical
// blocks 0-3, UBI image blocks 3-6 in physical 4-11 with the blank blocks 7-10), and page
// 0 of image block 4 and of the blank blocks is erased, where the EC headers go. Exit
// status 0 when the file was written, 2 on bad arguments or a failed
// write.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sim/SimNand.h"

namespace {

bool ParseNumber(const char* text, uint32_t& out) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+' || *text == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

void PutLE32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// The container header of the UBI jobs and the erased pages its EC headers go to.
void PutUbiContainer(std::vector<uint8_t>& img) {
    const size_t blockBytes = size_t{SimNand::kPageBytes} * SimNand::kPagesPerBlock;
    const uint32_t entries[2][5] = {{0, 2, 0, 4, 0}, {2, 4, 4, 8, 1}};  // LStart, LSize, PStart, PSize, flag
    PutLE32(img.data() + 4, 2);
    for (int p = 0; p < 2; ++p) {
        for (int f = 0; f < 4; ++f) PutLE32(img.data() + 512 + 16 * p + 4 * f, entries[p][f]);
        img[752 + size_t(p)] = static_cast<uint8_t>(entries[p][4]);
    }
    for (size_t b : {4, 7, 8, 9, 10}) std::memset(img.data() + b * blockBytes, 0xFF, SimNand::kPageBytes);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr uint32_t kMaxPages = SimNand::kBlocks * SimNand::kPagesPerBlock;
    uint32_t pages = 0;
    uint32_t seed = 0;
    const bool ubi = argc == 5 && std::strcmp(argv[4], "ubi") == 0;
    if ((argc != 4 && !ubi) || !ParseNumber(argv[2], pages) || pages == 0 || pages > kMaxPages ||
        !ParseNumber(argv[3], seed) || seed == 0 || (ubi && pages < 12 * SimNand::kPagesPerBlock)) {
        std::fprintf(stderr,
                     "usage: jobimage FILE PAGES SEED [ubi]   (PAGES 1-%u, with ubi at least 768; SEED a non-zero "
                     "32-bit number)\n",
                     static_cast<unsigned>(kMaxPages));
        return 2;
    }
    std::vector<uint8_t> img(size_t{pages} * SimNand::kPageBytes);
    uint32_t x = seed;
    for (uint8_t& b : img) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    for (uint32_t p = 0; p < pages; ++p) {
        uint8_t* page = img.data() + size_t{p} * SimNand::kPageBytes;
        page[SimNand::kMainBytes] = 0xFF;
        if (p % 16 == 15) std::memset(page, 0xFF, SimNand::kPageBytes);
    }
    if (ubi) PutUbiContainer(img);
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    f.close();
    if (!f) {
        std::fprintf(stderr, "jobimage: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
