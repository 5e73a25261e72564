#pragma once
// The geometry of one simulated NAND device, and the presets the tests run on.
//
//   sim::SimGeometry g = sim::SimGeometry::Small512x16();
//   SimProgrammer prog;
//   SimFpga& fpga = prog.InstallFpga(0xF116, 5, g);   // four devices of that geometry
//   sim::ScopedDeviceFile file(g);                     // the engine's records for it
//
// Sizes are in bytes, whatever the bus width: a 16-bit device of 512 main bytes has 256
// main words. Page contents are kept as the bytes of the page; on a 16-bit device word k
// of a page is bytes 2k (bits 8-15) and 2k + 1 (bits 0-7), the order in which 16-bit
// words stand in the image.
//
// Addressing follows from the sizes the way a real part of that size is addressed:
//  - columns count bus words (bytes on 8-bit, words on 16-bit devices);
//  - small pages (512 main bytes): one column cycle; read is 0x00 (main area) or 0x50
//    (spare area, the column counts from the first spare word) followed by the address,
//    with no confirm command; the page is read at the last address cycle;
//  - large pages: two column cycles, read 0x00 address 0x30;
//  - two row cycles up to 65536 pages, three above.
//
// Factory bad-block marks (MarkFactoryBad) are written where such a part has them, in
// pages 0 and 1 of the block: spare byte 0 on 8-bit large pages, spare byte 5 on 8-bit
// small pages, spare word 0 (bytes 0 and 1) on 16-bit devices. The FMND1G08U3B's maker
// clears the whole spare area of those pages instead (MarkStyle::WholeSpare).
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SimGeometry {
    enum class MarkStyle : uint8_t {
        PartPosition,  // the mark byte or word where the part's family puts it
        WholeSpare,    // every spare byte of the mark pages 0x00
    };

    uint32_t mainBytes = 2048;    // 512, 1024, 2048, 4096 or 8192
    uint32_t spareBytes = 64;     // 16, 32, 64, 128, 224 or 448 (32 with 1024 only)
    uint32_t pagesPerBlock = 64;  // 32, 64, 128 or 256
    uint32_t blocks = 1024;       // 1 to 16384
    uint8_t busWidth = 8;         // 8 or 16
    std::vector<uint8_t> id = {0xF8, 0xF1, 0x80, 0x95, 0x40};  // ID read bytes, 1 to 8
    MarkStyle markStyle = MarkStyle::WholeSpare;

    static constexpr uint32_t kMaxBlocks = 16384;
    static constexpr uint32_t kMarkPages = 2;  // pages 0 and 1 carry the factory mark

    // ---- Presets ----
    // The FMND1G08U3B: 1024 blocks x 64 pages x (2048 + 64) bytes, 8-bit (the default).
    static SimGeometry Fmnd1g08u3b();
    // 512 + 16 bytes, 32 pages, 4096 blocks (64 MiB), 8-bit, small-page commands.
    static SimGeometry Small512x8();
    // The same array on a 16-bit bus (256 + 8 words a page).
    static SimGeometry Small512x16();
    // 2048 + 64 bytes, 64 pages, 1024 blocks on a 16-bit bus.
    static SimGeometry Large2048x16();
    // 1024 + 32 bytes (512 + 16 words), 64 pages, 1024 blocks on a 16-bit bus: 528
    // words a page take two column cycles and the large-page read (0x00 ... 0x30).
    static SimGeometry Large1024x16();
    // 4096 + 224 bytes, 128 pages, 4096 blocks (2 GiB), 8-bit.
    static SimGeometry Large4096x128();
    // 8192 + 448 bytes, 256 pages, 2048 blocks (4 GiB), 8-bit.
    static SimGeometry Large8192x256();
    // 2048 + 64 bytes, 64 pages, 16384 blocks (2 GiB, three row cycles), 8-bit.
    static SimGeometry Large2048x16384();

    // ---- What follows from the sizes ----
    uint32_t PageBytes() const { return mainBytes + spareBytes; }
    uint32_t BlockBytes() const { return PageBytes() * pagesPerBlock; }
    uint32_t WordBytes() const { return busWidth == 16 ? 2u : 1u; }
    uint32_t MainWords() const { return mainBytes / WordBytes(); }
    uint32_t SpareWords() const { return spareBytes / WordBytes(); }
    uint32_t PageWords() const { return PageBytes() / WordBytes(); }
    uint32_t Rows() const { return blocks * pagesPerBlock; }
    uint64_t TotalBytes() const { return uint64_t{BlockBytes()} * blocks; }
    bool SmallPage() const { return mainBytes <= 512; }
    unsigned ColumnCycles() const { return SmallPage() ? 1u : 2u; }
    unsigned RowCycles() const { return Rows() > 65536u ? 3u : 2u; }
    unsigned AddressCycles() const { return ColumnCycles() + RowCycles(); }
    // Spare byte offset and length of the factory mark (MarkStyle::PartPosition).
    uint32_t MarkSpareOffset() const { return busWidth == 8 && SmallPage() ? 5u : 0u; }
    uint32_t MarkBytes() const { return WordBytes(); }

    // Empty when SimNand can be this device, else what is wrong with it.
    std::string Check() const;
    // A short name for test names: "2048x64p64b1024x8" style, letters and digits only.
    std::string Name() const;

    bool operator==(const SimGeometry&) const = default;
};

}  // namespace sim
