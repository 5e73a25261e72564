// The two spare codes of the UBI erase-counter header pages: the worked vectors, the
// generators against their published values and the field's minimal polynomials, ramp,
// random and single-bit sectors against the long-division reference, the IP8855E code
// against its shift-register description, and the page-level placement.
#include "codecs/UbiSpareBch.h"

#include <gtest/gtest.h>

#include <string>

#include "CodecTestUtil.h"
#include "ReferenceBch.h"
#include "codecs/BchEncoder.h"

using namespace codectest;

namespace {

struct CodeRow {
    const char* name;
    unsigned m;
    uint32_t poly;
    unsigned t;
    const char* generatorHex;  // bit i = coefficient of x^i
    bool msbFirst;
    RefOrder order;
    size_t parityBytes;
    size_t fillBytes;  // 0xFF bytes after the sector in the message
    void (*sectorParity)(const unsigned char*, unsigned char*);
    const BchEncoder& (*encoder)();
    const char* allFF;
};
void PrintTo(const CodeRow& r, std::ostream* os) { *os << r.name; }

const CodeRow kCodes[] = {
    {"Humax", 14, 0x5803, 4, "1B98B3A06375B75", true, RefOrder::HighFirstMsb, 7, 9, HumaxSectorParity,
     HumaxSpareBch, "5A 5C A9 0D 3F 49 C0"},
    {"Ip8855e", 13, 0x201B, 8, "115F914E07B0C138741C5C4FB23", false, RefOrder::HighFirstLsb, 13, 0,
     Ip8855eSectorParity, Ip8855eSpareBch, "08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52"},
};

class UbiSpareBch : public ::testing::TestWithParam<CodeRow> {};

Bytes Parity(const CodeRow& c, const Bytes& sector) {
    Bytes p(c.parityBytes + 1, 0xEE);
    c.sectorParity(sector.data(), p.data());
    EXPECT_EQ(p.back(), 0xEE) << "wrote past the parity";
    p.pop_back();
    return p;
}

Bytes Reference(const CodeRow& c, const Bytes& sector) {
    Bytes message = sector;
    message.insert(message.end(), c.fillBytes, 0xFF);
    return PackParity(Remainder(MessagePoly(message, c.msbFirst), RefGenerator(c.m, c.poly, c.t)), c.order,
                      c.parityBytes);
}

Bytes Ramp() {
    Bytes d(512);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
    return d;
}

TEST_P(UbiSpareBch, AllFFSectorGivesTheWorkedVector) {
    EXPECT_EQ(ToHex(Parity(GetParam(), Filled(512, 0xFF))), GetParam().allFF);
    EXPECT_EQ(ToHex(Reference(GetParam(), Filled(512, 0xFF))), GetParam().allFF);
}

TEST_P(UbiSpareBch, GeneratorIsThePublishedOneAndTheFieldsOwn) {
    const CodeRow& c = GetParam();
    const Poly published = PolyFromHex(c.generatorHex);
    EXPECT_EQ(RefGenerator(c.m, c.poly, c.t), published);
    ASSERT_TRUE(c.encoder().Valid());
    EXPECT_EQ(c.encoder().Generator(), published);
    EXPECT_EQ(c.encoder().ParityBytes(), c.parityBytes);
    EXPECT_EQ(c.encoder().DataBytes(), 512 + c.fillBytes);
}

TEST_P(UbiSpareBch, RampAndRandomSectorsMatchTheReference) {
    const CodeRow& c = GetParam();
    EXPECT_EQ(ToHex(Parity(c, Ramp())), ToHex(Reference(c, Ramp())));
    EXPECT_EQ(ToHex(Parity(c, Filled(512, 0))), ToHex(Reference(c, Filled(512, 0))));
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const Bytes d = RandomBytes(512, seed * 131u);
        EXPECT_EQ(ToHex(Parity(c, d)), ToHex(Reference(c, d))) << "seed " << seed;
    }
}

TEST_P(UbiSpareBch, SingleBitsMatchTheReference) {
    const CodeRow& c = GetParam();
    const Bytes zero = Filled(512, 0);
    for (size_t byte : {size_t{0}, size_t{1}, size_t{255}, size_t{511}})
        for (unsigned bit : {0u, 7u}) {
            Bytes d = zero;
            d[byte] = static_cast<uint8_t>(1u << bit);
            EXPECT_EQ(ToHex(Parity(c, d)), ToHex(Reference(c, d))) << "byte " << byte << " bit " << bit;
        }
}

INSTANTIATE_TEST_SUITE_P(Codes, UbiSpareBch, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeRow>& i) { return std::string(i.param.name); });

// The IP8855E encoder as its target describes it: the sector reversed, one 4096-bit register
// from byte 0 bit 7 to byte 511 bit 0 shifted towards the end, the constant XORed into the
// last 13 bytes for every 1 shifted out; the parity is the last 13 bytes reversed.
Bytes Ip8855eShiftRegister(const Bytes& sector) {
    const Bytes k = FromHex("C4 DF 23 A3 82 E1 C8 30 DE 07 28 9F A8");
    Bytes r(sector.rbegin(), sector.rend());
    for (int step = 0; step < 4096; ++step) {
        const bool out = (r[511] & 1u) != 0;
        for (size_t i = 511; i > 0; --i) r[i] = static_cast<uint8_t>((r[i] >> 1) | ((r[i - 1] & 1u) << 7));
        r[0] = static_cast<uint8_t>(r[0] >> 1);
        if (out)
            for (size_t j = 0; j < 13; ++j) r[499 + j] ^= k[j];
    }
    return Bytes(r.rbegin(), r.rbegin() + 13);
}

TEST(UbiSpareBchIp8855e, MatchesTheShiftRegisterDescription) {
    EXPECT_EQ(ToHex(Ip8855eShiftRegister(Filled(512, 0xFF))), "08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52");
    const CodeRow& c = kCodes[1];
    EXPECT_EQ(ToHex(Parity(c, Ramp())), ToHex(Ip8855eShiftRegister(Ramp())));
    const Bytes d = RandomBytes(512, 99);
    EXPECT_EQ(ToHex(Parity(c, d)), ToHex(Ip8855eShiftRegister(d)));
}

// A 2048 + 64-byte page: each sector's parity at its place, every other spare byte as it was.
struct PageRow {
    const char* name;
    bool (*calculate)(const unsigned char*, size_t, unsigned char*, size_t);
    void (*sectorParity)(const unsigned char*, unsigned char*);
    size_t first, stride, parityBytes;
};
void PrintTo(const PageRow& r, std::ostream* os) { *os << r.name; }
class UbiSparePage : public ::testing::TestWithParam<PageRow> {};

TEST_P(UbiSparePage, EachSectorsParityAtItsPlaceAndNothingElse) {
    const PageRow& r = GetParam();
    const Bytes main = RandomBytes(2048, 5);
    Bytes spare = Filled(64, 0xA5);
    ASSERT_TRUE(r.calculate(main.data(), main.size(), spare.data(), spare.size()));
    Bytes want = Filled(64, 0xA5);
    for (size_t i = 0; i < 4; ++i) r.sectorParity(main.data() + 512 * i, want.data() + r.first + r.stride * i);
    EXPECT_EQ(ToHex(spare), ToHex(want));
}

TEST_P(UbiSparePage, PagesItCannotCodeGetNothing) {
    const PageRow& r = GetParam();
    const Bytes main = RandomBytes(2048, 6);
    Bytes spare = Filled(64, 0xA5);
    EXPECT_FALSE(r.calculate(main.data(), 2000, spare.data(), 64));                 // part of a sector
    EXPECT_FALSE(r.calculate(main.data(), 2048, spare.data(), r.first + 3 * r.stride + r.parityBytes - 1));
    EXPECT_FALSE(r.calculate(nullptr, 2048, spare.data(), 64));
    EXPECT_FALSE(r.calculate(main.data(), 2048, nullptr, 64));
    EXPECT_EQ(spare, Filled(64, 0xA5));
    // The smallest spare that holds the fourth sector's code is enough.
    EXPECT_TRUE(r.calculate(main.data(), 2048, spare.data(), r.first + 3 * r.stride + r.parityBytes));
}

const PageRow kPages[] = {
    {"Humax", HumaxSpareDataCalculate, HumaxSectorParity, 9, 16, 7},
    {"Ip8855e", Ip8855eSpareDataCalculate, Ip8855eSectorParity, 12, 13, 13},
};
INSTANTIATE_TEST_SUITE_P(Pages, UbiSparePage, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageRow>& i) { return std::string(i.param.name); });

}  // namespace
