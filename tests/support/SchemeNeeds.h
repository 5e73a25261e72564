#pragma once
// What each registered scheme needs before a plain job can run it on the default
// device: shared by the path-equivalence table and the scheme benchmark.
#include <array>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Mm2012Settings.h"
#include "MtkFileTransImage.h"
#include "MtkImFile.h"
#include "MtkWctImage.h"
#include "PartitionSettings.h"
#include "UbiImage.h"

namespace testsupport {

// What a registered scheme needs before a plain job can run it: the settings it requires
// and the first block its layout lets be bad (blocks it requires good). A scheme that
// needs nothing has no row. Each scheme family adds its rows here.
struct SchemeNeeds {
    uint32_t id;
    std::map<std::string, uint32_t> settings;
    uint32_t firstBadAllowed = 0;
    // A layout defined only for other geometries: the error it reports on this device,
    // where its job writes nothing but the factory marks, on every path alike.
    const char* refusesThisDevice = nullptr;
    // What the image must carry on the default device (2112-byte pages, 64 a block): the
    // hook writes it into the job's image and may grow it.
    std::function<void(std::vector<uint8_t>& image)> image = nullptr;
    // 0: the row is for the default device. Else for a device of this many blocks (the
    // default's geometry otherwise), where the path-equivalence job runs the scheme: a layout
    // that needs the image over the whole device stays short there.
    uint32_t blocks = 0;
};

// The three settings of the boot/code and EFS layouts.
inline std::map<std::string, uint32_t> EfsSettings(uint32_t bootBlocks, uint32_t imageStart, uint32_t deviceStart) {
    return {{"EFS: Boot/Code Partition Size", bootBlocks},
            {"EFS: Image Start block", imageStart},
            {"EFS: Device Start block", deviceStart}};
}

// The serial-number regions' settings, all eight unused.
inline std::map<std::string, uint32_t> SnsSettings() {
    std::map<std::string, uint32_t> s;
    for (unsigned n = 1; n <= 8; ++n) {
        s["SNS Partition " + std::to_string(n) + " Start"] = 0xFFFFFFFFu;
        s["SNS Partition " + std::to_string(n) + " Size"] = 0;
    }
    return s;
}

// A v2.1 layout's settings: "QMP Max Partitions" = 2, "QMP Data Offset" = 0, partition 0
// = blocks 0..9 with six image blocks, partition 1 unused; with `more` added.
inline std::map<std::string, uint32_t> V21Settings(const std::map<std::string, uint32_t>& more = {}) {
    std::map<std::string, uint32_t> s = PartitionSettings({{0, 9, 6}}, "QMP", 2, 0);
    s["QMP Max Partitions"] = 2;
    s["QMP Data Offset"] = 0;
    for (const auto& [name, value] : more) s[name] = value;
    return s;
}

// A UBI container for the plain jobs: block 0 the header; image block 1 and 2 the plain
// partition in physical 0..3, image blocks 3..6 the UBI partition in physical 4..11, its
// blank blocks logical 7..10. Image block 4 (a UBI data block) and the blank blocks have
// an erased page 0, so that every scheme of the family writes its EC page there.
inline void UbiJobImage(std::vector<uint8_t>& image) {
    constexpr size_t kPage = 2112, kBlock = kPage * 64;
    // Grown by repeating its blocks, whose factory-mark bytes are erased.
    const size_t old = image.size() / kBlock * kBlock;
    if (old != 0 && image.size() < 12 * kBlock) {
        image.resize(12 * kBlock);
        for (size_t i = old; i < image.size(); ++i) image[i] = image[i % old];
    }
    std::fill(image.begin(), image.begin() + 1024, 0xFF);
    PutUbiContainer(image, 2, {{0, 2, 0, 4, 0}, {2, 4, 4, 8, 1}});
    for (size_t b : {4, 7, 8, 9, 10}) std::fill_n(image.begin() + long(b * kBlock), kPage, 0xFF);
}

// The MBBS partitions {Start, Length, Size}, from partition 0.
inline std::map<std::string, uint32_t> MbbsSettings(const std::vector<std::array<uint32_t, 3>>& parts) {
    std::map<std::string, uint32_t> s;
    for (size_t n = 0; n < parts.size(); ++n) {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(n) + " ";
        s[p + "Start"] = parts[n][0];
        s[p + "Length"] = parts[n][1];
        s[p + "Size"] = parts[n][2];
    }
    return s;
}

inline std::map<std::string, uint32_t> WithSetting(std::map<std::string, uint32_t> s, const char* name,
                                                   uint32_t value) {
    s[name] = value;
    return s;
}

// A GBBM v2.2 layout: RBA of 24 blocks at the device end, UBA and unlocked area from
// block 0, no partition entry.
inline std::map<std::string, uint32_t> Gbbm22Settings() {
    return {{"NumOfPartEntry", 0},         {"Unlocked area: Start block", 0}, {"RBA area: Start block", 1000},
            {"RBA area: Number of blocks", 24}, {"UBA area: Start block", 0},      {"EPIAID", 1},
            {"EPIASize", 0}};
}

// The GBBM v2.2 layouts with partitions from the settings: none given, entries in blocks;
// RBA of 24 blocks at the device end. ADI: boot area of 4 blocks, unlocked area from 8.
inline std::map<std::string, uint32_t> GbbmPiaSettings() {
    return {{"Partition Table Format start size", 0}, {"Unlocked area: Start block", 0}, {"RBA area: Start block", 1000},
            {"RBA area: Number of blocks", 24},        {"UBA area: Start block", 0}};
}
inline std::map<std::string, uint32_t> GbbmAdiSettings() {
    return {{"Partition Table Format start size", 0}, {"Unlocked area: Start block", 8}, {"RBA area: Start block", 1000},
            {"RBA area: Number of blocks", 24},        {"BootCode SizeBlock", 4}};
}

inline std::map<std::string, uint32_t> Gbbm2Settings() {
    return {{"Unlocked area: Start block", 0}, {"RBA area: Start block", 1000}, {"RBA area: Number of blocks", 24},
            {"UBA area: Start block", 0},      {"OS: Start block", 0},           {"OS: Number of blocks", 0}};
}

// The i.MX ECC table layout (0xAD) on a device of `blocks` blocks (2112-byte pages, 64 a
// block): one table partition over the device with six image blocks from 0; the image,
// grown to the whole device, carries the table head in its last block.
inline SchemeNeeds ImxEccNeeds(uint32_t blocks) {
    SchemeNeeds n{0xAD, PartitionSettings({{0, blocks - 1, 6}})};
    n.image = [blocks](std::vector<uint8_t>& image) {
        constexpr size_t kBlock = size_t{2112} * 64;
        image.resize(blocks * kBlock, 0xFF);
        const uint8_t head[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
        std::copy(head, head + 6, image.begin() + long((blocks - 1) * kBlock));
    };
    n.blocks = blocks == 1024 ? 0 : blocks;
    return n;
}

// The MTK V310 layout takes everything from an IM file: the job's image becomes one of
// its size (at least 6 blocks) with boot image 0 on blocks 1..2 and a CBR image of one
// CBR block pair from block 3; the mark check on the image is off (its sector layout puts
// data at the mark, so later power-ups take the scheme's own mark check, "bad block
// detection" 2); every page it hands out is a converted copy, which the streaming path
// cannot bring, so the job goes the batch path.
inline SchemeNeeds MtkV310Needs() {
    SchemeNeeds n{0xE8, {{"Check BB Marker In DataFile", 0}, {"bad block detection", 2}, {"Disable Zoomwell", 1}}};
    n.image = [](std::vector<uint8_t>& image) {
        ImFileSpec spec;
        spec.blocks = std::max<uint32_t>(6, static_cast<uint32_t>(image.size() / (size_t{2112} * 64)));
        spec.boot = {{1, 2, 0, 0}};
        spec.images = {{3, 3, 0, 0}};
        spec.cbrCount = 1;
        for (uint32_t b = 0; b < 1024; ++b) spec.ctrl.push_back(b);
        image = BuildImFile(spec);
    };
    return n;
}

// The i.MX31 boot-area layout (0x86) on a 32-block device allowing 8 bad blocks: the image
// over the whole device, its block 28 (the boot area) starting with the signature, every
// entry in use with key 0 and block 0.
inline SchemeNeeds Mx31BootNeeds() {
    SchemeNeeds n{0x86, {{"BB: max allowed", 8}}};
    n.image = [](std::vector<uint8_t>& image) {
        constexpr size_t kBlock = size_t{2112} * 64;
        image.resize(32 * kBlock, 0xFF);
        const auto area = image.begin() + long(28 * kBlock);
        std::fill_n(area, 1024, 0x00);
        const uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::copy(signature, signature + 4, area);
    };
    n.blocks = 32;
    return n;
}

// The i.MX51 2K-page layout (0xc5) on a 32-block device: one partition in bytes over
// blocks 0..9 with six blocks of data; the image over the whole device, whose last two
// blocks hold the tables.
inline SchemeNeeds Imx51TableNeeds() {
    constexpr uint32_t kBlock = 2048 * 64;
    SchemeNeeds n{0xC5,
                  {{"BB: max allowed", 8},
                   {"SMP Partition Number", 1},
                   {"SMP Partition 1 Start", 0},
                   {"SMP Partition 1 End", 10 * kBlock - 1},
                   {"SMP Partition 1 Length", 6 * kBlock}}};
    n.image = [](std::vector<uint8_t>& image) { image.resize(size_t{32} * 2112 * 64, 0xFF); };
    n.blocks = 32;
    return n;
}

// The SG table layouts read the factory mark at spare byte 48: the image carries 0xFF
// there on every page, so that the data-file mark check passes.
inline SchemeNeeds SgTableNeeds(uint32_t id, std::map<std::string, uint32_t> settings) {
    SchemeNeeds n{id, std::move(settings)};
    n.image = [](std::vector<uint8_t>& image) {
        for (size_t at = 0; at + 2112 <= image.size(); at += 2112) image[at + 2048 + 48] = 0xFF;
    };
    return n;
}

// The engine allows `count` bad blocks a device.
inline SchemeNeeds WithBadAllowed(SchemeNeeds n, uint32_t count) {
    n.settings["BB: max allowed"] = count;
    return n;
}

// The GXO layout of a small device: "MB" 0..1, "IP" 2..3, "SO" 4..9, "RO" 10..15, "SB"
// 16..20 (substitutes 16..19), the others unused.
inline std::map<std::string, uint32_t> GxoSettings() {
    struct P {
        uint32_t start, end, size;
        const char* id;
    };
    const P parts[] = {{0, 1, 1, "MB"}, {2, 3, 1, "IP"}, {4, 9, 4, "SO"}, {10, 15, 4, "RO"}, {16, 20, 0, "SB"}};
    std::map<std::string, uint32_t> s;
    for (uint32_t i = 0; i < 16; ++i) {
        const P p = i < 5 ? parts[i] : P{0xFFFFFFFFu, 0xFFFFFFFFu, 0, "  "};
        const std::string n = "GXO Partition " + std::to_string(i + 1) + " ";
        s[n + "Start"] = p.start;
        s[n + "End"] = p.end;
        s[n + "Size"] = p.size;
        s[n + "ID"] = uint32_t(uint8_t(p.id[0])) << 8 | uint8_t(p.id[1]);
    }
    return s;
}

inline const std::vector<SchemeNeeds>& SchemeNeedsRows() {
    static const std::vector<SchemeNeeds> rows = {
        {0x3C, {{"Bad Block Marker Offset", 0}}},
        {0x58, {}, 10},  // blocks 0 to 9 must be good
        {0x5E, {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 0}}},
        {0x6B, {{"Blocks of Private Area", 1000}}},  // the image lies within the private area
        {0x5D,
         {{"PMP: BootCode Parition MaxBB", 3},
          {"PMP: Tokens Parition MaxBB", 3},
          {"PMP: Tokens Parition Physical Block starts", 8},
          {"PMP: OS Image Parition Physical Block starts", 16}}},
        // Two partitions of three image blocks, the second from physical block 8.
        {0xD5,
         {{"Partition 0 Physical Start", 0},
          {"Partition 0 Data Size", 3 * 64 * 2048},
          {"Partition 1 Physical Start", 8 * 64 * 2048},
          {"Partition 1 Data Size", 3 * 64 * 2048}}},
        {0xE1, {{"RBA area: Number of blocks", 20}}},
        {0x11E, {{"MON: Number of Reserved blocks", 20}}},
        {0x6C, {{"MON: Number of Reserved blocks", 16}}},
        {0xC9, {{"MON: Number of Reserved blocks", 16}}},
        {0xE6, {{"MON: Number of Reserved blocks", 16}}},
        {0xE9, {{"MON: Number of Reserved blocks", 16}}},
        {0xF8, {{"MON: Number of Reserved blocks", 16}}},
        // One boot loader in block 1, the RAW area from block 4 (moved past the bad
        // blocks 4 and 5 of the plain jobs), an RSC window from block 40.
        {0x11F, Mm2012Settings({{0x20000000, 1, 0, 4096}, {0x30000000, 4}, {0x40000001, 40, 0, 4096}})},
        // Multi-partition layouts: all 48 partition settings; partition 1 holds the six
        // image blocks in blocks 0..9, the other blocks are switched off.
        {0x1A, PartitionSettings({{0, 9, 6}})},
        {0xA7, PartitionSettings({{0, 9, 6}})},
        {0x100, PartitionSettings({{0, 9, 6}})},
        {0x124, PartitionSettings({{0, 9, 6}})},
        {0x126, PartitionSettings({{0, 9, 6}})},
        {0x128, PartitionSettings({{0, 9, 6}})},
        {0x69, PartitionSettings({{0, 9, 6}})},
        {0x88, PartitionSettings({{0, 9, 6}}, "IMP")},
        {0xD9, PartitionSettings({{0, 9, 6}})},
        {0xE7, PartitionSettings({{0, 9, 6}})},
        {0x11B, PartitionSettings({{0, 9, 6}}, "MMP")},
        {0x127, PartitionSettings({{0, 9, 6}})},
        // Boot/code and EFS layouts: two boot/code blocks, image block 2 as padding and the
        // file system (image blocks 3..5) from block 12, above the low bad blocks, so the
        // job reaches every part of the layout; the default start, the last block, may be bad.
        {0x9, EfsSettings(2, 3, 12)},
        {0x38, EfsSettings(2, 3, 12)},
        {0x2B, EfsSettings(2, 3, 12)},
        {0x99, PartitionSettings({{0, 9, 6}})},
        {0x56, PartitionSettings({{0, 9, 6}})},  // remapped blocks 0..9: device blocks 992..1001
        {0x103, PartitionSettings({{0, 9, 6}})},
        {0xBE, PartitionSettings({{0, 9, 6}})},
        {0xDD, PartitionSettings({{0, 9, 6}})},  // one partition: no valid-page count
        {0x9A, PartitionSettings({{0, 9, 6}})},
        {0x109, PartitionSettings({{0, 9, 6}}, "QMP", 256)},
        {0x114, PartitionSettings({{0, 9, 6}}, "QMP", 256)},
        // The v2.1 layouts: two partitions named from 0, no data offset; partition 0 holds
        // the six image blocks in blocks 0..9.
        {0x73, V21Settings()},
        {0x10A, V21Settings()},
        {0x125, V21Settings()},
        {0x132, V21Settings()},
        {0xB6, V21Settings()},
        // With a limitation area over partition 0 that allows its bad blocks.
        {0x12A, V21Settings({{"BBL Partition 1 Start", 0},
                             {"BBL Partition 1 End", 9},
                             {"BBL Partition 1 Maximum Num of BB Allowed", 4}})},
        {0x74, PartitionSettings({{0, 9, 6}})},
        {0x72, PartitionSettings({{0, 9, 6}})},
        {0x81, PartitionSettings({{0, 9, 6}})},
        {0xDB, PartitionSettings({{0, 9, 6}})},
        // Its boot page codes cover the mark byte of block 0: the image is not checked
        // for marks.
        {0x105, WithSetting(PartitionSettings({{0, 9, 6}}), "Check BB Marker In DataFile", 0)},
        {0xED, PartitionSettingsWithAttributes({{0, 9, 6}})},
        // MTK File Trans: code partitions 0..1 and 2..3 (a block table in block 2), the
        // FS area from block 8 without FS blocks (its pattern block past the image).
        {0x63, MtkSettings({{0, 2, 1, 0}, {2, 2, 1, 1}, {8, 256, 0, 0}})},
        // MTK FDM 4.5 the same way, with the super block in block 2.
        {0x9D, MtkFdm45Settings({{0, 2, 1, 0}, {2, 2, 1, 0}, {8, 256, 0, 0}}, 1, 0)},
        // MTK WCT, layout 3 without a file-system area: two partitions of three blocks (the
        // list in block 3's last page, a block table in none).
        {0xB2, WctSettings({{0, 3}, {3, 3}}, 3)},
        {0xB9, WctSettings({{0, 3}, {3, 3}}, 3)},
        MtkV310Needs(),
        // Controller table layouts: tables off, so the one partition is a data partition
        // (with tables on the last partition must end at the last block).
        {0xDC, WithSetting(PartitionSettings({{0, 9, 6}}), "BBT Enabled", 1)},
        // One partition: no table pages, a plain partition image.
        {0xA0, PartitionSettings({{0, 9, 6}})},
        // U-Boot tables fixed in the last two blocks: data below them.
        {0xB8, PartitionSettings({{0, 9, 6}})},
        // MECC tables off: one data partition; IECC has no tables.
        {0xEA, WithSetting(PartitionSettings({{0, 9, 6}}), "BBT Enabled", 1)},
        {0x101, PartitionSettings({{0, 9, 6}})},
        // MBBS: partition 0 fixed (blocks 0..9, six image blocks), partition 1 an empty pair.
        {0xF3, MbbsSettings({{0, 6, 10}, {10, 0, 2}})},
        // MBBS BCH-4: partition 0 in groups of three (blocks 0..8, six image blocks).
        {0xF9, MbbsSettings({{0, 6, 9}})},
        // Tables always on: the table partition ends at the last block.
        {0xFC, PartitionSettings({{0, 9, 6}, {1020, 1023, 4}})},
        // i.MX28 boot layout without a DBBT: an in-place partition.
        {0x119, PartitionSettings({{0, 9, 6}})},
        // Boot layout: an in-place partition, and the boot loader's signature in block 1.
        Mx31BootNeeds(),
        // 4096 + 224-byte pages only.
        {0xB1, {}, 0, "40: "},
        Imx51TableNeeds(),
        // Fixed maps of devices of 2037 blocks and more.
        {0x33, {}, 0, "553: Device too small for the Voicemate2 map"},
        {0x41, {{"Voicemate2 - language cnt", 4}}, 0, "553: Device too small for the Voicemate2 map"},
        {0x11C, PartitionSettings({{0, 9, 6}}), 0, nullptr,
         [](std::vector<uint8_t>& image) {
             const size_t at = size_t{2112} * 64 + 1;
             if (image.size() < at + 3) image.resize(at + 3, 0xFF);
             image[at] = 0xED;
             image[at + 1] = 0xAC;
             image[at + 2] = 0xA1;
         }},
        // Tables always on: one table partition over the device, its image blocks from 0;
        // the image's last block carries the table head its table page is built on.
        ImxEccNeeds(1024),
        // The same on a 32-block device, for the path-equivalence job, with the default
        // device's 20 bad blocks allowed (32 blocks allow one).
        WithBadAllowed(ImxEccNeeds(32), 20),
        // The top four blocks are the reserved table area, outside every partition.
        {0x10E, PartitionSettings({{0, 9, 6}})},
        // Tables are never read back: the marks are scanned ("bad block detection" 1 fails
        // every socket).
        {0x121, WithSetting(WithSetting(PartitionSettings({{0, 9, 6}}), "BBT Enabled", 1), "bad block detection", 2)},
        {0x130, WithSetting(WithSetting(PartitionSettings({{0, 9, 6}}), "BBT Enabled", 1), "bad block detection", 2)},
        // Block heads in partitions 2 and 3 (the default); the tables on the two highest
        // good blocks, pre-programmed from page 0 of the image's last blocks.
        // Spare byte 0 of its pages is a check byte: the image mark check is off.
        {0x4B, WithSetting(PartitionSettings({{0, 9, 6}, {10, 19, 3}, {20, 29, 3}}), "Check BB Marker In DataFile", 0), 0,
         nullptr, nullptr, 32},
        // The table block is the device's last: the job runs on a 32-block device.
        {0x75, PartitionSettings({{0, 9, 6}}, "SMP"), 0, nullptr, nullptr, 32},
        // The roles: table 0..1, IPL 2..3 (good), range 4..15, substitutes 16..19.
        {0x12C, GxoSettings(), 4, nullptr, nullptr, 32},
        {0x123, PartitionSettings({{0, 9, 6}}), 0, "553: Page Size is not supported"},
        // Its table partition from block 2 keeps the image short on the paired-plane device.
        {0xB7,
         {{"SPWT:Table Partition Start Block", 2},
          {"SPWT:Table Partition Block Number", 3776},
          {"SPWT:Data Partition Start Block", 0},
          {"SPWT:Free Block Numer", 208}},
         0,
         "553: Skip in Partitions with Table needs 4096+128-byte pages and 128 pages per block"},
        // UBI containers: the layout travels in the image.
        {0x11A, {}, 0, nullptr, UbiJobImage},
        {0x104, {}, 0, nullptr, UbiJobImage},
        {0xFA, {}, 0, nullptr, UbiJobImage},
        {0xFD, {}, 0, nullptr, UbiJobImage},
        {0x5F, Gbbm22Settings()},
        {0x70, Gbbm22Settings()},
        {0x4D, GbbmPiaSettings()},
        {0xAC, GbbmAdiSettings()},
        // GBBM2: its special blocks (logical 1000-1002, beyond this job's image) have no
        // layout on 2048-word pages; the job programs the image blocks alone.
        {0x21, Gbbm2Settings()},
        // GBBM2 with the PCB blocks in the image: the LPCB the block after UPCB 2.
        {0x1C, WithSetting(Gbbm2Settings(), "LPCB location in image file", 0)},
        // GBBM2 for XSR: as GBBM2, the image blocks alone on this device.
        {0x106, GbbmPiaSettings()},
        // The Windows CE remap table holds one entry a 16-bit device word.
        {0x10, {}, 0, "552: BBFI table needs 16-bit device words"},
        // Partitions in pages: blocks 0..9 with six image blocks.
        {0x42, SmpPartitionSettings({{0, 9, 6}})},
        // PocketMory's status page is page 126: this device's 64-page blocks are refused.
        {0x6F, {}, 0, "552: PocketMory needs more than 126 pages per block"},
        // Reserved-block-area tables: LGE25/22 need 2048/4096 blocks; BCM and HYUNDAI write
        // their tables in blocks 960/991 and 1022/1023, which a six-block image does not
        // reach (their jobs are rows of the RBA end-to-end table and job-table lines on a
        // full-device image); LGE14's table block 0 holds 0x00 at the mark position, so the
        // image's marks are not checked.
        {0x113, {}, 0, "553: RBA area exceeds device size."},
        {0x118, {}, 0, "553: RBA area exceeds device size."},
        {0x115, {{"Check BB Marker In DataFile", 0}}},
        {0xC1, {}, 0, "553: Image blks do not reach the table blocks"},
        {0xDA, {}, 0, "553: Image blks do not reach the table blocks"},
        // WSP's special blocks are the last two good blocks of the device.
        {0x94, {{"Bad Block Table Size", 40}, {"Bit Mask Table Size", 128}}, 0,
         "553: Image blks do not reach the table blocks"},
        // FlashFX Tera: the header page's code position is required.
        {0x107, {{"ECC store from", 32}}},
        // Composites: the Monahans front's reserve; the QMP front's last partition holds
        // the FlashFX sub-device.
        {0xEC, {{"MON: Number of Reserved blocks", 5}}},
        {0x117, V21Settings({{"QMP Partition 1 Start", 10}, {"QMP Partition 1 End", 1023}, {"QMP Partition 1 Length", 0}})},
        {0x78, SmpPartitionSettings({{0, 9, 6}})},
        {0x95, SmpPartitionSettings({{0, 9, 6}})},
        {0xD7, SmpPartitionSettings({{0, 9, 6}})},
        // Four boot blocks and two file-system blocks.
        {0xCB, {{"Phoenix FileSystem Partition Length", 2}}},
        // The head's nine partitions, one block each.
        {0x10B, PartitionSettings({{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}, {6, 6, 1},
                                   {7, 7, 1}, {8, 8, 1}},
                                  "QMP", 9)},
        {0x10D, SnsSettings()},
        // Pantech: the six image blocks are the boot partition's data.
        {0x76, {{"Pantech_Skip: Boot and DMSS Size (in blocks)", 6}}},
        // ADI HiFFS: the map copies are logical 1002 and 1003, beyond a six-block image.
        {0xA3, {{"HiFFS Version", 0}, {"BootCode SizeBlock", 4}}, 0, "553: Image blks do not reach the table blocks"},
        // Lexmark's block 0 holds 0x00 at the mark position and must be good.
        {0xDE,
         {{"Lex: Manufactory ID", 0x2C},
          {"Lex: Device ID", 0xF1},
          {"Lex: Number of Reserved blocks", 24},
          {"Check BB Marker In DataFile", 0}},
         1},
        // ICERA's header copies 0..3 allow no bad block.
        {0x98, {}, 4},
        {0xF0, {}, 4},
        // Mixed style: one skipping partition over the job's blocks.
        {0x9C,
         {{"QMP Partition 1 Start", 0},
          {"QMP Partition 1 End", 9},
          {"QMP Partition 1 Length", 6},
          {"QMP Partition 1 Attribute", 0xFFFF0001}}},
        SgTableNeeds(0xE3, {{"Hardware ECC", 0}}),
        SgTableNeeds(0xF4, WithSetting(PartitionSettingsWithAttributes({{0, 9, 6}}), "Hardware ECC", 0)),
        {0x110, PartitionSettingsWithAttributes({{0, 9, 6}})},
        {0x12F, PartitionSettingsWithAttributes({{0, 9, 6}})},
        // Defined for 2048 + 128 pages only.
        SchemeNeeds{0x12E, {}, 0, "553: Current only support 2048+128 8bit."},
    };
    return rows;
}

// The row of scheme `id` for a device of `blocks` blocks (0: the default device): that
// device's row if the scheme has one, else the default device's.
inline SchemeNeeds NeedsOf(uint32_t id, uint32_t blocks = 0) {
    if (blocks != 0)
        for (const SchemeNeeds& n : SchemeNeedsRows())
            if (n.id == id && n.blocks == blocks) return n;
    for (const SchemeNeeds& n : SchemeNeedsRows())
        if (n.id == id && n.blocks == 0) return n;
    return SchemeNeeds{id, {}, 0};
}

// The block count of the short device a scheme's path-equivalence job runs on; 0: the
// default device.
inline uint32_t EquivalenceBlocks(uint32_t id) {
    for (const SchemeNeeds& n : SchemeNeedsRows())
        if (n.id == id && n.blocks != 0) return n.blocks;
    return 0;
}

}  // namespace testsupport
