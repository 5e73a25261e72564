#pragma once
// The host's side of a job on the simulated programmer, as nandprog, the benchmarks and
// the tests play it: the windows of the image handed to Program and Verify, and the
// socket a read takes its data from.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "include/FlashAlg64.h"
#include "include/ImagePageInfo.h"
#include "sim/SimFpga.h"
#include "sim/SimNand.h"

namespace hostjob {

constexpr uint32_t kBlockBytes = SimNand::kPageBytes * SimNand::kPagesPerBlock;
constexpr uint32_t kWindowBlocks = 64;  // the host hands the image over in windows

// An image of `blocks` image blocks of pseudo-random data (xorshift from `seed`), with
// the bad-block mark position (spare byte 0) of every page erased.
inline std::vector<uint8_t> GeneratedImage(uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img(size_t{blocks} * kBlockBytes);
    uint32_t x = seed;
    for (uint8_t& b : img) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    for (size_t p = 0; p < size_t{blocks} * SimNand::kPagesPerBlock; ++p)
        img[p * SimNand::kPageBytes + SimNand::kMainBytes] = 0xFF;
    return img;
}

// Image blocks [first, first + blocks) of an image held in `image`.
inline ImagePageInfo ImageWindow(uint8_t* image, uint32_t first, uint32_t blocks,
                                 uint64_t blockBytes = kBlockBytes) {
    const uint64_t offset = uint64_t{first} * blockBytes;
    ImagePageInfo w{};
    w.beg_data_p = image + offset;
    w.end_data_p = image + offset + uint64_t{blocks} * blockBytes - 1;
    w.offset_lo = static_cast<uint32_t>(offset);
    w.offset_hi = static_cast<uint32_t>(offset >> 32);
    w.offset64 = offset;
    w.first_sector = first;
    w.num_sectors = blocks;
    return w;
}

// Program or verify the whole image, window by window, each window in `mode`
// (ImagePageInfo::IMAGE_MODE_STREAM when the host streams the image); the first failing
// result.
inline int InWindows(AlgImagePaging& paging, std::vector<uint8_t>& image, bool program,
                     uint32_t windowBlocks = kWindowBlocks, uint32_t mode = 0) {
    const uint32_t blocks = static_cast<uint32_t>(image.size() / kBlockBytes);
    int r = 0;
    for (uint32_t first = 0; first < blocks && r == 0; first += windowBlocks) {
        ImagePageInfo w = ImageWindow(image.data(), first, std::min(windowBlocks, blocks - first));
        w.image_mode = mode;
        r = program ? paging.Program(w) : paging.Verify(w);
    }
    return r;
}

// A read of window w from host socket 1..4: the host puts the FPGA in single-socket
// mode with that socket as the read socket for the read's duration.
inline int ReadFromSocket(AlgImagePaging& paging, SimFpga& fpga, int hostSocket, ImagePageInfo& w) {
    const uint32_t index = static_cast<uint32_t>(4 - hostSocket);
    fpga.SetReg(6, (fpga.Reg(6) & ~0x300u) | (index << 8));
    fpga.SetReg(5, fpga.Reg(5) | 0x200u);
    const int r = paging.Read(w);
    fpga.SetReg(5, fpga.Reg(5) & ~0x200u);
    return r;
}

// The first `blocks` image blocks read from host socket 1..4 into `out`.
inline int ReadImage(AlgImagePaging& paging, SimFpga& fpga, int hostSocket, std::vector<uint8_t>& out,
                     uint32_t blocks) {
    out.resize(size_t{blocks} * kBlockBytes);
    ImagePageInfo w = ImageWindow(out.data(), 0, blocks);
    return ReadFromSocket(paging, fpga, hostSocket, w);
}

}  // namespace hostjob
