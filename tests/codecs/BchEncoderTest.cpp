// The generic BCH encoder over the fields, capabilities and bit arrangements the schemes
// use, checked against the vectors and generators their layouts give, and against the
// long-division reference on random data.
#include "codecs/BchEncoder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "CodecTestUtil.h"
#include "ReferenceBch.h"
#include "codecs/GaloisField.h"

using namespace codectest;

namespace {

constexpr uint32_t kPoly13 = 0x201B;  // x^13 + x^4 + x^3 + x + 1

BchParams Params(unsigned m, uint32_t poly, unsigned t, size_t dataBytes, BchBitOrder in,
                 BchParityOrder out, size_t parityBytes = 0) {
    BchParams p;
    p.m = m;
    p.primitivePoly = poly;
    p.t = t;
    p.dataBytes = dataBytes;
    p.dataOrder = in;
    p.parityOrder = out;
    p.parityBytes = parityBytes;
    return p;
}

Bytes Encode(const BchEncoder& enc, const Bytes& data) {
    Bytes parity(enc.ParityBytes(), 0xEE);
    enc.Encode(data.data(), data.size(), parity.data());
    return parity;
}

Bytes SwapPairs(Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

Bytes WithByte(size_t n, size_t index, uint8_t value, uint8_t fill = 0) {
    Bytes d = Filled(n, fill);
    d[index] = value;
    return d;
}

Bytes Abc(size_t n) {
    Bytes d = Filled(n, 0);
    d[0] = 'a';
    d[1] = 'b';
    d[2] = 'c';
    return d;
}

RefOrder Ref(BchParityOrder o) {
    switch (o) {
    case BchParityOrder::HighFirstMsb: return RefOrder::HighFirstMsb;
    case BchParityOrder::HighFirstMsbRightAligned: return RefOrder::HighFirstMsbRightAligned;
    case BchParityOrder::HighFirstLsb: return RefOrder::HighFirstLsb;
    case BchParityOrder::LowFirstMsb: return RefOrder::LowFirstMsb;
    case BchParityOrder::LowFirstLsb: return RefOrder::LowFirstLsb;
    }
    return RefOrder::HighFirstMsb;
}

// The generator of (m, poly, t) derived in the test (RefGenerator), made once per code.
const Poly& TestGenerator(unsigned m, uint32_t poly, unsigned t) {
    static std::map<std::tuple<unsigned, uint32_t, unsigned>, Poly> made;
    auto it = made.find({m, poly, t});
    if (it == made.end()) it = made.emplace(std::make_tuple(m, poly, t), RefGenerator(m, poly, t)).first;
    return it->second;
}

// The parity by long division through the test's own generator of the encoder's code.
Bytes Reference(const BchEncoder& enc, const Bytes& data) {
    const BchParams& p = enc.Params();
    Bytes d = data;
    if (p.invertData)
        for (auto& b : d) b = static_cast<uint8_t>(~b);
    Bytes out = PackParity(Remainder(MessagePoly(d, p.dataOrder == BchBitOrder::MsbFirst),
                                     TestGenerator(p.m, p.primitivePoly, p.t)),
                           Ref(p.parityOrder), enc.ParityBytes());
    if (p.invertParity)
        for (auto& b : out) b = static_cast<uint8_t>(~b);
    return out;
}

}  // namespace

// Every generator the project uses: the encoder's (and the field's) against the one the
// test derives from the minimal polynomials, that one against the published value where
// the layout gives it, and the encoder's parity against division by the derived one.
TEST(BchEncoder, GeneratorsOfTheCodesInUse) {
    struct Row {
        const char* name;
        unsigned m;
        uint32_t poly;
        unsigned t;
        const char* hex;  // g(x), bit i = coefficient of x^i; null where none is published
    };
    const Row rows[] = {
        {"BCH13_T8", 13, kPoly13, 8, "115 F914 E07B 0C13 8741 C5C4 FB23"},
        {"BCH13_T4", 13, kPoly13, 4, "14 5230 43AB 86AB"},
        {"BCH13_T4 x^13+x^11+x^10+x^9+x^7+x^4+1", 13, 0x2E91, 4, "1 381A 10BD A2D8F"},
        {"BCH13_T4 x^13+x^10+x^8+x^7+x^5+x^3+x^2+x+1", 13, 0x25AF, 4, nullptr},
        {"BCH13_T12", 13, kPoly13, 12, nullptr},
        {"BCH14_T4", 14, 0x5803, 4, "1B9 8B3A 0637 5B75"},
        {"BCH14_T12 x^14+x^10+x^6+x+1", 14, 0x4443, 12, nullptr},
        {"BCH14_T18 x^14+x^5+x^3+x+1", 14, 0x402B, 18, nullptr},
        {"BCH15_T16", 15, 0x8003, 16,
         "1464A5F88435B6FF6EB11FABF673F6AE2F02BF3ECBE322A13B6F3E9EE7741"},
        {"BCH16_T30", 16, 0x1100B, 30, nullptr},
        {"BCH5_T2", 5, 0x25, 2, nullptr},
    };
    uint32_t seed = 77;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Poly ref = RefGenerator(row.m, row.poly, row.t);
        ASSERT_FALSE(ref.empty());
        if (row.hex != nullptr) {
            EXPECT_EQ(ref, PolyFromHex(row.hex));
        }
        EXPECT_EQ(GaloisField(row.m, row.poly).BchGenerator(row.t), ref);
        const size_t dataBytes = row.m == 5 ? 2 : 64;
        for (BchBitOrder in : {BchBitOrder::MsbFirst, BchBitOrder::LsbFirst}) {
            const BchEncoder enc(Params(row.m, row.poly, row.t, dataBytes, in, BchParityOrder::HighFirstMsb));
            ASSERT_TRUE(enc.Valid());
            EXPECT_EQ(enc.Generator(), ref);
            EXPECT_EQ(enc.ParityBits(), ref.size() - 1);
            for (int n = 0; n < 3; ++n) {
                const Bytes d = RandomBytes(dataBytes, seed++);
                EXPECT_EQ(ToHex(Encode(enc, d)),
                          ToHex(PackParity(Remainder(MessagePoly(d, in == BchBitOrder::MsbFirst), ref),
                                           RefOrder::HighFirstMsb, enc.ParityBytes())));
            }
        }
    }

    // BCH14_T4 as a list of powers.
    const std::set<unsigned> powers = {56, 55, 53, 52, 51, 48, 47, 43, 41, 40, 37, 36, 35, 33, 26, 25,
                                       21, 20, 18, 17, 16, 14, 12, 11, 9,  8,  6,  5,  4,  2,  0};
    const Poly g14 = RefGenerator(14, 0x5803, 4);
    ASSERT_EQ(g14.size(), 57u);
    for (unsigned i = 0; i <= 56; ++i) EXPECT_EQ(g14[i], powers.count(i) ? 1 : 0) << i;

    // The reflected shift register of x^13+x^10+x^8+x^7+x^5+x^3+x^2+x+1: g without x^52,
    // bit-reversed over 52 bits, is 0x97479 8D860000.
    const Poly gi = RefGenerator(13, 0x25AF, 4);
    ASSERT_EQ(gi.size(), 53u);
    uint64_t reflected = 0;
    for (unsigned c = 0; c < 52; ++c)
        if (gi[c]) reflected |= uint64_t{1} << (51 - c);
    EXPECT_EQ(reflected, (uint64_t{0x97479} << 32) | 0x8D860000u);

    // Degrees of the larger codes.
    EXPECT_EQ(RefGenerator(14, 0x402B, 18).size(), 253u);
    EXPECT_EQ(RefGenerator(14, 0x4443, 12).size(), 169u);
    EXPECT_EQ(RefGenerator(13, kPoly13, 12).size(), 157u);
}

// Worked vectors of the instances the schemes build.
TEST(BchEncoder, WorkedVectorsOfTheInstances) {
    struct Row {
        const char* name;
        BchParams params;
        Bytes data;
        const char* parity;
    };
    const BchParams t8Msb = Params(13, kPoly13, 8, 512, BchBitOrder::MsbFirst,
                                   BchParityOrder::HighFirstMsb);
    const BchParams imx28 = Params(13, kPoly13, 8, 522, BchBitOrder::LsbFirst,
                                   BchParityOrder::HighFirstLsb);
    const BchParams mtk = Params(13, kPoly13, 4, 520, BchBitOrder::LsbFirst,
                                 BchParityOrder::HighFirstLsb);
    const BchParams t4Msb = Params(13, kPoly13, 4, 520, BchBitOrder::MsbFirst,
                                   BchParityOrder::HighFirstMsb);
    const BchParams t18 = Params(14, 0x402B, 18, 1024, BchBitOrder::LsbFirst,
                                 BchParityOrder::HighFirstLsb, 32);
    const Row rows[] = {
        {"13T8 zeros", t8Msb, Filled(512, 0), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"13T8 last bit", t8Msb, WithByte(512, 511, 0x01),
         "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"},
        {"i.MX28 zeros", imx28, Filled(512, 0), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"i.MX28 0xFF", imx28, Filled(512, 0xFF), "08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52"},
        {"i.MX28 first chunk 0xFF", imx28, Filled(522, 0xFF),
         "D4 9D 8B 30 8A 8E 08 A2 72 32 BF 3C A4"},
        {"i.MX28 one 0xFF", imx28, WithByte(512, 463, 0xFF),
         "92 2A BD 77 36 7E E7 BD 28 20 22 28 92"},
        {"i.MX28 abc", imx28, Abc(512), "76 FE 33 FB 1A 20 C3 B2 6F 39 E8 BE 0D"},
        {"i.MX28 first chunk abc", imx28, Abc(522), "06 BB 28 15 C1 64 77 D0 99 0B 06 40 58"},
        // The sector keeps its own high nibble of byte 526; the code's padding bits are 0.
        {"MTK V310 0xFF", mtk, Filled(520, 0xFF), "26 20 98 1B 87 6E 0C"},
        {"MTK V310 zeros", mtk, Filled(520, 0), "00 00 00 00 00 00 00"},
        {"13T4 zeros", t4Msb, Filled(520, 0), "00 00 00 00 00 00 00"},
        {"13T4 0xFF", t4Msb, Filled(520, 0xFF), "64 04 19 D8 E1 76 30"},
        {"13T4 last bit", t4Msb, WithByte(520, 519, 0x01), "45 23 04 3A B8 6A B0"},
        {"14T18 zeros", t18, Filled(1024, 0), "00000000000000000000000000000000"
                                         "00000000000000000000000000000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BchEncoder enc(row.params);
        ASSERT_TRUE(enc.Valid());
        EXPECT_EQ(ToHex(Encode(enc, row.data)), ToHex(FromHex(row.parity)));
    }

    // BCH14_T18 of 1024 bytes of 0xFF: begins 4E 58 0C 7D, ends 03 33 D9 00.
    const BchEncoder enc18(t18);
    const Bytes p18 = Encode(enc18, Filled(1024, 0xFF));
    ASSERT_EQ(p18.size(), 32u);
    EXPECT_EQ(ToHex(Bytes(p18.begin(), p18.begin() + 4)), "4E 58 0C 7D");
    EXPECT_EQ(ToHex(Bytes(p18.end() - 4, p18.end())), "03 33 D9 00");
}

// The i.MX51 codes: data read as little-endian 16-bit words (pairs exchanged), data and
// parity complemented, and the parity bytes exchanged in pairs.
TEST(BchEncoder, ComplementedInstances) {
    struct Row {
        unsigned t;
        size_t dataBytes, parityBytes;
        const char* zeros;
    };
    const Row rows[] = {{8, 524, 14, "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"},
                        {4, 520, 8, "FB 9B 27 E6 89 1E FF CF"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        BchParams p = Params(13, kPoly13, row.t, row.dataBytes, BchBitOrder::MsbFirst,
                             BchParityOrder::HighFirstMsb, row.parityBytes);
        p.invertData = true;
        p.invertParity = true;
        const BchEncoder enc(p);
        ASSERT_TRUE(enc.Valid());
        EXPECT_EQ(ToHex(SwapPairs(Encode(enc, SwapPairs(Filled(row.dataBytes, 0))))), row.zeros);
        EXPECT_EQ(ToHex(SwapPairs(Encode(enc, SwapPairs(Filled(row.dataBytes, 0xFF))))),
                  ToHex(Filled(row.parityBytes, 0xFF)));
    }
}

// Every arrangement against the long-division reference, over random data of many lengths
// (covering the 8-byte steps and the single-byte tail), for register widths of 1 to 8
// words.
TEST(BchEncoder, RandomDataMatchesTheReference) {
    struct Code {
        unsigned m;
        uint32_t poly;
        unsigned t;
        size_t parityBytes;
    };
    const Code codes[] = {
        {5, 0x25, 2, 0},          // degree 10, one word, partial bytes
        {13, kPoly13, 4, 7},      // degree 52
        {13, 0x2E91, 4, 8},       // degree 52 in 8 bytes
        {14, 0x5803, 4, 0},       // degree 56
        {13, kPoly13, 8, 0},      // degree 104
        {13, kPoly13, 12, 0},     // degree 156
        {14, 0x402B, 18, 32},     // degree 252
        {15, 0x8003, 16, 30},     // degree 240
        {16, 0x1100B, 30, 0},     // degree 480, eight words
    };
    const BchParityOrder orders[] = {BchParityOrder::HighFirstMsb,
                                     BchParityOrder::HighFirstMsbRightAligned,
                                     BchParityOrder::HighFirstLsb, BchParityOrder::LowFirstMsb,
                                     BchParityOrder::LowFirstLsb};
    const size_t lengths[] = {0, 1, 7, 8, 9, 17, 64, 100};
    uint32_t seed = 1;
    for (const Code& c : codes)
        for (BchBitOrder in : {BchBitOrder::MsbFirst, BchBitOrder::LsbFirst})
            for (BchParityOrder out : orders) {
                // GF(2^5) leaves room for 2 message bytes; longer inputs still have a
                // remainder by g(x).
                BchParams p = Params(c.m, c.poly, c.t, c.m == 5 ? 2 : 100, in, out,
                                     c.parityBytes);
                p.invertData = seed % 3 == 0;
                p.invertParity = seed % 5 == 0;
                const BchEncoder enc(p);
                ASSERT_TRUE(enc.Valid()) << c.m << "/" << c.t;
                for (size_t n : lengths) {
                    const Bytes d = RandomBytes(n, seed++);
                    ASSERT_EQ(ToHex(Encode(enc, d)), ToHex(Reference(enc, d)))
                        << "m " << c.m << " t " << c.t << " in " << int(in) << " out "
                        << int(out) << " length " << n;
                }
            }
}

// Each generator has exactly the narrow-sense roots: alpha^1 .. alpha^2t are roots, and
// its degree is the size of the union of their cyclotomic cosets.
TEST(BchEncoder, GeneratorsHaveTheirRoots) {
    struct Field {
        unsigned m;
        uint32_t poly;
        unsigned t;
    };
    const Field fields[] = {{5, 0x25, 2},      {13, kPoly13, 8}, {14, 0x402B, 18},
                            {14, 0x4443, 12},  {16, 0x1100B, 30}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.m);
        const Poly g = GaloisField(f.m, f.poly).BchGenerator(f.t);
        ASSERT_FALSE(g.empty());
        std::set<uint32_t> cosets;
        const uint32_t order = (1u << f.m) - 1;
        for (uint32_t i = 1; i <= 2 * f.t; ++i) {
            EXPECT_EQ(EvalAtPower(g, i, f.m, f.poly), 0u) << i;
            uint32_t e = i;
            for (unsigned j = 0; j < f.m; ++j, e = (2 * e) % order) cosets.insert(e);
        }
        EXPECT_EQ(g.size() - 1, cosets.size());
    }
}

TEST(BchEncoder, SplitMessageGivesTheSameParity) {
    const BchEncoder enc(Params(14, 0x4443, 12, 1033, BchBitOrder::LsbFirst,
                                BchParityOrder::HighFirstLsb));
    ASSERT_TRUE(enc.Valid());
    EXPECT_EQ(enc.ParityBits(), 168u);
    EXPECT_EQ(enc.ParityBytes(), 21u);
    const Bytes d = RandomBytes(1033, 42);
    Bytes whole(21), split(21);
    enc.Encode(d.data(), whole.data());
    BchEncoder::State s = enc.Begin();
    enc.Update(s, d.data(), 1024);
    enc.Update(s, d.data() + 1024, 3);
    enc.Update(s, d.data() + 1027, 6);
    enc.Finish(s, split.data());
    EXPECT_EQ(ToHex(split), ToHex(whole));
    EXPECT_EQ(ToHex(whole), ToHex(Reference(enc, d)));
}

// A message that ends in zero bits after its last byte: 521 bytes and 4 zero bits, the
// parity right-aligned in 7 bytes (top 4 bits 0).
TEST(BchEncoder, MessageFollowedByZeroBits) {
    BchParams p = Params(13, kPoly13, 4, 521, BchBitOrder::MsbFirst,
                         BchParityOrder::HighFirstMsbRightAligned, 7);
    p.trailingZeroBits = 4;
    const BchEncoder enc(p);
    ASSERT_TRUE(enc.Valid());
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const Bytes d = RandomBytes(521, seed);
        Poly m = MessagePoly(d, true);
        m.insert(m.begin(), 4, 0);  // m(x) * x^4
        const Bytes parity = Encode(enc, d);
        EXPECT_EQ(ToHex(parity),
                  ToHex(PackParity(Remainder(m, enc.Generator()),
                                   RefOrder::HighFirstMsbRightAligned, 7)));
        EXPECT_EQ(parity[0] >> 4, 0);
    }
    // Eight trailing zero bits are one more zero byte.
    BchParams q = Params(13, kPoly13, 8, 100, BchBitOrder::LsbFirst, BchParityOrder::HighFirstLsb);
    q.trailingZeroBits = 8;
    const BchParams plain = Params(13, kPoly13, 8, 101, BchBitOrder::LsbFirst,
                                   BchParityOrder::HighFirstLsb);
    Bytes d = RandomBytes(100, 9);
    const Bytes withBits = Encode(BchEncoder(q), d);
    d.push_back(0);
    EXPECT_EQ(ToHex(withBits), ToHex(Encode(BchEncoder(plain), d)));
    // The zero bits count into the code length: 1010 bytes leave 7 bits.
    q.dataBytes = 1010;
    q.trailingZeroBits = 7;
    EXPECT_TRUE(BchEncoder(q).Valid());
    q.trailingZeroBits = 8;
    EXPECT_FALSE(BchEncoder(q).Valid());
}

TEST(BchEncoder, UnusableParametersWriteNothing) {
    struct Row {
        const char* name;
        BchParams params;
    };
    const Row rows[] = {
        {"not primitive", Params(4, 0x1F, 1, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"reducible", Params(4, 0x15, 1, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"no x^m term", Params(13, 0x001B, 4, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"field too large", Params(17, 0x20009, 2, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"t zero", Params(13, kPoly13, 0, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"no room for data", Params(4, 0x13, 8, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"degree above 512", Params(16, 0x1100B, 40, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"message too long", Params(13, kPoly13, 8, 1013, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb)},
        {"parity bytes too few", Params(13, kPoly13, 4, 1, BchBitOrder::MsbFirst, BchParityOrder::HighFirstMsb, 6)},
    };
    BchParams tooManyBytes = Params(13, kPoly13, 4, 1, BchBitOrder::MsbFirst,
                                    BchParityOrder::HighFirstMsb, 129);
    BchParams endlessZeros = Params(13, kPoly13, 4, 1, BchBitOrder::MsbFirst,
                                    BchParityOrder::HighFirstMsb);
    endlessZeros.trailingZeroBits = 0xFFFFFFFFu;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BchEncoder enc(row.params);
        EXPECT_FALSE(enc.Valid());
        EXPECT_EQ(enc.ParityBytes(), 0u);
        Bytes parity(8, 0xEE);
        const Bytes d = Filled(16, 0x5A);
        enc.Encode(d.data(), parity.data());
        enc.Encode(d.data(), d.size(), parity.data());
        EXPECT_EQ(ToHex(parity), ToHex(Filled(8, 0xEE)));
    }
    EXPECT_FALSE(BchEncoder(tooManyBytes).Valid());
    EXPECT_FALSE(BchEncoder(endlessZeros).Valid());
    // The longest message that fits: 8191 - 104 bits = 1010 whole bytes.
    EXPECT_TRUE(BchEncoder(Params(13, kPoly13, 8, 1010, BchBitOrder::MsbFirst,
                                  BchParityOrder::HighFirstMsb)).Valid());
    // An explicit generator must be monic and binary.
    const uint8_t bad[3] = {1, 2, 1};
    EXPECT_FALSE(BchEncoder(Params(5, 0x25, 1, 1, BchBitOrder::MsbFirst,
                                   BchParityOrder::HighFirstMsb), bad, 2).Valid());
    const uint8_t notMonic[3] = {1, 1, 0};
    EXPECT_FALSE(BchEncoder(Params(5, 0x25, 1, 1, BchBitOrder::MsbFirst,
                                   BchParityOrder::HighFirstMsb), notMonic, 2).Valid());
}
