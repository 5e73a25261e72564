// The 13-byte table sector code: the two worked vectors, and random sectors against a
// bit-serial division written here from the code's definition (the input rearrangement,
// the message bit places, the generator as given, the parity bit places).
#include "codecs/Ecc13BBch.h"

#include <gtest/gtest.h>

#include <string>

#include "CodecTestUtil.h"

using namespace codectest;

namespace {

constexpr size_t kLen = 515;
// g(x), bit k = coefficient of x^k, degree 104.
const char* const kGenerator = "115f914e07b0c138741c5c4fb23";

// Coefficient of x^(104 + 8 (n - 1 - i) + 7 - b) is bit b of c[i], c the rearranged data;
// the parity is the remainder of that polynomial by g(x), x^(8j + k) in bit k of ecc[j].
Bytes BitSerialParity(const Bytes& data) {
    const size_t n = data.size();
    Bytes c(n);
    for (size_t i = 0; i + 3 < n; i += 2) {
        c[i] = data[i + 1];
        c[i + 1] = data[i];
    }
    c[n - 3] = data[n - 1];
    c[n - 2] = data[n - 2];
    c[n - 1] = data[n - 3];
    const std::vector<uint8_t> g = PolyFromHex(kGenerator);
    EXPECT_EQ(g.size(), 105u);
    std::vector<uint8_t> m(104 + 8 * n, 0);
    for (size_t i = 0; i < n; ++i)
        for (unsigned b = 0; b < 8; ++b) m[104 + 8 * (n - 1 - i) + 7 - b] = static_cast<uint8_t>((c[i] >> b) & 1);
    for (size_t p = m.size(); p-- > 104;) {
        if (m[p] == 0) continue;
        for (size_t j = 0; j <= 104; ++j) m[p - 104 + j] ^= g[j];
    }
    Bytes ecc(13, 0);
    for (size_t q = 0; q < 104; ++q)
        if (m[q]) ecc[q / 8] = static_cast<uint8_t>(ecc[q / 8] | (1u << (q % 8)));
    return ecc;
}

Bytes Code(const Bytes& data) {
    Bytes ecc(13, 0xEE);
    EXPECT_TRUE(Ecc_13B_BCH(data.data(), ecc.data(), static_cast<int>(data.size())));
    return ecc;
}

TEST(Ecc13BBch, WorkedVectors) {
    Bytes abc(kLen, 0);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    EXPECT_EQ(ToHex(Code(abc)), "7B C0 07 DB 3E 0E 54 52 21 B0 7D 73 4D");
    EXPECT_EQ(ToHex(Code(Filled(kLen, 0xFF))), "C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43");
    // The reference agrees with the worked vectors too.
    EXPECT_EQ(ToHex(BitSerialParity(abc)), "7B C0 07 DB 3E 0E 54 52 21 B0 7D 73 4D");
    EXPECT_EQ(ToHex(Code(Filled(kLen, 0x00))), "00 00 00 00 00 00 00 00 00 00 00 00 00");
}

struct LengthRow {
    const char* name;
    size_t length;
};
void PrintTo(const LengthRow& r, std::ostream* os) { *os << r.name; }
std::string LengthName(const ::testing::TestParamInfo<LengthRow>& i) { return i.param.name; }
class Ecc13BBchLengths : public ::testing::TestWithParam<LengthRow> {};

TEST_P(Ecc13BBchLengths, RandomDataMatchesTheBitSerialDivision) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const Bytes d = RandomBytes(GetParam().length, seed * 977u);
        ASSERT_EQ(ToHex(Code(d)), ToHex(BitSerialParity(d))) << "seed " << seed;
    }
}

TEST_P(Ecc13BBchLengths, EachSingleBitChangesTheParityAsTheDivisionDoes) {
    const Bytes base = RandomBytes(GetParam().length, 4242);
    for (size_t byte : {size_t{0}, size_t{1}, GetParam().length - 3, GetParam().length - 1}) {
        Bytes d = base;
        d[byte] = static_cast<uint8_t>(d[byte] ^ 0x01);
        EXPECT_EQ(ToHex(Code(d)), ToHex(BitSerialParity(d))) << "byte " << byte;
        EXPECT_NE(ToHex(Code(d)), ToHex(Code(base))) << "byte " << byte;
    }
}

const LengthRow kLengths[] = {{"Sector515", 515}, {"Shortest3", 3}, {"Short17", 17}, {"Longest1009", 1009}};
INSTANTIATE_TEST_SUITE_P(Lengths, Ecc13BBchLengths, ::testing::ValuesIn(kLengths), LengthName);

// Lengths the rearrangement does not describe, and null pointers, write nothing.
TEST(Ecc13BBch, RefusedInputsWriteNothing) {
    const Bytes d = RandomBytes(1100, 7);
    for (int len : {-1, 0, 1, 2, 514, 516, 1010, 1011}) {
        Bytes ecc(13, 0xEE);
        EXPECT_FALSE(Ecc_13B_BCH(d.data(), ecc.data(), len)) << len;
        EXPECT_EQ(ecc, Filled(13, 0xEE)) << len;
    }
    Bytes ecc(13, 0xEE);
    EXPECT_FALSE(Ecc_13B_BCH(nullptr, ecc.data(), 515));
    EXPECT_FALSE(Ecc_13B_BCH(d.data(), nullptr, 515));
    EXPECT_EQ(ecc, Filled(13, 0xEE));
}

}  // namespace
