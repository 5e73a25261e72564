// jobimage: writes the deterministic images the job table runs on.
//
//   jobimage FILE PAGES SEED [ubi | davinci | imx28 | bbt | mtkim]
//
// FILE gets PAGES raw pages of main and spare bytes: pseudo-random bytes from SEED
// (xorshift), the bad-block mark position (spare byte 0) of every page erased, and every
// sixteenth page wholly erased, so that jobs also meet empty pages. PAGES need not fill
// whole blocks. With `ubi` the image is one of the UBI container schemes (at least 12
// blocks): block 0 holds a container header (two partitions: image blocks 1-2 in physical
// blocks 0-3, UBI image blocks 3-6 in physical 4-11 with the blank blocks 7-10), and page
// 0 of image block 4 and of the blank blocks is erased, where the EC headers go. With
// `davinci` block 1 page 0 starts 00 ED AC A1 (the boot loader's signature); with `imx28`
// block 0 page 0 is a valid FCB (checksum and per-byte parity) and block 4 page 0 the
// DBBT page the boot scheme builds its tables from (at least 5 blocks each); with `bbt`
// page 0 of the last whole block begins "Bbt0", 0x01, 0xFF, the table head the i.MX ECC
// table layout builds its table on (a full-device image puts it on the device's last
// block, where the controller table schemes keep their tables); `mtkim` writes the worked
// MTK V310 IM file of the job tests instead (PAGES and SEED unused). Exit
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

#include "codecs/Imx28Boot.h"
#include "sim/SimNand.h"
#include "tests/support/MtkImFile.h"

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

void PutDaVinciSignature(std::vector<uint8_t>& img) {
    uint8_t* p = img.data() + size_t{SimNand::kPageBytes} * SimNand::kPagesPerBlock;
    const uint8_t head[4] = {0x00, 0xED, 0xAC, 0xA1};
    std::memcpy(p, head, 4);
}

// The FCB block at 12..523 of block 0 page 0, its parity at 524..1035; the DBBT page at
// block 4 page 0 with chunk 3 zero but for 0xFF at byte 2048.
void PutImx28Boot(std::vector<uint8_t>& img) {
    uint8_t* fcb = img.data();
    PutLE32(fcb + 12, Imx28CheckSum(fcb + 16, 508));
    for (size_t i = 0; i < 512; ++i) fcb[524 + i] = Imx28Hamming13_8(fcb[12 + i]);
    uint8_t* dbbt = img.data() + 4 * size_t{SimNand::kPageBytes} * SimNand::kPagesPerBlock;
    std::memcpy(dbbt + 14, "DBBT", 4);
    std::memset(dbbt + 1585, 0x00, 2097 - 1585);
    dbbt[2048] = 0xFF;
}

void PutTableHead(std::vector<uint8_t>& img) {
    const size_t blockBytes = size_t{SimNand::kPageBytes} * SimNand::kPagesPerBlock;
    const uint8_t head[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    std::memcpy(img.data() + (img.size() / blockBytes - 1) * blockBytes, head, sizeof head);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr uint32_t kMaxPages = SimNand::kBlocks * SimNand::kPagesPerBlock;
    uint32_t pages = 0;
    uint32_t seed = 0;
    const bool ubi = argc == 5 && std::strcmp(argv[4], "ubi") == 0;
    const bool davinci = argc == 5 && std::strcmp(argv[4], "davinci") == 0;
    const bool imx28 = argc == 5 && std::strcmp(argv[4], "imx28") == 0;
    const bool bbt = argc == 5 && std::strcmp(argv[4], "bbt") == 0;
    const bool mtkim = argc == 5 && std::strcmp(argv[4], "mtkim") == 0;
    const bool boot = davinci || imx28;
    if ((argc != 4 && !ubi && !boot && !bbt && !mtkim) || !ParseNumber(argv[2], pages) || pages == 0 || pages > kMaxPages ||
        !ParseNumber(argv[3], seed) || seed == 0 || (ubi && pages < 12 * SimNand::kPagesPerBlock) ||
        (boot && pages < 5 * SimNand::kPagesPerBlock) || (bbt && pages < SimNand::kPagesPerBlock)) {
        std::fprintf(stderr,
                     "usage: jobimage FILE PAGES SEED [ubi | davinci | imx28 | bbt | mtkim]   (PAGES 1-%u, with ubi at "
                     "least 768, with davinci or imx28 at least 320, with bbt at least 64; SEED a non-zero 32-bit number)\n",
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
    if (davinci) PutDaVinciSignature(img);
    if (imx28) PutImx28Boot(img);
    if (bbt) PutTableHead(img);
    if (mtkim) img = testsupport::BuildImFile(testsupport::ImExampleSpec());
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    f.close();
    if (!f) {
        std::fprintf(stderr, "jobimage: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
