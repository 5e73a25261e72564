// The sector BCH rows of the skip table schemes: each row's generator against the one
// derived here from its field (and against the generator bytes the 7-byte form names),
// the worked vectors byte for byte, and random messages against long division by that
// generator with the row's bit arrangement written out from its definition.
#include "codecs/SkipTableBch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "CodecTestUtil.h"
#include "ReferenceBch.h"
#include "codecs/BchEncoder.h"

using namespace codectest;

namespace {

struct RowCase {
    const char* name;
    SkipTableBch row;
    unsigned m;
    uint32_t poly;
    unsigned t;
    unsigned degree;
    size_t dataBytes;
    size_t outBytes;
    // The row's named function on data of dataBytes.
    std::function<Bytes(const Bytes&)> code;
    // Its bytes from the definition, given the derived generator.
    std::function<Bytes(const Bytes&, const Poly&)> reference;
};

const Poly& GeneratorOf(const RowCase& c) {
    static std::map<std::string, Poly> cache;
    auto it = cache.find(c.name);
    if (it == cache.end()) it = cache.emplace(c.name, RefGenerator(c.m, c.poly, c.t)).first;
    return it->second;
}

Bytes Mx51(const Bytes& d) {
    Bytes e(14, 0x5A);
    ECC_Skip_MX51_14BYTE(d.data(), e.data());
    return e;
}
Bytes Imx51(const Bytes& d) {
    Bytes e(8, 0x5A);
    ECC_Skip_iMX51_8BYTE(d.data(), e.data());
    return e;
}
Bytes Ecc7(const Bytes& d) {
    Bytes e(7, 0x5A);
    EXPECT_EQ(ecc_caculator(d.data(), d.size(), e.data()), 0);
    return e;
}
Bytes Bch12(const Bytes& d) {
    Bytes e(20, 0x5A);
    BCH12_Encode(d.data(), e.data());
    return e;
}
// The serial-number unit: 1024 data bytes and the 9 covered spare bytes; the parity as
// iGenBch leaves it in spare bytes 9 .. 29 (bytes 30 and 31 untouched).
Bytes Sns(const Bytes& d) {
    Bytes spare(32, 0x5A);
    std::copy(d.begin() + 1024, d.end(), spare.begin());
    iGenBch(d.data(), spare.data());
    EXPECT_EQ(spare[30], 0x5A);
    EXPECT_EQ(spare[31], 0x5A);
    EXPECT_TRUE(std::equal(d.begin() + 1024, d.end(), spare.begin()));
    return Bytes(spare.begin() + 9, spare.begin() + 30);
}
Bytes Sg18(const Bytes& d) {
    Bytes e(32, 0x5A);
    Ecc_bch_1kIn_Out32Byte(d.data(), e.data());
    return e;
}

Bytes MsbReference(const Bytes& d, const Poly& g, size_t out) {
    return PackParity(Remainder(MessagePoly(d, true), g), RefOrder::HighFirstMsb, out);
}
Bytes LsbReference(const Bytes& d, const Poly& g, size_t out) {
    return PackParity(Remainder(MessagePoly(d, false), g), RefOrder::HighFirstLsb, out);
}

const RowCase kRows[] = {
    {"Mx51T8", SkipTableBch::Mx51T8, 13, 0x201B, 8, 104, 524, 14, Mx51,
     [](const Bytes& d, const Poly& g) { return ImxReference(d, g, 14); }},
    {"Imx51T4", SkipTableBch::Imx51T4, 13, 0x201B, 4, 52, 520, 8, Imx51,
     [](const Bytes& d, const Poly& g) { return ImxReference(d, g, 8); }},
    {"Ecc7Byte", SkipTableBch::Ecc7Byte, 13, 0x201B, 4, 52, 520, 7, Ecc7,
     [](const Bytes& d, const Poly& g) { return MsbReference(d, g, 7); }},
    {"Bch12", SkipTableBch::Bch12, 13, 0x201B, 12, 156, 518, 20, Bch12,
     [](const Bytes& d, const Poly& g) { return MsbReference(d, g, 20); }},
    {"Sns", SkipTableBch::Sns, 14, 0x4443, 12, 168, 1033, 21, Sns,
     [](const Bytes& d, const Poly& g) { return LsbReference(d, g, 21); }},
    {"Sg18", SkipTableBch::Sg18, 14, 0x402B, 18, 252, 1024, 32, Sg18,
     [](const Bytes& d, const Poly& g) { return LsbReference(d, g, 32); }},
};

class SkipTableBchRows : public ::testing::TestWithParam<RowCase> {};

}  // namespace

TEST_P(SkipTableBchRows, GeneratorIsTheNarrowSenseOneOfTheField) {
    const RowCase& c = GetParam();
    const Poly& g = GeneratorOf(c);
    ASSERT_EQ(g.size(), c.degree + 1u);
    for (uint32_t e = 1; e <= 2 * c.t; ++e) EXPECT_EQ(EvalAtPower(g, e, c.m, c.poly), 0u) << e;
    const BchEncoder& enc = SkipTableBchEncoder(c.row);
    ASSERT_TRUE(enc.Valid());
    EXPECT_EQ(enc.Generator(), g);
    EXPECT_EQ(enc.DataBytes(), c.dataBytes);
}

TEST_P(SkipTableBchRows, RandomMessagesAsTheLongDivision) {
    const RowCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const Bytes d = RandomBytes(c.dataBytes, seed * 101 + c.degree);
        EXPECT_EQ(ToHex(c.code(d)), ToHex(c.reference(d, GeneratorOf(c)))) << "seed " << seed;
    }
    // A single set bit at the start and at the end of the message.
    for (size_t at : {size_t{0}, c.dataBytes - 1}) {
        Bytes d = Filled(c.dataBytes, 0x00);
        d[at] = at == 0 ? 0x80 : 0x01;
        EXPECT_EQ(ToHex(c.code(d)), ToHex(c.reference(d, GeneratorOf(c)))) << "byte " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SkipTableBchRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RowCase>& i) { return std::string(i.param.name); });

namespace {

struct VectorCase {
    const char* name;
    std::function<Bytes(const Bytes&)> code;
    Bytes data;
    const char* expected;
};

Bytes Last(size_t n, uint8_t value) {
    Bytes d = Filled(n, 0x00);
    d.back() = value;
    return d;
}

Bytes Head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }
Bytes Tail(const Bytes& b, size_t n) { return Bytes(b.end() - static_cast<long>(n), b.end()); }

class SkipTableBchVectors : public ::testing::TestWithParam<VectorCase> {};

}  // namespace

TEST_P(SkipTableBchVectors, GiveTheirBytes) {
    const VectorCase& v = GetParam();
    EXPECT_EQ(ToHex(v.code(v.data)), ToHex(FromHex(v.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Published, SkipTableBchVectors,
    ::testing::Values(
        VectorCase{"Mx51Erased", Mx51, Filled(524, 0xFF), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        VectorCase{"Mx51Zero", Mx51, Filled(524, 0x00), "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"},
        VectorCase{"Imx51Erased", Imx51, Filled(520, 0xFF), "FF FF FF FF FF FF FF FF"},
        VectorCase{"Imx51Zero", Imx51, Filled(520, 0x00), "FB 9B 27 E6 89 1E FF CF"},
        VectorCase{"Ecc7Zero", Ecc7, Filled(520, 0x00), "00 00 00 00 00 00 00"},
        VectorCase{"Ecc7Erased", Ecc7, Filled(520, 0xFF), "64 04 19 D8 E1 76 30"},
        VectorCase{"Ecc7LastBit", Ecc7, Last(520, 0x01), "45 23 04 3A B8 6A B0"},
        VectorCase{"Sg18Zero", Sg18, Filled(1024, 0x00), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        VectorCase{"Sg18ErasedHead", [](const Bytes& d) { return Head(Sg18(d), 4); }, Filled(1024, 0xFF), "4E 58 0C 7D"},
        VectorCase{"Sg18ErasedTail", [](const Bytes& d) { return Tail(Sg18(d), 4); }, Filled(1024, 0xFF), "03 33 D9 00"},
        VectorCase{"Bch12Zero", Bch12, Filled(518, 0x00), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}),
    [](const ::testing::TestParamInfo<VectorCase>& i) { return std::string(i.param.name); });

// The 7-byte form names its generator: the bytes AB 86 AB 43 30 52 14 read as a
// little-endian number, byte 0 bit 0 the coefficient of x^0.
TEST(EccCaculator, GeneratorBytesAreTheDerivedGenerator) {
    const Bytes bytes = FromHex("AB 86 AB 43 30 52 14");
    Poly named;
    for (uint8_t b : bytes)
        for (int k = 0; k < 8; ++k) named.push_back(static_cast<uint8_t>((b >> k) & 1));
    while (!named.empty() && named.back() == 0) named.pop_back();
    EXPECT_EQ(named, RefGenerator(13, 0x201B, 4));
    EXPECT_EQ(named, SkipTableBchEncoder(SkipTableBch::Ecc7Byte).Generator());
}

// Shorter messages are shortened codes; past 520 bytes nothing is written.
TEST(EccCaculator, AnyLengthUpTo520AndNoneBeyond) {
    const Poly g = RefGenerator(13, 0x201B, 4);
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{64}, size_t{513}, size_t{519}, size_t{520}}) {
        const Bytes d = RandomBytes(n, static_cast<uint32_t>(n) + 3);
        Bytes code(7, 0x5A);
        ASSERT_EQ(ecc_caculator(d.data(), n, code.data()), 0) << n;
        EXPECT_EQ(ToHex(code), ToHex(PackParity(Remainder(MessagePoly(d, true), g), RefOrder::HighFirstMsb, 7))) << n;
        EXPECT_EQ(code[6] & 0x0F, 0) << n;
    }
    const Bytes d = Filled(600, 0x33);
    for (size_t n : {size_t{521}, size_t{600}}) {
        Bytes code(7, 0x5A);
        EXPECT_EQ(ecc_caculator(d.data(), n, code.data()), -1) << n;
        EXPECT_EQ(ToHex(code), ToHex(Filled(7, 0x5A))) << n;
    }
    EXPECT_EQ(ecc_caculator(d.data(), 8, nullptr), -1);
    Bytes code(7, 0x5A);
    EXPECT_EQ(ecc_caculator(nullptr, 8, code.data()), -1);
    EXPECT_EQ(ToHex(code), ToHex(Filled(7, 0x5A)));
}

// The page coder: data, parity, data, parity, both parities of the data as it was.
TEST(GenEccReConstruct, LaysTheHalvesAndTheirParities) {
    const Poly g = RefGenerator(14, 0x402B, 18);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        Bytes page = RandomBytes(kGenEccPageBytes, seed);
        const Bytes first(page.begin(), page.begin() + 1024), second(page.begin() + 1024, page.begin() + 2048);
        GenEccReConstruct(page.data());
        Bytes want = first;
        const Bytes a = LsbReference(first, g, 32), b = LsbReference(second, g, 32);
        want.insert(want.end(), a.begin(), a.end());
        want.insert(want.end(), second.begin(), second.end());
        want.insert(want.end(), b.begin(), b.end());
        EXPECT_EQ(ToHex(page), ToHex(want)) << "seed " << seed;
    }
}

// A table page as the SG V2 scheme lays it out: header bytes 0 .. 63 zero except the
// signature, then 0xFF. The first parity is that of the long division; the second half
// (all 0xFF) has the published erased parity.
TEST(GenEccReConstruct, ErasedSecondHalfHasThePublishedParity) {
    Bytes page = Filled(kGenEccPageBytes, 0xFF);
    std::fill(page.begin(), page.begin() + 64, 0x00);
    page[0] = 0x42;
    page[1] = 0x42;
    page[2] = 0x54;
    GenEccReConstruct(page.data());
    const Bytes second(page.begin() + 2080, page.end());
    EXPECT_EQ(ToHex(Head(second, 4)), "4E 58 0C 7D");
    EXPECT_EQ(ToHex(Tail(second, 4)), "03 33 D9 00");
}
