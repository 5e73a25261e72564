// The device file's records in the target's layout, byte by byte against hand-written
// tables, and the device facts the engine relies on.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "frame/DeviceFile.h"
#include "frame/DeviceRecords.h"
#include "frame/FrameStandInAlg.h"
#include "sim/SimProgrammer.h"

using namespace devfile;

namespace {

void ExpectBytes(const unsigned char* got, const std::vector<unsigned char>& want) {
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "offset 0x" << std::hex << i;
}

TEST(DeviceRecords, DevParmsBytes) {
    const std::vector<unsigned char> want = {
        0x00, 0x00, 0x00, 0x01,  // host word
        0x00, 0x00, 0x0A, 0x02,  // adapter
        0x64, 0x00,              // host bytes
        0x00, 0xF8, 0x00, 0xF1,  // ID words
        0x08, 0x00,              // 8-bit bus, pad
        0x08, 0x40, 0x00, 0x00,  // total bytes
        0x00, 0x00, 0x04, 0x00,  // 1024 sectors
        0x00, 0x30,              // 48 pins
        0x01, 0x4A, 0x03, 0x20, 0x01, 0x3B,  // supplies 330, 800, 315
        0x00, 0x00, 0x00, 0x00,  // host word
        0x00, 0x00, 0x75, 0x30,  // erase polls 30000
        0x00, 0x00, 0x02, 0xEE,  // program polls 750
        0x00, 0x00, 0x00, 0x03,  // host word
        0x00, 0x00, 0x80, 0x00,  // mark position
        0x00, 0x00, 0x00, 0x01,  // dev_flags
        0x00, 0x00, 0x00, 0x04,  // reset_flags
        0x00, 0x00, 0x00, 0x00,  // alg_flags
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // five host words
    };
    ASSERT_EQ(want.size(), kDevParmsBytes);
    unsigned char out[kDevParmsBytes + 1];
    out[kDevParmsBytes] = 0x5A;  // the writer stops at the record's end
    DevParmsToBytes(_parms, out);
    ExpectBytes(out, want);
    EXPECT_EQ(out[kDevParmsBytes], 0x5A);
}

TEST(DeviceRecords, DevParmsFieldsLandAtTheirOffsets) {
    // Distinct values per field, so a swapped or shifted field shows.
    DEVPARMS p{};
    p.alg_flags = 0x80000F05;
    p.id_word2 = 0xBEEF;
    p.host_w40[4] = 0xCAFEF00D;
    unsigned char out[kDevParmsBytes];
    DevParmsToBytes(p, out);
    ExpectBytes(out + 0x3C, {0x80, 0x00, 0x0F, 0x05});
    ExpectBytes(out + 0x0C, {0xBE, 0xEF});
    ExpectBytes(out + 0x50, {0xCA, 0xFE, 0xF0, 0x0D});
}

TEST(DeviceRecords, PinTableBytes) {
    // Package pin -> {name, kind}; every other pin is NC (31) of kind 0.
    std::map<int, std::pair<uint32_t, uint32_t>> pins = {
        {7, {15, 1}},   {8, {9, 4}},    {9, {8, 1}},    {10, {226, 1}}, {12, {1, 10}}, {37, {1, 10}},
        {13, {3, 11}},  {36, {3, 11}},  {16, {189, 1}}, {17, {188, 1}}, {18, {10, 4}}, {19, {12, 1}},
        {29, {32, 4}},  {30, {33, 4}},  {31, {34, 4}},  {32, {35, 4}},  {41, {36, 4}}, {42, {37, 4}},
        {43, {38, 4}},  {44, {39, 4}},
    };
    std::vector<unsigned char> want;
    for (int pin = 1; pin <= 48; ++pin) {
        auto it = pins.find(pin);
        const uint32_t name = it != pins.end() ? it->second.first : 31;
        const uint32_t kind = it != pins.end() ? it->second.second : 0;
        for (uint32_t v : {name, kind})
            for (int shift = 24; shift >= 0; shift -= 8) want.push_back(static_cast<unsigned char>(v >> shift));
    }
    ASSERT_EQ(_parms.pin_count, 48);
    std::vector<unsigned char> out(48 * kDevPinBytes);
    DevPinsToBytes(_pins, 48, out.data());
    ExpectBytes(out.data(), want);
}

TEST(DeviceRecords, SectorTableBytesAndGeometry) {
    unsigned char out[2 * kDevSectorBytes];
    DevSectorsToBytes(_sects, 2, out);
    ExpectBytes(out, {0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x0F, 0xFF, 0x08, 0x3D, 0xF0, 0x00, 0x08, 0x3F, 0xFF, 0xFF});

    const uint32_t blockBytes = 64 * (2048 + 64);
    EXPECT_EQ(_parms.total_bytes, 1024u * blockBytes);
    EXPECT_EQ(_sects[1].end_addr, _parms.total_bytes - 1);
    EXPECT_EQ(_sects[0].end_addr - _sects[0].start_addr + 1, blockBytes);
    EXPECT_EQ(_sects[1].end_addr - _sects[1].start_addr + 1, blockBytes);
}

TEST(DeviceRecords, SectorGroupBytes) {
    const DEVSECTORGROUPS g[2] = {{1, 0x20000000, 0x21000, 1024}, {0, 0xFFFFFFFF, 0, 7}};
    unsigned char out[2 * kDevSectorGroupBytes];
    DevSectorGroupsToBytes(g, 2, out);
    ExpectBytes(out, {0, 0, 0, 1, 0x20, 0, 0, 0, 0, 0x02, 0x10, 0x00, 0, 0, 0x04, 0x00,
                      0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 7});
}

TEST(DeviceRecords, NandParamsBytes) {
    const std::vector<unsigned char> want = {
        0, 0, 0x04, 0x00,  // blocks
        0, 0, 0x04, 0x00,  // image blocks
        0, 0, 0, 0x40,     // pages per block
        0, 0, 0, 0x14,     // max bad blocks
        0, 0, 0x08, 0x00,  // page bytes
        0, 0, 0, 0x40,     // spare bytes
        0, 0, 0, 0x02,     // ale style
        0, 0, 0, 0x1E,     // read timeout
        0, 0, 0x01, 0xF4,  // reset timeout
        0, 0, 0, 0x0A,     // WE
        0, 0, 0, 0x09,     // OE
        0, 0, 0, 0xBC,     // ALE = A28
        0, 0, 0, 0xBD,     // CLE = A29
        0, 0, 0, 0x08,     // CE
        0, 0, 0, 0x00,     // SE
        0, 0, 0, 0x00,     // no scheme key
        0, 0, 0, 0x00,     // sector offset
        0, 0, 0, 0x00,     // wait states in the second byte
    };
    ASSERT_EQ(want.size(), kStdNandParamsPinsBytes);
    unsigned char out[kStdNandParamsPinsBytes];
    StdNandParamsPinsToBytes(alg_params, 0, out);
    ExpectBytes(out, want);

    StdNandParamsPins p = alg_params;
    p.wait_states = 3;
    p.host_sector_offset = 0x01020304;
    StdNandParamsPinsToBytes(p, 0x12345678, out);
    ExpectBytes(out + 0x3C, {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03, 0x04, 0x00, 0x03, 0x00, 0x00});
}

TEST(DeviceRecords, TheAlgorithmAnswersTheDeviceFile) {
    SimProgrammer prog;  // console capture
    FrameStandInAlg alg(&_parms, _pins, _sects);
    EXPECT_EQ(alg.GetNumSectors(), 1024u);
    EXPECT_EQ(alg.GetDevParms(), &_parms);
    EXPECT_EQ(alg.GetDevPins(), _pins);
    EXPECT_EQ(alg.GetDevSectors(), _sects);
    EXPECT_EQ(alg.GetDevSectorGroups(), nullptr);
    EXPECT_EQ(alg.GetDevParms64(), nullptr);
}

}  // namespace
