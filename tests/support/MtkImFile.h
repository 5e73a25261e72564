#pragma once
// IM files of the MTK V310 layout: a raw device image (pages with spare) whose block 0
// holds the IM header in the main bytes of page 0, the boot list, the image list and the
// control list at raw offsets (main bytes only, spare areas stepped over), the CBR count at
// byte 20 of the CBR image's first page, and file-system regions whose 48-byte header and
// block list stand raw at the start of their first block. Numbers are little-endian; for a
// 16-bit device every 16-bit pair of the finished file is swapped (the image holds bus
// words high byte first).
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

struct ImEntry {
    uint32_t start = 0, count = 0, flags = 0, reserved = 0;
};

struct ImRegion {
    uint32_t first = 0;  // image block of its first header block
    uint32_t hdrBlocks = 1, groupCount = 1, dataBlocks = 0, firstSpareEntry = 0, tableBytes = 0;
    std::vector<uint32_t> list;  // entries: block << 8 | group
    // listCount as written (the list's size unless set).
    int64_t listCount = -1;
};

struct ImFileSpec {
    uint32_t blocks = 64;  // image blocks
    uint32_t pagesPerBlock = 64, mainBytes = 2048, spareBytes = 64;
    // Header fields.
    uint32_t pageSize = 2048, blockSizeKB = 128, ioWidth = 8, featureSet = 0, fdmVer = 0x500, eccVer = 3, imexVer = 1;
    std::vector<ImEntry> boot, images;
    std::vector<uint32_t> ctrl;
    int64_t ctrlSize = -1;  // as written (the list's size unless set)
    uint32_t cbrCount = 0;
    // Raw offsets of the three lists; 0 = pages 1, 2 and 3 of block 0.
    uint64_t bootListAt = 0, imageListAt = 0, ctrlAt = 0;
    std::vector<ImRegion> regions;
    bool swap16 = false;

    uint32_t PageBytes() const { return mainBytes + spareBytes; }
    uint64_t BlockRaw(uint32_t b) const { return uint64_t{b} * pagesPerBlock * PageBytes(); }
};

// The image byte of raw offset `at` before the IM structures are written.
inline uint8_t ImFill(uint64_t at) { return static_cast<uint8_t>(at * 13 + at / 2112); }

class ImWriter {
public:
    ImWriter(std::vector<uint8_t>& img, const ImFileSpec& spec) : m_img(img), m_spec(spec) {}
    // Main bytes only from raw offset `at` on (a start in a spare area moves to the next page).
    uint64_t Main(uint64_t at, const std::vector<uint8_t>& bytes) {
        const uint32_t page = m_spec.PageBytes();
        for (uint8_t b : bytes) {
            while (at % page >= m_spec.mainBytes) ++at;
            m_img.at(at++) = b;
        }
        return at;
    }
    void Raw(uint64_t at, const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) m_img.at(at++) = b;
    }

private:
    std::vector<uint8_t>& m_img;
    const ImFileSpec& m_spec;
};

inline void ImPut32(std::vector<uint8_t>& v, uint32_t x) {
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
}

inline std::vector<uint8_t> BuildImFile(const ImFileSpec& spec) {
    std::vector<uint8_t> img(spec.BlockRaw(spec.blocks));
    for (size_t k = 0; k < img.size(); ++k) img[k] = ImFill(k);
    // The controller's bad-block mark (the first two spare bytes) stays erased.
    for (size_t p = 0; p < img.size() / spec.PageBytes(); ++p)
        img[p * spec.PageBytes() + spec.mainBytes] = img[p * spec.PageBytes() + spec.mainBytes + 1] = 0xFF;
    ImWriter w(img, spec);
    const uint64_t bootAt = spec.bootListAt != 0 ? spec.bootListAt : spec.PageBytes();
    const uint64_t imageAt = spec.imageListAt != 0 ? spec.imageListAt : 2 * uint64_t{spec.PageBytes()};
    const uint64_t ctrlAt = spec.ctrlAt != 0 ? spec.ctrlAt : 3 * uint64_t{spec.PageBytes()};

    std::vector<uint8_t> h;
    ImPut32(h, spec.pageSize | spec.blockSizeKB << 16);
    ImPut32(h, 0);
    ImPut32(h, spec.ioWidth | spec.featureSet << 8);
    ImPut32(h, spec.fdmVer | spec.eccVer << 16);
    ImPut32(h, spec.imexVer);
    for (int k = 0; k < 3; ++k) ImPut32(h, 0);
    ImPut32(h, static_cast<uint32_t>(bootAt));
    ImPut32(h, static_cast<uint32_t>(imageAt));
    ImPut32(h, static_cast<uint32_t>(ctrlAt));
    ImPut32(h, static_cast<uint32_t>(spec.boot.size()) | static_cast<uint32_t>(spec.images.size()) << 16);
    w.Main(0, h);

    auto list = [](const std::vector<ImEntry>& entries) {
        std::vector<uint8_t> v;
        for (const ImEntry& e : entries) {
            ImPut32(v, e.start);
            ImPut32(v, e.count);
            ImPut32(v, e.flags);
            ImPut32(v, e.reserved);
        }
        return v;
    };
    w.Main(bootAt, list(spec.boot));
    w.Main(imageAt, list(spec.images));
    std::vector<uint8_t> c;
    ImPut32(c, spec.ctrlSize >= 0 ? static_cast<uint32_t>(spec.ctrlSize) : static_cast<uint32_t>(spec.ctrl.size()));
    for (uint32_t x : spec.ctrl) ImPut32(c, x);
    w.Main(ctrlAt, c);
    if (!spec.images.empty()) {
        std::vector<uint8_t> n;
        ImPut32(n, spec.cbrCount);
        w.Main(spec.BlockRaw(spec.images[0].start) + 20, n);
    }
    for (const ImRegion& r : spec.regions) {
        std::vector<uint8_t> rh;
        const uint32_t count = r.listCount >= 0 ? static_cast<uint32_t>(r.listCount) : static_cast<uint32_t>(r.list.size());
        for (uint32_t x : {r.hdrBlocks, r.groupCount, count, r.dataBlocks, 0u, r.firstSpareEntry, 0u, r.tableBytes})
            ImPut32(rh, x);
        for (int k = 0; k < 4; ++k) ImPut32(rh, 0);
        for (uint32_t x : r.list) ImPut32(rh, x);
        w.Raw(spec.BlockRaw(r.first), rh);
    }
    if (spec.swap16)
        for (size_t k = 0; k + 1 < img.size(); k += 2) std::swap(img[k], img[k + 1]);
    return img;
}

// The worked IM file of the job tests: boot {1, 2, reserved 4}, {3, 1}; a CBR image of 8
// blocks from 6 with CBR count 2; code image A of 3 blocks from 14 with a mapping table; a
// file-system image from 20: header 20, table 21 (24 bytes), data 22..25 on list blocks
// 100..103 (groups 0, 1, 0, 1), spare entries 104 (0), 105 (1), 106 (0), 107 (0). Control
// list 0 .. 1023; 26 blocks.
inline ImFileSpec ImExampleSpec() {
    ImFileSpec spec;
    spec.blocks = 26;
    spec.boot = {{1, 2, 0, 4}, {3, 1, 0, 0}};
    spec.images = {{6, 8, 0, 0}, {14, 3, 0x01, 0}, {20, 6, 0x04, 0}};
    spec.cbrCount = 2;
    for (uint32_t b = 0; b < 1024; ++b) spec.ctrl.push_back(b);
    ImRegion r;
    r.first = 20;
    r.groupCount = 2;
    r.dataBlocks = 4;
    r.firstSpareEntry = 4;
    r.tableBytes = 24;
    r.list = {100u << 8, 101u << 8 | 1, 102u << 8, 103u << 8 | 1, 104u << 8, 105u << 8 | 1, 106u << 8, 107u << 8};
    spec.regions = {r};
    return spec;
}

}  // namespace testsupport
