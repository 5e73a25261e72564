// The Reed-Solomon sector codes against worked vectors and a reference written here: field
// products by shift and add, the generator multiplied out from its roots, the message cut
// one bit at a time and the remainder found by schoolbook long division.
#include "codecs/ReedSolomon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "codecs/Rs9Nfc.h"

using namespace codectest;

namespace {

using Symbols = std::vector<uint32_t>;

// poly includes the x^m term, as 0x211 does for m = 9; without that bit Mul could not clear the
// overflow out of bit m.
struct RefField {
    unsigned m;
    uint32_t poly;

    uint32_t Mul(uint32_t a, uint32_t b) const {
        uint32_t r = 0;
        for (unsigned i = 0; i < m; ++i) {
            // The running a stays below 2^m. In the 0x211 field, 0x100 shifted becomes 0x200, bit
            // 9 is set, and the XOR with poly leaves 0x011.
            if ((b >> i) & 1) r ^= a;
            a <<= 1;
            if ((a >> m) & 1) a ^= poly;
        }
        return r;
    }
    // alpha is the element 2, the polynomial x, so the power is e plain multiplications by 2 and
    // needs no log table that could share a mistake with the encoder.
    uint32_t AlphaTo(unsigned e) const {
        uint32_t v = 1;
        for (unsigned i = 0; i < e; ++i) v = Mul(v, 2);
        return v;
    }
};

// (x + alpha^first) .. (x + alpha^(first + count - 1)), x^0 first.
Symbols RefGenerator(const RefField& f, unsigned first, unsigned count) {
    // Starts from the constant 1 and multiplies in one factor (x + root) per round. For the roots
    // 2 and 4 that gives {8, 6, 1}, which is x^2 + 6x + 8. The top coefficient stays 1, and
    // RefRemainder depends on that.
    Symbols g{1};
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t root = f.AlphaTo(first + i);
        Symbols next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            // The shifted copy is x * g and the scaled copy is root * g; both land in next by XOR,
            // which is addition here.
            next[k + 1] ^= g[k];
            next[k] ^= f.Mul(root, g[k]);
        }
        g = next;
    }
    return g;
}

// Remainder of message(x) * x^R by the monic g(x), message highest coefficient first;
// the result highest coefficient first.
Symbols RefRemainder(const RefField& f, const Symbols& message, const Symbols& g) {
    const size_t R = g.size() - 1;
    Symbols work = message;
    // The R appended zeros are the factor x^R, and they also keep work[i + j] in range for the
    // last message symbol.
    work.resize(message.size() + R, 0);
    for (size_t i = 0; i < message.size(); ++i) {
        const uint32_t c = work[i];
        if (c == 0) continue;
        // work runs from the highest coefficient and g from the lowest, hence g[R - j]. At j = 0
        // the factor is the leading 1, so work[i] cancels itself and the division moves on.
        for (size_t j = 0; j <= R; ++j) work[i + j] ^= f.Mul(c, g[R - j]);
    }
    // Every message position has been cancelled by now, so only the last R entries can be nonzero.
    return Symbols(work.end() - static_cast<std::ptrdiff_t>(R), work.end());
}

// c(alpha^e) for the code word message(x) * x^R + remainder(x), highest first.
uint32_t RefEvaluate(const RefField& f, const Symbols& word, unsigned e) {
    // Horner's rule from the highest coefficient down. A multiple of the generator gives 0 at each
    // of its roots, which checks a code word without dividing.
    const uint32_t x = f.AlphaTo(e);
    uint32_t acc = 0;
    for (uint32_t c : word) acc = f.Mul(acc, x) ^ c;
    return acc;
}

// ---- RS9_NFC: GF(2^9) on 0x211, roots alpha^1 .. alpha^8. ----
const RefField kField9{9, 0x211};

// Bit 0 of byte 0 comes first; k = 10 is bit 2 of byte 1.
int StreamBit(const Bytes& b, size_t k) { return (b[k / 8] >> (k % 8)) & 1; }

// The complement of bytes 0 .. 518 as an LSB-first stream in 9-bit symbols: 462 of them.
Symbols Rs9Message(const Bytes& sector) {
    // Only 519 bytes are taken, so the nine check bytes at the end of a 528-byte sector never
    // enter the message.
    Bytes inv(519);
    for (size_t i = 0; i < 519; ++i) inv[i] = static_cast<uint8_t>(~sector[i]);
    Symbols s;
    // 519 bytes are 4152 bits, or 461 whole symbols and 3 bits. The bound on first + k stops the
    // last symbol there and leaves its upper six bits 0.
    for (size_t first = 0; first < 519 * 8; first += 9) {
        uint32_t v = 0;
        for (unsigned k = 0; k < 9 && first + k < 519 * 8; ++k)
            v |= static_cast<uint32_t>(StreamBit(inv, first + k)) << k;
        s.push_back(v);
    }
    return s;
}

// b7 .. b0, 9 bits each from bit 0, as a 72-bit stream into nine bytes, complemented.
Bytes Rs9Pack(const Symbols& highFirst) {
    // Eight symbols of 9 bits fill the nine bytes exactly. k runs on across symbols, so the second
    // one starts at bit 1 of byte 1.
    Bytes out(9, 0);
    size_t k = 0;
    for (uint32_t s : highFirst)
        for (unsigned b = 0; b < 9; ++b, ++k)
            out[k / 8] = static_cast<uint8_t>(out[k / 8] | (((s >> b) & 1) << (k % 8)));
    // With the message complemented too, an erased sector has a zero message, a zero remainder and
    // check bytes of 0xFF, so it already matches its own code.
    for (auto& x : out) x = static_cast<uint8_t>(~x);
    return out;
}

Bytes Rs9Reference(const Bytes& sector) {
    return Rs9Pack(RefRemainder(kField9, Rs9Message(sector), RefGenerator(kField9, 1, 8)));
}

Bytes Rs9Code(const Bytes& sector) {
    Bytes check(kRs9NfcCheckBytes);
    RS9_NFC(sector.data(), check.data());
    return check;
}

// 512 bytes 0xFF, then the pattern, version 1, 0xFF 0xFF; the check bytes left 0xFF.
Bytes TableSector(const std::string& pattern, uint8_t byte0 = 0xFF) {
    // pattern must hold at least four characters, since the loop below reads indexes 0 to 3
    // unchecked.
    Bytes s(528, 0xFF);
    s[0] = byte0;
    for (size_t i = 0; i < 4; ++i) s[512 + i] = static_cast<uint8_t>(pattern[i]);
    s[516] = 0x01;
    return s;
}

struct Rs9Vector {
    const char* name;
    Bytes sector;
    const char* check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Rs9Vector; otherwise the parameter is printed as raw bytes.
void PrintTo(const Rs9Vector& v, std::ostream* os) { *os << v.name; }

class Rs9Vectors : public ::testing::TestWithParam<Rs9Vector> {};

TEST_P(Rs9Vectors, WorkedCheckBytes) {
    const Rs9Vector& v = GetParam();
    // The reference is held to the worked vector as well, so a failure shows whether the reference
    // or the encoder is off.
    EXPECT_EQ(ToHex(Rs9Reference(v.sector)), v.check);
    EXPECT_EQ(ToHex(Rs9Code(v.sector)), v.check);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, Rs9Vectors,
    ::testing::Values(
        Rs9Vector{"MainTable", TableSector("Bbt0"), "C8 7C A1 AC F5 D9 62 B7 EB"},
        Rs9Vector{"MirrorTable", TableSector("1tbB"), "C8 2B 8B C6 30 9A EB 9B 35"},
        // 173, 219, 90, 80, 247, 213, 211, 169, 190
        Rs9Vector{"MainTableBlock0Bad", TableSector("Bbt0", 0xFC), "AD DB 5A 50 F7 D5 D3 A9 BE"},
        // 15, 189, 176, 120, 192, 64, 65, 181, 40
        Rs9Vector{"AllZero", Filled(528, 0x00), "0F BD B0 78 C0 40 41 B5 28"},
        Rs9Vector{"Erased", Filled(528, 0xFF), "FF FF FF FF FF FF FF FF FF"}),
    [](const ::testing::TestParamInfo<Rs9Vector>& i) { return std::string(i.param.name); });

TEST(Rs9Nfc, GeneratorIsTheProductOfItsRoots) {
    // g0 .. g7 as exponents of alpha, then the monic x^8.
    const unsigned exponents[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    // g0 is the product of the eight roots, so its exponent is 1 + 2 + ... + 8 = 36, the first
    // entry above.
    const Symbols g = RefGenerator(kField9, 1, 8);
    const std::vector<uint32_t>& built = Rs9NfcEncoder().Generator();
    // Fatal on purpose: the lines below index built up to 8.
    ASSERT_EQ(built.size(), 9u);
    for (unsigned j = 0; j < 8; ++j) {
        EXPECT_EQ(g[j], kField9.AlphaTo(exponents[j])) << "g" << j;
        EXPECT_EQ(built[j], g[j]) << "g" << j;
    }
    EXPECT_EQ(built[8], 1u);
    EXPECT_EQ(Rs9NfcEncoder().MessageSymbols(), 462u);
}

TEST(Rs9Nfc, RandomSectorsMatchLongDivisionAndAreCodeWords) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const Bytes sector = RandomBytes(528, seed);
        const Bytes check = Rs9Code(sector);
        ASSERT_EQ(ToHex(check), ToHex(Rs9Reference(sector))) << "seed " << seed;
        // Unpack the stored bytes and check that the word vanishes at every root.
        Symbols word = Rs9Message(sector);
        // The check symbols go behind the message, highest first, making a word of 470 symbols.
        // The complement is undone here; symbol 3, for example, starts at bit 27, which is bit 3
        // of byte 3.
        for (unsigned k = 0; k < 8; ++k) {
            uint32_t s = 0;
            for (unsigned b = 0; b < 9; ++b) {
                const size_t bit = 9 * k + b;
                s |= static_cast<uint32_t>(((~check[bit / 8]) >> (bit % 8)) & 1) << b;
            }
            word.push_back(s);
        }
        // This does not rest on the long division: it would catch an error that the encoder and
        // RefRemainder had in common.
        for (unsigned e = 1; e <= 8; ++e) ASSERT_EQ(RefEvaluate(kField9, word, e), 0u) << e;
    }
}

// One nonzero message symbol (from the erased sector's zero message): the first symbol,
// the one straddling a byte, the last whole one and the 3-bit last one.
TEST(Rs9Nfc, SingleSymbolsAndSingleBits) {
    struct Case {
        size_t streamBit;
        unsigned bits;
    };
    // Symbol 461 begins at bit 4149 and has 3 bits left before 4152. Setting more would touch byte
    // 519, which is outside the message.
    const Case cases[] = {{0, 9}, {9 * 100, 9}, {9 * 460, 9}, {9 * 461, 3}};
    for (const Case& c : cases)
        for (unsigned value : {1u, 0x155u, 0x1FFu}) {
            Bytes sector(528, 0xFF);
            for (unsigned k = 0; k < c.bits; ++k)
                if ((value >> k) & 1) {
                    const size_t bit = c.streamBit + k;
                    // Clearing a stored 1 makes a 1 in the complemented message, so value appears
                    // there unchanged.
                    sector[bit / 8] = static_cast<uint8_t>(sector[bit / 8] ^ (1u << (bit % 8)));
                }
            ASSERT_EQ(ToHex(Rs9Code(sector)), ToHex(Rs9Reference(sector)))
                << "symbol at bit " << c.streamBit << " value " << value;
        }
    // 37 shares no factor with 8 or 9, so the 113 steps reach every bit position within a byte and
    // within a symbol.
    for (size_t bit = 0; bit < 519 * 8; bit += 37) {
        Bytes sector(528, 0x00);
        sector[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_EQ(ToHex(Rs9Code(sector)), ToHex(Rs9Reference(sector))) << "bit " << bit;
    }
}

TEST(Rs9Nfc, CheckBytesAreNotPartOfTheMessage) {
    Bytes sector = RandomBytes(528, 99);
    const Bytes before = Rs9Code(sector);
    // Flips the stored check bytes only; the computed ones must not move.
    for (size_t i = 519; i < 528; ++i) sector[i] = static_cast<uint8_t>(~sector[i]);
    EXPECT_EQ(Rs9Code(sector), before);
    Bytes erased(528, 0xFF);
    erased[519] = 0x00;
    EXPECT_EQ(ToHex(Rs9Code(erased)), "FF FF FF FF FF FF FF FF FF");
}

TEST(Rs9Nfc, FourSectorsOfAPageAreCodedApart) {
    Bytes page = RandomBytes(2112, 5);
    for (int k = 0; k < 4; ++k) {
        const size_t at = 528 * static_cast<size_t>(k);
        const Bytes sector(page.begin() + static_cast<std::ptrdiff_t>(at),
                           page.begin() + static_cast<std::ptrdiff_t>(at + 528));
        Bytes ecc35(9), ecc25(9);
        // Both calls take the start of the page and the sector's byte offset, not a pointer to the
        // sector.
        ComputeNFC_ECC_IMX35(page.data(), ecc35.data(), static_cast<int>(at));
        ComputeNFC_ECC_IMX25(page.data(), ecc25.data(), static_cast<int>(at));
        EXPECT_EQ(ToHex(ecc35), ToHex(Rs9Reference(sector))) << "sector " << k;
        EXPECT_EQ(ecc25, ecc35) << "sector " << k;
    }
}

TEST(Rs9Nfc, CalcSparePacksTheRegisters) {
    const Bytes sector = RandomBytes(528, 8);
    const Symbols high = RefRemainder(kField9, Rs9Message(sector), RefGenerator(kField9, 1, 8));
    unsigned long parity[8];
    // RefRemainder returns b7 first while the registers count up from b0, so the order is
    // reversed.
    for (unsigned k = 0; k < 8; ++k) parity[k] = high[7 - k];  // parity[0] = b0
    Bytes out(528, 0x5A);
    ASSERT_TRUE(calc_spare(4, parity, out.data()));
    EXPECT_EQ(ToHex(Bytes(out.begin() + 519, out.end())), ToHex(Rs9Reference(sector)));
    // The check bytes fill 519 to 527; the byte just before them must keep its fill.
    EXPECT_EQ(out[518], 0x5A);
    EXPECT_FALSE(calc_spare(5, parity, out.data()));
    EXPECT_FALSE(calc_spare(0, parity, out.data()));
}

// ---- RS10_T4: GF(2^10) on x^10 + x^3 + 1, roots alpha^1 .. alpha^8, 518 byte symbols
// in swapped pairs, check symbols most significant bit first in little-endian words. ----
const RefField kField10{10, 0x409};

RsParams Rs10T4Params() {
    RsParams p;
    p.m = 10;
    p.primitivePoly = 0x409;
    p.firstRoot = 1;
    p.rootCount = 8;
    p.dataBytes = 518;
    p.cut = RsSymbolCut::BytePerSymbol;
    // An index XOR 1 reads bytes 1, 0, 3, 2 and so on, the order in which Rs10Reference pushes
    // them. It needs an even byte count, and 518 is one.
    p.dataByteXor = 1;
    p.pack = RsParityPack::MsbStream;
    p.parityByteXor = 1;
    return p;
}

Bytes Rs10Reference(const Bytes& sector) {
    Symbols message;
    for (size_t w = 0; w < 518; w += 2) {
        message.push_back(sector[w + 1]);
        message.push_back(sector[w]);
    }
    // Each data byte is a 10-bit symbol whose top two bits are 0. Nothing is complemented in this
    // code, so a zero sector has zero check bytes.
    const Symbols p = RefRemainder(kField10, message, RefGenerator(kField10, 1, 8));
    std::string bits;
    for (uint32_t s : p)
        for (int b = 9; b >= 0; --b) bits += ((s >> b) & 1) ? '1' : '0';
    Bytes out;
    // Eight 10-bit symbols are 80 bits, or five words. The worked bytes 83 5D are the word 0x5D83,
    // whose top ten bits are the first check symbol, 0x176.
    for (size_t w = 0; w < 5; ++w) {
        const unsigned word = static_cast<unsigned>(std::stoul(bits.substr(16 * w, 16), nullptr, 2));
        out.push_back(static_cast<uint8_t>(word & 0xFF));
        out.push_back(static_cast<uint8_t>(word >> 8));
    }
    return out;
}

TEST(Rs10T4Row, WorkedSectorGeneratorAndRandomSectors) {
    const ReedSolomonEncoder enc(Rs10T4Params());
    ASSERT_TRUE(enc.Valid());
    ASSERT_EQ(enc.ParityBytes(), 10u);
    const uint32_t gx[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    const Symbols g = RefGenerator(kField10, 1, 8);
    for (unsigned j = 0; j < 9; ++j) {
        EXPECT_EQ(g[j], gx[j]) << "g" << j;
        EXPECT_EQ(enc.Generator()[j], gx[j]) << "g" << j;
    }

    Bytes sector(528, 0x00);
    // Only the last six message symbols are nonzero; bytes 518 to 527 lie outside the code.
    for (size_t i = 512; i < 518; ++i) sector[i] = 0xFF;
    Bytes check(10);
    enc.Encode(sector.data(), check.data());
    EXPECT_EQ(ToHex(check), "83 5D 1B FB F9 E3 C5 0A D1 CA");
    EXPECT_EQ(ToHex(Rs10Reference(sector)), "83 5D 1B FB F9 E3 C5 0A D1 CA");

    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes d = RandomBytes(528, seed);
        enc.Encode(d.data(), check.data());
        ASSERT_EQ(ToHex(check), ToHex(Rs10Reference(d))) << "seed " << seed;
    }
}

// ---- Parameters that describe no code. ----
struct BadParams {
    const char* name;
    RsParams params;
};

RsParams Rs9With(void (*change)(RsParams&)) {
    // Starting from parameters that are accepted ties each refusal to the fields the case changes.
    RsParams p = Rs9NfcEncoder().Params();
    change(p);
    return p;
}

void PrintTo(const BadParams& v, std::ostream* os) { *os << v.name; }

class RsRefused : public ::testing::TestWithParam<BadParams> {};

TEST_P(RsRefused, NotValidAndWritesNothing) {
    const ReedSolomonEncoder enc(GetParam().params);
    EXPECT_FALSE(enc.Valid());
    EXPECT_TRUE(enc.Generator().empty());
    // Both buffers are larger than any case here could ask for: 65 check symbols of 9 bits are 74
    // bytes. A stray write would therefore show up in the comparison.
    const Bytes data(2048, 0x12);
    Bytes out(128, 0xA5);
    enc.Encode(data.data(), out.data());
    EXPECT_EQ(out, Bytes(128, 0xA5));
}

// 0x201 is x^9 + 1, so the powers of alpha repeat after nine steps instead of 511. The two swap
// cases fail because 519 data bytes and 9 check bytes leave a last byte without a partner.
INSTANTIATE_TEST_SUITE_P(
    Params, RsRefused,
    ::testing::Values(
        BadParams{"NotPrimitive", Rs9With([](RsParams& p) { p.primitivePoly = 0x201; })},
        BadParams{"FieldTooWide", Rs9With([](RsParams& p) { p.m = 17; })},
        BadParams{"NoRoots", Rs9With([](RsParams& p) { p.rootCount = 0; })},
        BadParams{"TooManyRoots", Rs9With([](RsParams& p) { p.rootCount = 65; })},
        // 568 bytes are 505 symbols: with 8 check symbols past the code length 511.
        BadParams{"MessageTooLong", Rs9With([](RsParams& p) { p.dataBytes = 568; })},
        BadParams{"ByteSymbolsInANarrowField", Rs9With([](RsParams& p) {
                      // Six symbols fit easily in a code of length 15, so what remains to refuse
                      // is an 8-bit symbol in a 4-bit field.
                      p.m = 4;
                      p.primitivePoly = 0x13;
                      p.rootCount = 2;
                      p.dataBytes = 4;
                      p.cut = RsSymbolCut::BytePerSymbol;
                  })},
        BadParams{"OddBytesSwapped", Rs9With([](RsParams& p) { p.dataByteXor = 1; })},
        BadParams{"OddCheckBytesSwapped", Rs9With([](RsParams& p) { p.parityByteXor = 1; })}),
    [](const ::testing::TestParamInfo<BadParams>& i) { return std::string(i.param.name); });

TEST(RsBoundary, LongestMessageIsAccepted) {
    // 503 symbols + 8 check symbols = 511: 565 bytes cut into 9-bit symbols is 503 (4520 bits,
    // the last symbol partial).
    RsParams p = Rs9NfcEncoder().Params();
    p.dataBytes = 565;
    const ReedSolomonEncoder enc(p);
    ASSERT_TRUE(enc.Valid());
    EXPECT_EQ(enc.MessageSymbols(), 503u);
    // 566 bytes are 4528 bits, one more than 503 symbols hold. That makes 504, and with 8 check
    // symbols 512, past the limit of 511.
    p.dataBytes = 566;
    EXPECT_FALSE(ReedSolomonEncoder(p).Valid());
}

}  // namespace
