// Sector layouts of a page: where each image byte lands in the device page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbm/SectorLayout.h"

namespace {

struct Placement {
    std::string name;
    bbm::SectorLayout layout;
    uint32_t mainBytes, pageBytes;
    uint32_t sectors;
    // (image offset, device offset) pairs worked out by hand from the controller's layout.
    std::vector<std::pair<uint32_t, uint32_t>> moves;
};

std::vector<unsigned char> Numbered(uint32_t n) {
    std::vector<unsigned char> page(n);
    for (uint32_t i = 0; i < n; ++i) page[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return page;
}

class SectorLayoutPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(SectorLayoutPlacement, BytesLandWhereTheControllerKeepsThem) {
    const Placement& p = GetParam();
    EXPECT_EQ(p.layout.Sectors(p.mainBytes, p.pageBytes), p.sectors);
    const auto image = Numbered(p.pageBytes);
    std::vector<unsigned char> device(p.pageBytes, 0xA5);
    p.layout.ToDevice(image.data(), device.data(), p.mainBytes, p.pageBytes);
    for (auto [from, to] : p.moves) EXPECT_EQ(device[to], image[from]) << "image byte " << from;

    std::vector<unsigned char> back(p.pageBytes, 0x5A);
    p.layout.ToImage(device.data(), back.data(), p.mainBytes, p.pageBytes);
    EXPECT_EQ(back, image);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SectorLayoutPlacement,
    ::testing::Values(
        // 528-byte sectors on a 2048 + 64 page: sector s at 528 s, its spare at 528 s + 512.
        Placement{"Mtk2k", bbm::kMtkSectors, 2048, 2112, 4,
                  {{0, 0}, {511, 511}, {512, 528}, {1023, 1039}, {1536, 1584}, {2047, 2095},
                   {2048, 512}, {2063, 527}, {2064, 1040}, {2080, 1568}, {2096, 2096}, {2111, 2111}}},
        // 520-byte sectors: four sectors, then spare bytes 32..63 from 2080 on.
        Placement{"Mbbs2k", bbm::kMbbsSectors, 2048, 2112, 4,
                  {{0, 0}, {512, 520}, {2047, 2071}, {2048, 512}, {2055, 519}, {2056, 1032},
                   {2079, 2079}, {2080, 2080}, {2104, 2104}, {2108, 2108}, {2111, 2111}}},
        // A 512 + 16 page is one sector: nothing moves.
        Placement{"Mtk512", bbm::kMtkSectors, 512, 528, 1, {{0, 0}, {511, 511}, {512, 512}, {527, 527}}},
        // 512 + 16 in 520-byte sectors: the spare's last 8 bytes follow the sector.
        Placement{"Mbbs512", bbm::kMbbsSectors, 512, 528, 1, {{512, 512}, {519, 519}, {520, 520}, {527, 527}}},
        // A spare area too short for every sector: the sectors it can serve, then the rest
        // of the main area, then nothing of the spare is left.
        Placement{"ShortSpare", bbm::kMtkSectors, 2048, 2080, 2,
                  {{0, 0}, {512, 528}, {1024, 1056}, {2047, 2079}, {2048, 512}, {2064, 1040}}}),
    [](const ::testing::TestParamInfo<Placement>& info) { return info.param.name; });

}  // namespace
