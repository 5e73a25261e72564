#include "codecs/Hamming6B.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "CodecTestUtil.h"

using namespace codectest;

namespace {

// Terms of two classes (0 and 1) from their definition: every set bit adds to the line
// parities of its row and the column parities of its column.
struct TwoClassTerms {
    int lp[2][16] = {};
    int cp[2][6] = {};
    void AddBit(int cls, unsigned row, unsigned column) {
        for (unsigned k = 0; k < 8; ++k) lp[cls][2 * k + ((row >> k) & 1)] ^= 1;
        for (unsigned q = 0; q < 3; ++q) cp[cls][2 * q + ((column >> q) & 1)] ^= 1;
    }
};

// A byte layout written as in the code tables: eight term names, most significant bit
// first ("LPO8", "CPE2", "A.LP6", "B.CP0", "0"). Class 1 is O or A, class 0 E or B.
std::vector<uint8_t> PackByNames(const TwoClassTerms& t, const std::vector<std::string>& rows) {
    std::vector<uint8_t> out;
    for (const std::string& row : rows) {
        std::istringstream in(row);
        std::string name;
        unsigned byte = 0;
        int bit = 7;
        while (in >> name) {
            int value = 0;
            if (name != "0") {
                int cls;
                std::string rest;
                if (name.rfind("A.", 0) == 0 || name.rfind("B.", 0) == 0) {
                    cls = name[0] == 'A' ? 1 : 0;
                    rest = name.substr(2);  // LPn / CPn
                } else {
                    cls = name[2] == 'O' ? 1 : 0;
                    rest = name.substr(0, 2) + name.substr(3);
                }
                const int index = std::stoi(rest.substr(2));
                value = rest.rfind("LP", 0) == 0 ? t.lp[cls][index] : t.cp[cls][index];
            }
            byte |= static_cast<unsigned>(value) << bit;
            --bit;
        }
        EXPECT_EQ(bit, -1) << row;
        out.push_back(static_cast<uint8_t>(byte));
    }
    return out;
}

const std::vector<std::string> k6ByteLayout = {
    "LPO0 LPE0 CPO4 CPE4 CPO2 CPE2 CPO0 CPE0",
    "LPO8 LPE8 LPO6 LPE6 LPO4 LPE4 LPO2 LPE2",
    "CPO1 CPE1 LPO14 LPE14 LPO12 LPE12 LPO10 LPE10",
    "LPO3 LPE3 LPO1 LPE1 CPO5 CPE5 CPO3 CPE3",
    "LPO11 LPE11 LPO9 LPE9 LPO7 LPE7 LPO5 LPE5",
    "0 0 0 0 LPO15 LPE15 LPO13 LPE13",
};

const std::vector<std::string> kSpareLayout = {
    "A.LP8 B.LP8 A.LP6 B.LP6 A.LP4 B.LP4 A.LP2 B.LP2",
    "A.LP0 B.LP0 A.CP4 B.CP4 A.CP2 B.CP2 A.CP0 B.CP0",
    "A.LP3 B.LP3 A.LP1 B.LP1 A.CP5 B.CP5 A.CP3 B.CP3",
    "A.CP1 B.CP1 A.LP14 B.LP14 A.LP12 B.LP12 A.LP10 B.LP10",
    "0 0 0 0 A.LP15 B.LP15 A.LP13 B.LP13",
    "A.LP11 B.LP11 A.LP9 B.LP9 A.LP7 B.LP7 A.LP5 B.LP5",
};

// The 6-byte code from its definition: 256 words, word w from bytes 2w and 2w+1 in the
// given order; bit b of a word is in class b % 2 (odd = O), column b / 2, row w.
std::vector<uint8_t> Reference6B(const Bytes& sector, int order) {
    TwoClassTerms t;
    for (unsigned i = 0; i < 512; ++i)
        for (unsigned j = 0; j < 8; ++j) {
            if (((sector[i] >> j) & 1) == 0) continue;
            const bool highByte = order == 2 ? (i % 2 == 0) : (i % 2 == 1);
            const unsigned b = j + (highByte ? 8 : 0);
            t.AddBit(static_cast<int>(b % 2), i / 2, b / 2);
        }
    return PackByNames(t, k6ByteLayout);
}

std::vector<uint8_t> ReferenceSpare(const Bytes& a, const Bytes& b) {
    TwoClassTerms t;
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned j = 0; j < 8; ++j) {
            if ((a[i] >> j) & 1) t.AddBit(1, i, j);
            if ((b[i] >> j) & 1) t.AddBit(0, i, j);
        }
    std::vector<uint8_t> spare(16, 0xFF);
    const std::vector<uint8_t> code = PackByNames(t, kSpareLayout);
    for (size_t k = 0; k < 6; ++k) spare[8 + k] = code[k];
    return spare;
}

Bytes Monahans6(const Bytes& sector, int order) {
    Bytes ecc(6, 0xEE);
    ECC_Monahans_6BYTE(sector.data(), ecc.data(), order);
    return ecc;
}

}  // namespace

TEST(Hamming512_6B, WorkedVectors) {
    Bytes d = Filled(512, 0);
    d[0] = 0x01;
    EXPECT_EQ(ToHex(Monahans6(d, 1)), "55 55 15 00 00 00");
    for (int order : {1, 2}) {
        EXPECT_EQ(ToHex(Monahans6(Filled(512, 0x00), order)), "00 00 00 00 00 00");
        EXPECT_EQ(ToHex(Monahans6(Filled(512, 0xFF), order)), "00 00 00 00 00 00");
    }
}

// Every bit of the sector alone, in both word orders, against the code table.
TEST(Hamming512_6B, EverySingleBitPosition) {
    Bytes d = Filled(512, 0);
    for (int order : {1, 2})
        for (unsigned i = 0; i < 512; ++i)
            for (unsigned j = 0; j < 8; ++j) {
                d[i] = static_cast<uint8_t>(1u << j);
                ASSERT_EQ(ToHex(Monahans6(d, order)), ToHex(Reference6B(d, order)))
                    << "order " << order << " byte " << i << " bit " << j;
                d[i] = 0;
            }
}

TEST(Hamming512_6B, RandomSectorsAndByteOrder) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        EXPECT_EQ(ToHex(Monahans6(d, 1)), ToHex(Reference6B(d, 1)));
        EXPECT_EQ(ToHex(Monahans6(d, 2)), ToHex(Reference6B(d, 2)));
        // Order 2 reads the words big-endian: the same as order 1 on pair-swapped bytes.
        Bytes swapped(512);
        for (size_t i = 0; i < 512; ++i) swapped[i] = d[i ^ 1];
        EXPECT_EQ(ToHex(Monahans6(d, 2)), ToHex(Monahans6(swapped, 1)));
    }
}

TEST(StreamSplit, SplitsOddAndEvenBitsOfLittleEndianWords) {
    Bytes words(512, 0);
    words[0] = 0x55;  // v = 0xAA55: odd bits 1111 0000, even bits 0000 1111
    words[1] = 0xAA;
    words[2] = 0x01;  // v = 0x8001: odd bit 15 -> odd bit 7; even bit 0 -> even bit 0
    words[3] = 0x80;
    Bytes odd(256, 0xEE), even(256, 0xEE);
    EXPECT_EQ(stream_split(words.data(), odd.data(), even.data()), 0);
    EXPECT_EQ(odd[0], 0xF0);
    EXPECT_EQ(even[0], 0x0F);
    EXPECT_EQ(odd[1], 0x80);
    EXPECT_EQ(even[1], 0x01);
    EXPECT_EQ(odd[255], 0x00);
    EXPECT_EQ(even[255], 0x00);

    const Bytes r = RandomBytes(512, 5);
    stream_split(r.data(), odd.data(), even.data());
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned v = r[2 * i] + 256u * r[2 * i + 1];
        unsigned o = 0, e = 0;
        for (unsigned q = 0; q < 8; ++q) {
            o |= ((v >> (2 * q + 1)) & 1) << q;
            e |= ((v >> (2 * q)) & 1) << q;
        }
        ASSERT_EQ(odd[i], o) << i;
        ASSERT_EQ(even[i], e) << i;
    }
}

TEST(YaffsEcc, SpareImageMatchesTheTable) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const Bytes a = RandomBytes(256, seed), b = RandomBytes(256, seed + 50);
        Bytes spare(16, 0x00);
        yaffs_ECCCalculate(a.data(), b.data(), spare.data());
        EXPECT_EQ(ToHex(spare), ToHex(ReferenceSpare(a, b)));
    }
}

// EccGen_IMI6B is the split followed by the two-plane code; ECC_Monahans_6BYTE with order 1
// holds the same six bytes with each pair exchanged.
TEST(YaffsEcc, Imi6bAndMonahans6ByteAgree) {
    for (uint32_t seed = 20; seed < 25; ++seed) {
        const Bytes words = RandomBytes(512, seed);
        Bytes spare(16, 0x00);
        EccGen_IMI6B(words.data(), spare.data());
        Bytes odd(256), even(256);
        stream_split(words.data(), odd.data(), even.data());
        EXPECT_EQ(ToHex(spare), ToHex(ReferenceSpare(odd, even)));
        const Bytes six = Monahans6(words, 1);
        const Bytes expected = {spare[9], spare[8], spare[11], spare[10], spare[13], spare[12]};
        EXPECT_EQ(ToHex(six), ToHex(expected));
    }
}
