/*
 * Builds the preset device geometries, checks a geometry's fields against the supported values and
 * turns one into a short name. Presets other than the default go through Make, which also chooses
 * the mark style. A geometry is a plain value that can be edited after a preset returns it, so
 * Check is what tells whether the result is still usable.
 */
#include "sim/SimGeometry.h"

#include <cstdio>

namespace sim {

namespace {
// The mark style is set here because a default SimGeometry has WholeSpare, which belongs to the
// default part alone.
SimGeometry Make(uint32_t main, uint32_t spare, uint32_t pages, uint32_t blocks, uint8_t width,
                 std::vector<uint8_t> id) {
    SimGeometry g;
    g.mainBytes = main;
    g.spareBytes = spare;
    g.pagesPerBlock = pages;
    g.blocks = blocks;
    g.busWidth = width;
    g.id = std::move(id);
    g.markStyle = SimGeometry::MarkStyle::PartPosition;
    return g;
}

bool OneOf(uint32_t v, std::initializer_list<uint32_t> set) {
    for (uint32_t s : set)
        if (v == s) return true;
    return false;
}
}  // namespace

SimGeometry SimGeometry::Fmnd1g08u3b() { return SimGeometry{}; }
SimGeometry SimGeometry::Small512x8() { return Make(512, 16, 32, 4096, 8, {0xF8, 0x76}); }
SimGeometry SimGeometry::Small512x16() { return Make(512, 16, 32, 4096, 16, {0xF8, 0x56}); }
SimGeometry SimGeometry::Large2048x16() { return Make(2048, 64, 64, 1024, 16, {0xF8, 0xC1, 0x80, 0x55, 0x40}); }
SimGeometry SimGeometry::Large1024x16() { return Make(1024, 32, 64, 1024, 16, {0xF8, 0xB6, 0x80, 0x15, 0x40}); }
SimGeometry SimGeometry::Large4096x128() { return Make(4096, 224, 128, 4096, 8, {0xF8, 0xD5, 0x94, 0x76, 0x44}); }
SimGeometry SimGeometry::Large8192x256() { return Make(8192, 448, 256, 2048, 8, {0xF8, 0xD7, 0x94, 0x7A, 0x54}); }
SimGeometry SimGeometry::Large2048x16384() { return Make(2048, 64, 64, 16384, 8, {0xF8, 0xD5, 0x80, 0x95, 0x44}); }

// Tests run in order and the first failure is the one reported; an empty string means the geometry
// passed.
std::string SimGeometry::Check() const {
    if (!OneOf(mainBytes, {512, 1024, 2048, 4096, 8192})) return "main bytes must be 512, 1024, 2048, 4096 or 8192";
    if (!OneOf(spareBytes, {16, 32, 64, 128, 224, 448})) return "spare bytes must be 16, 32, 64, 128, 224 or 448";
    // Comparing the two truths rejects both mismatches: 1024 with 64 fails, and so does 2048 with
    // 32.
    if ((mainBytes == 1024) != (spareBytes == 32)) return "1024 main bytes go with 32 spare bytes, and only they";
    if (!OneOf(pagesPerBlock, {32, 64, 128, 256})) return "pages a block must be 32, 64, 128 or 256";
    if (blocks == 0 || blocks > kMaxBlocks) return "blocks must be 1 to 16384";
    if (busWidth != 8 && busWidth != 16) return "bus width must be 8 or 16";
    if (id.empty() || id.size() > 8) return "1 to 8 ID bytes";
    return {};
}

std::string SimGeometry::Name() const {
    char name[64];
    // The default geometry gives "m2048s64p64b1024x8w"; the final w keeps WholeSpare apart from a
    // PartPosition device of equal sizes.
    std::snprintf(name, sizeof name, "m%us%up%ub%ux%u%s", static_cast<unsigned>(mainBytes),
                  static_cast<unsigned>(spareBytes), static_cast<unsigned>(pagesPerBlock), static_cast<unsigned>(blocks),
                  static_cast<unsigned>(busWidth), markStyle == MarkStyle::WholeSpare ? "w" : "");
    return name;
}

}  // namespace sim
