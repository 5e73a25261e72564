// jobimage: writes the deterministic images the job table runs on.
//
//   jobimage FILE PAGES SEED
//
// FILE gets PAGES raw pages of main and spare bytes: pseudo-random bytes from SEED
// (xorshift), the bad-block mark position (spare byte 0) of every page erased, and every
// sixteenth page wholly erased, so that jobs also meet empty pages. PAGES need not fill
// whole blocks. Exit status 0 when the file was written, 2 on bad arguments or a failed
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

}  // namespace

int main(int argc, char** argv) {
    constexpr uint32_t kMaxPages = SimNand::kBlocks * SimNand::kPagesPerBlock;
    uint32_t pages = 0;
    uint32_t seed = 0;
    if (argc != 4 || !ParseNumber(argv[2], pages) || pages == 0 || pages > kMaxPages || !ParseNumber(argv[3], seed) ||
        seed == 0) {
        std::fprintf(stderr, "usage: jobimage FILE PAGES SEED   (PAGES 1-%u, SEED a non-zero 32-bit number)\n",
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
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    f.close();
    if (!f) {
        std::fprintf(stderr, "jobimage: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
