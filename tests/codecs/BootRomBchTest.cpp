#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CodecTestUtil.h"
#include "ReferenceBch.h"
#include "codecs/BchEncoder.h"
#include "codecs/GaloisField.h"
#include "codecs/Monahans_BCH.h"

using namespace codectest;

namespace {

// g(x) with x^240 as the top bit.
const char* kGeneratorHex = "1464A5F88435B6FF6EB11FABF673F6AE2F02BF3ECBE322A13B6F3E9EE7741";

Bytes BootRom(const Bytes& data) {
    Bytes ecc(30, 0xEE);
    CalBootRomEcc(data.data(), ecc.data());
    return ecc;
}

// From the definition: bit k of byte j is the coefficient of x^(16879 - 8j - k) of the
// message M(x) (the data shifted by x^240), R = M mod g, ecc[j] bit 7 - i = R's x^(8j + i).
Bytes ReferenceBootRom(const Bytes& data) {
    return PackParity(Remainder(MessagePoly(data, false), PolyFromHex(kGeneratorHex)),
                      RefOrder::LowFirstMsb, 30);
}

Bytes ZerosWith(size_t index, uint8_t value) {
    Bytes d = Filled(2080, 0);
    d[index] = value;
    return d;
}

}  // namespace

TEST(BootRomBch, WorkedVectors) {
    struct Row {
        const char* name;
        Bytes data;
        const char* ecc;
    };
    Bytes abc = Filled(2080, 0);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    const Row rows[] = {
        {"zeros", Filled(2080, 0), "000000000000000000000000000000000000000000000000000000000000"},
        {"0xFF", Filled(2080, 0xFF),
         "fc875c7f5da4ed539f0199e81412e8cfd71b5d58123ef8c16f6cbe08c4ed"},
        {"byte 2079 = 0x80", ZerosWith(2079, 0x80),
         "82ee7797cf6dc8544c7d37cfd40f4756fce6fd5f88d76ff6dac211fa5262"},
        {"byte 0 = 0x01", ZerosWith(0, 0x01),
         "00550bae7836a75c39f8c5a79429b7fd80e01d5727edd6ae0431e1ede9f3"},
        {"abc", abc, "09db07894a628d3447f6c24dca7bc33dedc016f73046fc314f677f02419b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ToHex(BootRom(row.data)), ToHex(FromHex(row.ecc)));
        EXPECT_EQ(ToHex(BootRom(row.data)), ToHex(FromHex(row.ecc)));  // same on a second call
    }
}

TEST(BootRomBch, GeneratorFromEveryDerivation) {
    const Poly expected = PolyFromHex(kGeneratorHex);
    ASSERT_EQ(expected.size(), 241u);
    int ones = 0;
    for (uint8_t c : expected) ones += c;
    EXPECT_EQ(ones, 139);

    const BCH& bch = BootRomBch();
    const Poly fromBch(bch.generator().begin(), bch.generator().end());
    EXPECT_EQ(fromBch, expected);
    EXPECT_EQ(BootRomBchEncoder().Generator(), expected);
    EXPECT_EQ(GaloisField(15, 0x8003).BchGenerator(16), expected);
    // And from the minimal polynomials of alpha^1 .. alpha^32, derived in the test.
    EXPECT_EQ(RefGenerator(15, 0x8003, 16), expected);
    // This g(x) has the roots alpha^1 .. alpha^32.
    for (uint32_t e = 1; e <= 32; ++e) EXPECT_EQ(EvalAtPower(expected, e, 15, 0x8003), 0u) << e;
}

TEST(BootRomBch, FieldTables) {
    const auto& exp = BCH::exp2IntConversionTable;
    EXPECT_EQ(exp[0], 1);
    EXPECT_EQ(exp[14], 1 << 14);
    EXPECT_EQ(exp[15], 3);
    EXPECT_EQ(exp[16], 6);
    EXPECT_EQ(exp[32767], 0);
    uint32_t v = 1;  // alpha^i by shift and reduce
    for (int i = 0; i < 32767; ++i) {
        ASSERT_EQ(exp[static_cast<size_t>(i)], static_cast<int>(v)) << i;
        v = GfMul(v, 2, 15, 0x8003);
    }

    const auto& root = BCH::root;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(root[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(root[32], 34);
    EXPECT_EQ(root[33], 36);
    EXPECT_EQ(root[34], 38);
    const std::array<int, 5> tail = {28675, 29696, 30720, 30721, 31744};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(root[235 + i], tail[i]);
    for (size_t i = 1; i < root.size(); ++i) EXPECT_LT(root[i - 1], root[i]);

    const std::array<int, 16> pp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(BCH::pp, pp);

    const BCH& bch = BootRomBch();
    EXPECT_EQ(bch.inverseTable()[0], 32767);
    for (int e = 0; e < 32767; ++e)
        ASSERT_EQ(bch.inverseTable()[static_cast<size_t>(exp[static_cast<size_t>(e)])], e);
}

TEST(BootRomBch, ExponentArithmetic) {
    const BCH& bch = BootRomBch();
    EXPECT_EQ(BCH::multiply(32767, 5), 32767);
    EXPECT_EQ(BCH::multiply(5, 32767), 32767);
    EXPECT_EQ(BCH::multiply(32766, 2), 1);
    EXPECT_EQ(BCH::multiply(100, 200), 300);
    EXPECT_EQ(bch.add(7, 7), 32767);    // x + x = 0
    EXPECT_EQ(bch.add(0, 1), 15);       // 1 + alpha = alpha^15
    EXPECT_EQ(bch.add(9, 32767), 9);    // x + 0 = x
    // (x + alpha^3)(x + alpha^5) = x^2 + (alpha^3 + alpha^5) x + alpha^8
    const int a[2] = {3, 0}, b[2] = {5, 0};
    int out[3];
    bch.polyMult(a, 1, b, 1, out);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], bch.add(3, 5));
    EXPECT_EQ(out[2], 0);
}

TEST(BootRomBch, RandomPagesMatchTheDefinition) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const Bytes d = RandomBytes(2080, seed);
        EXPECT_EQ(ToHex(BootRom(d)), ToHex(ReferenceBootRom(d)));
    }
}

// The class's own bit-serial encode gives the same parity as the fast encoder.
TEST(BootRomBch, ClassEncodeAgrees) {
    const Bytes d = RandomBytes(2080, 99);
    std::vector<int> message(16880, 1), parity(240, 7);
    for (size_t j = 0; j < 2080; ++j)
        for (unsigned k = 0; k < 8; ++k) message[16879 - 8 * j - k] = (d[j] >> k) & 1;
    BootRomBch().encode(message.data(), parity.data());
    for (int i = 0; i < 240; ++i) EXPECT_EQ(message[static_cast<size_t>(i)], 0);
    const Bytes ecc = BootRom(d);
    for (unsigned c = 0; c < 240; ++c)
        EXPECT_EQ(parity[c], (ecc[c / 8] >> (7 - c % 8)) & 1) << c;
}

// Byte and bit order of the parity: with M = x^240 the remainder is g without its top term,
// so ecc[c / 8] bit 7 - c % 8 must be g's coefficient of x^c for every c.
TEST(BootRomBch, ParityBitAndByteOrder) {
    const Bytes ecc = BootRom(ZerosWith(2079, 0x80));
    const Poly g = PolyFromHex(kGeneratorHex);
    for (unsigned c = 0; c < 240; ++c) EXPECT_EQ((ecc[c / 8] >> (7 - c % 8)) & 1, g[c]) << c;
    // Bit 0 of byte 0 is the highest message coefficient: x^16879 mod g differs from
    // x^240 mod g, and bit 7 of byte 2079 (x^240) is the lowest.
    EXPECT_NE(ToHex(BootRom(ZerosWith(0, 0x01))), ToHex(ecc));
}

TEST(BootRomBch, LinearAndAtLeast33BitsApart) {
    const Bytes a = RandomBytes(2080, 3), b = RandomBytes(2080, 4);
    const Bytes pa = BootRom(a), pb = BootRom(b), px = BootRom(Xor(a, b));
    EXPECT_EQ(ToHex(px), ToHex(Xor(pa, pb)));

    // One changed data bit changes at least 32 parity bits (minimum distance 33).
    for (size_t pos = 0; pos < 2080 * 8; pos += 331) {
        Bytes d = a;
        d[pos / 8] = static_cast<uint8_t>(d[pos / 8] ^ (1u << (pos % 8)));
        const Bytes diff = Xor(BootRom(d), pa);
        EXPECT_GE(1 + BitCount(diff.data(), diff.size()), 33) << pos;
    }
    for (size_t pos : {size_t{0}, size_t{7}, size_t{16639}}) {
        const Bytes d = ZerosWith(pos / 8, static_cast<uint8_t>(1u << (pos % 8)));
        const Bytes p = BootRom(d);
        EXPECT_GE(1 + BitCount(p.data(), p.size()), 33) << pos;
    }
}

TEST(BootRomBch, ConcurrentCallsAgree) {
    std::vector<Bytes> inputs, results(4);
    for (uint32_t s = 0; s < 4; ++s) inputs.push_back(RandomBytes(2080, 500 + s));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int rep = 0; rep < 20; ++rep) results[i] = BootRom(inputs[i]);
        });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ToHex(results[i]), ToHex(ReferenceBootRom(inputs[i])));
}
