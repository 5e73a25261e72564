// BCH13_T4 in the L5000 form (GF(2^13) with x^13 + x^4 + x^3 + x + 1, t 4, MSB first,
// 7 bytes with the low nibble 0) against a bit-serial division by the generator written
// out here, and the worked check bytes of the signature and table pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/SkipTableBch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// g(x) = 14 5230 43AB 86AB, degree 52: the remainder of x^52 m(x), one bit at a time.
Bytes Serial(const Bytes& m) {
    const uint64_t g = 0x14523043AB86ABull;
    const uint64_t mask = (uint64_t{1} << 52) - 1;
    uint64_t r = 0;
    for (uint8_t byte : m)
        for (int k = 7; k >= 0; --k) {
            const uint64_t fb = ((r >> 51) & 1) ^ ((byte >> k) & 1);
            r = (r << 1) & mask;
            if (fb != 0) r ^= g & mask;
        }
    const uint64_t v = r << 4;
    Bytes out(7);
    for (int i = 0; i < 7; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (6 - i)));
    return out;
}

Bytes Code(const Bytes& m) {
    Bytes out(7, 0xEE);
    EXPECT_EQ(ecc_caculator(m.data(), m.size(), out.data()), 0);
    return out;
}

Bytes Sector(uint8_t fill, std::initializer_list<std::pair<size_t, uint8_t>> set = {}, size_t n = 512) {
    Bytes s(n, fill);
    for (const auto& [at, v] : set) s[at] = v;
    return s;
}

struct Case {
    const char* name;
    Bytes message;
    Bytes check;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
class L5000Bch : public ::testing::TestWithParam<Case> {};

TEST_P(L5000Bch, MatchesTheDivisionAndTheWorkedBytes) {
    EXPECT_EQ(Serial(GetParam().message), GetParam().check);
    EXPECT_EQ(Code(GetParam().message), GetParam().check);
}

const Bytes kTableField = [] {
    Bytes f(29, 0xFF);
    f[8] = f[9] = 0xBB;
    f[10] = f[11] = 0xAC;
    return f;
}();

INSTANTIATE_TEST_SUITE_P(
    Worked, L5000Bch,
    ::testing::Values(Case{"Abc", Bytes{'a', 'b', 'c'}, {0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}},
                      Case{"Zeros", Sector(0x00), Bytes(7, 0x00)},
                      Case{"Erased", Sector(0xFF), {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}},
                      Case{"SignatureSector", Sector(0xFF, {{3, 0x00}, {28, 0xBB}, {29, 0xBB}, {30, 0xAC}, {31, 0xAC}}),
                           {0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}},
                      Case{"SignatureField", Sector(0xFF, {}, 29), {0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0}},
                      Case{"TableField", kTableField, {0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}},
                      Case{"BadBlock5", Sector(0xFF, {{11, 0x3F}}), {0x52, 0x50, 0x2C, 0x07, 0x02, 0xAB, 0x70}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(L5000Bch, LongMessagesAreRefused) {
    Bytes m(521, 0), out(7, 0xEE);
    EXPECT_EQ(ecc_caculator(m.data(), m.size(), out.data()), -1);
    EXPECT_EQ(out, Bytes(7, 0xEE));
}

}  // namespace
