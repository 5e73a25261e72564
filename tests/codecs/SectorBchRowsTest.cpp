// The three sector BCH codes built on the generic encoder: the BTSS list and status
// sectors (t = 8, 13 bytes), the MBBS table sectors (field 0x2E91, t = 4, 8 bytes) and the
// MTK V310 controller sectors (t = 4, 520 bytes from bit 0, in place). Each against its
// published generator and vectors, and against long division by the generator the test
// derives from the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "ReferenceBch.h"
#include "codecs/BchEncoder.h"
#include "codecs/BtssBch.h"
#include "codecs/MbbsBch4.h"
#include "codecs/MtkV310Bch.h"

using namespace codectest;

namespace {

// The coefficients of g below x^r, most significant first, as bytes (r a multiple of 4;
// the last byte left-aligned).
Bytes LowerCoefficients(const Poly& g) {
    const size_t r = g.size() - 1;
    Bytes out((r + 7) / 8, 0);
    for (size_t p = 0; p < r; ++p)  // p = 0 for x^(r-1)
        if (g[r - 1 - p]) out[p / 8] = static_cast<uint8_t>(out[p / 8] | (0x80u >> (p % 8)));
    return out;
}

Bytes WithByte(size_t n, size_t index, uint8_t value, uint8_t fill = 0) {
    Bytes d = Filled(n, fill);
    d[index] = value;
    return d;
}

// ---- BTSS ----

const Poly& BtssGenerator() {
    static const Poly g = RefGenerator(13, 0x201B, 8);
    return g;
}

Bytes Btss(const Bytes& sector) {
    Bytes checks(13, 0xEE);
    Compute512_ECC_TYPE_18(sector.data(), checks.data());
    return checks;
}

Bytes BtssReference(const Bytes& sector) {
    return PackParity(Remainder(MessagePoly(sector, true), BtssGenerator()),
                      RefOrder::HighFirstMsb, 13);
}

// Sector 0 of the list page of a socket without bad blocks.
Bytes EmptyListSector() {
    Bytes s = Filled(512, 0xFF);
    const Bytes head = FromHex("BA DD B1 0C 00 00 34 F7");
    std::copy(head.begin(), head.end(), s.begin());
    return s;
}

}  // namespace

TEST(BtssBch, GeneratorFromTheField) {
    const Poly& g = BtssGenerator();
    ASSERT_EQ(g.size(), 105u);
    EXPECT_EQ(ToHex(LowerCoefficients(g)), "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23");
    const BchEncoder& enc = BtssBchEncoder();
    ASSERT_TRUE(enc.Valid());
    EXPECT_EQ(enc.Generator(), g);
    EXPECT_EQ(enc.ParityBytes(), 13u);
    EXPECT_EQ(enc.DataBytes(), 512u);
}

TEST(BtssBch, WorkedVectors) {
    EXPECT_EQ(ToHex(Btss(Filled(512, 0x00))), ToHex(Filled(13, 0x00)));
    EXPECT_EQ(ToHex(Btss(Filled(512, 0xFF))), "10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A");
    EXPECT_EQ(ToHex(Btss(EmptyListSector())), "90 1C 3A 0D 2D 49 15 0F 80 6D 90 32 8C");
    // A final 0x01 is the message x^0: the remainder of x^104 is g's lower coefficients.
    EXPECT_EQ(ToHex(Btss(WithByte(512, 511, 0x01))), ToHex(LowerCoefficients(BtssGenerator())));
}

TEST(BtssBch, RandomSectorsAsTheLongDivision) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        EXPECT_EQ(ToHex(Btss(d)), ToHex(BtssReference(d))) << "seed " << seed;
    }
}

// The byte-wise table encoder the format describes: row b = remainder of b(x) x^104; for
// each byte d, h = the first remainder byte, the remainder moves up a byte and row h ^ d
// is XORed in. Built here from the long division, it gives the same bytes.
TEST(BtssBch, SameAsTheByteTableEncoder) {
    std::vector<Bytes> rows(256);
    for (unsigned b = 0; b < 256; ++b)
        rows[b] = PackParity(Remainder(MessagePoly(Bytes{static_cast<uint8_t>(b)}, true),
                                       BtssGenerator()),
                             RefOrder::HighFirstMsb, 13);
    for (uint32_t seed = 20; seed <= 23; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        Bytes rem(13, 0);
        for (uint8_t byte : d) {
            const uint8_t h = rem[0];
            for (size_t k = 0; k + 1 < 13; ++k) rem[k] = rem[k + 1];
            rem[12] = 0;
            const Bytes& row = rows[static_cast<uint8_t>(h ^ byte)];
            for (size_t k = 0; k < 13; ++k) rem[k] = static_cast<uint8_t>(rem[k] ^ row[k]);
        }
        EXPECT_EQ(ToHex(Btss(d)), ToHex(rem)) << "seed " << seed;
    }
}

// ---- MBBS ----

namespace {

const Poly& MbbsGenerator() {
    static const Poly g = RefGenerator(13, 0x2E91, 4);
    return g;
}

Bytes Mbbs(const Bytes& data, int checkBytes = 8) {
    Bytes check(8, 0xEE);
    EXPECT_TRUE(BCH_4bits_m13(data.data(), check.data(), static_cast<int>(data.size()), checkBytes));
    return check;
}

}  // namespace

TEST(MbbsBch4, GeneratorFromTheField) {
    // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1.
    const Poly& g = MbbsGenerator();
    ASSERT_EQ(g.size(), 53u);
    EXPECT_EQ(g, PolyFromHex("1 381A 10BD A2D8F"));
    for (uint32_t e = 1; e <= 8; ++e) EXPECT_EQ(EvalAtPower(g, e, 13, 0x2E91), 0u) << e;
    const BchEncoder& enc = MbbsBch4Encoder();
    ASSERT_TRUE(enc.Valid());
    EXPECT_EQ(enc.Generator(), g);
    EXPECT_EQ(enc.ParityBits(), 52u);
}

TEST(MbbsBch4, WorkedVectors) {
    EXPECT_EQ(ToHex(Mbbs(Filled(512, 0xFF))), "E6 AB A8 AE 6F 98 90 00");
    EXPECT_EQ(ToHex(Mbbs(Filled(512, 0x00))), ToHex(Filled(8, 0x00)));
    EXPECT_EQ(ToHex(Mbbs(WithByte(512, 511, 0x01))), "38 1A 10 BD A2 D8 F0 00");
}

// Any message length, odd ones included, against the long division; the 12 bits after
// the 52 are 0.
TEST(MbbsBch4, AnyLengthAsTheLongDivision) {
    const size_t lengths[] = {0, 1, 2, 7, 15, 16, 17, 511, 512, 513, 1017};
    uint32_t seed = 1;
    for (size_t n : lengths) {
        const Bytes d = RandomBytes(n, seed++);
        const Bytes got = Mbbs(d);
        EXPECT_EQ(ToHex(got), ToHex(PackParity(Remainder(MessagePoly(d, true), MbbsGenerator()),
                                                RefOrder::HighFirstMsb, 8)))
            << "length " << n;
        EXPECT_EQ(got[6] & 0x0F, 0);
        EXPECT_EQ(got[7], 0);
    }
}

TEST(MbbsBch4, FewerCheckBytesAreTheFirstOnes) {
    const Bytes d = RandomBytes(512, 9);
    const Bytes full = Mbbs(d);
    const Bytes four = Mbbs(d, 4);
    EXPECT_EQ(ToHex(Bytes(four.begin(), four.begin() + 4)), ToHex(Bytes(full.begin(), full.begin() + 4)));
    EXPECT_EQ(ToHex(Bytes(four.begin() + 4, four.end())), "EE EE EE EE");
}

// Lengths past the code, check sizes outside 1 .. 8 and null buffers write nothing.
TEST(MbbsBch4, UnusableArgumentsWriteNothing) {
    const Bytes d = Filled(1100, 0x5A);
    struct Row {
        const unsigned char* data;
        bool nullCheck;
        int len, checkBytes;
    };
    const Row rows[] = {{d.data(), false, -1, 8}, {d.data(), false, 1018, 8},
                        {d.data(), false, 512, 0}, {d.data(), false, 512, 9},
                        {d.data(), false, 512, -3}, {nullptr, false, 512, 8},
                        {d.data(), true, 512, 8}};
    for (const Row& r : rows) {
        Bytes check(16, 0xEE);
        EXPECT_FALSE(BCH_4bits_m13(r.data, r.nullCheck ? nullptr : check.data(), r.len, r.checkBytes))
            << r.len << " " << r.checkBytes;
        EXPECT_EQ(ToHex(check), ToHex(Filled(16, 0xEE)));
    }
}

// ---- MTK V310 ----

namespace {

Bytes V310(Bytes sector) {
    MtkV310SectorBch(sector.data());
    return sector;
}

// The conversion the controller's driver describes: the 528 bytes into a stream of one
// bit per cell (cell 4223 - (8j + b) = bit b of byte j), the 4160 message cells after the
// first 64 divided by g, the 52 parity cells written back at cells 12 .. 63, and the
// stream turned back into bytes.
Bytes V310ByBitStream(const Bytes& sector) {
    const Poly g = RefGenerator(13, 0x201B, 4);
    std::vector<uint8_t> stream(4224);
    for (size_t j = 0; j < 528; ++j)
        for (unsigned b = 0; b < 8; ++b) stream[4223 - (8 * j + b)] = (sector[j] >> b) & 1;
    Poly m(4160);
    for (size_t i = 0; i < 4160; ++i) m[i] = stream[64 + i];  // coefficient of x^i
    const Poly p = Remainder(m, g);
    for (size_t j = 0; j < 52; ++j) stream[12 + j] = p[j];
    Bytes out(528, 0);
    for (size_t j = 0; j < 528; ++j)
        for (unsigned b = 0; b < 8; ++b)
            out[j] = static_cast<uint8_t>(out[j] | ((stream[4223 - (8 * j + b)] & 1) << b));
    return out;
}

Bytes Spare8To15(const Bytes& sector) { return Bytes(sector.begin() + 520, sector.end()); }

}  // namespace

TEST(MtkV310Bch, GeneratorFromTheField) {
    const Poly g = RefGenerator(13, 0x201B, 4);
    ASSERT_EQ(g.size(), 53u);
    for (uint32_t e : {1u, 3u, 5u, 7u}) EXPECT_EQ(EvalAtPower(g, e, 13, 0x201B), 0u) << e;
    const BchEncoder& enc = MtkV310BchEncoder();
    ASSERT_TRUE(enc.Valid());
    EXPECT_EQ(enc.Generator(), g);
    EXPECT_EQ(enc.DataBytes(), 520u);
    EXPECT_EQ(enc.ParityBytes(), 7u);
}

TEST(MtkV310Bch, WorkedVectors) {
    const Bytes erased = V310(Filled(528, 0xFF));
    EXPECT_EQ(ToHex(Spare8To15(erased)), "26 20 98 1B 87 6E FC FF");
    EXPECT_EQ(ToHex(Bytes(erased.begin(), erased.begin() + 520)), ToHex(Filled(520, 0xFF)));

    EXPECT_EQ(ToHex(Spare8To15(V310(Filled(528, 0x00)))), ToHex(Filled(8, 0x00)));
    // The kept half of byte 526 and byte 527 stay 0xF and 0xFF over a zero message.
    Bytes zeros = Filled(528, 0x00);
    zeros[526] = 0xFF;
    zeros[527] = 0xFF;
    EXPECT_EQ(ToHex(Spare8To15(V310(zeros))), "00 00 00 00 00 00 F0 FF");
}

TEST(MtkV310Bch, RandomSectorsAsTheBitStreamAndTheLongDivision) {
    const Poly g = RefGenerator(13, 0x201B, 4);
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes s = RandomBytes(528, seed);
        const Bytes got = V310(s);
        EXPECT_EQ(ToHex(got), ToHex(V310ByBitStream(s))) << "seed " << seed;
        // Message from bit 0 of byte 0, parity continuing the stream.
        const Bytes parity = PackParity(Remainder(MessagePoly(Bytes(s.begin(), s.begin() + 520), false), g),
                                        RefOrder::HighFirstLsb, 7);
        EXPECT_EQ(ToHex(Bytes(got.begin() + 520, got.begin() + 526)),
                  ToHex(Bytes(parity.begin(), parity.begin() + 6)));
        EXPECT_EQ(got[526], (s[526] & 0xF0) | parity[6]);
        EXPECT_EQ(got[527], s[527]);
    }
}

TEST(MtkV310Bch, OnlyTheMessageBytesCount) {
    const Bytes s = RandomBytes(528, 40);
    const Bytes base = V310(s);
    Bytes other = s;
    other[527] ^= 0xFF;  // spare byte 15
    other[526] ^= 0xA0;  // high half of spare byte 14
    const Bytes changed = V310(other);
    EXPECT_EQ(ToHex(Bytes(changed.begin() + 520, changed.begin() + 526)),
              ToHex(Bytes(base.begin() + 520, base.begin() + 526)));
    EXPECT_EQ(changed[526] & 0x0F, base[526] & 0x0F);
    EXPECT_EQ(changed[526] & 0xF0, other[526] & 0xF0);
    EXPECT_EQ(changed[527], other[527]);
    // Spare bytes 0 .. 7 are message.
    Bytes fdm = s;
    fdm[512] ^= 0x01;
    EXPECT_NE(ToHex(Spare8To15(V310(fdm))), ToHex(Spare8To15(base)));
}

TEST(MtkV310Bch, CodeIsLinear) {
    const Bytes a = RandomBytes(528, 50), b = RandomBytes(528, 51);
    const Bytes pa = V310(a), pb = V310(b), px = V310(Xor(a, b));
    for (size_t j = 520; j < 526; ++j) EXPECT_EQ(px[j], pa[j] ^ pb[j]) << j;
    EXPECT_EQ(px[526] & 0x0F, (pa[526] ^ pb[526]) & 0x0F);
}
