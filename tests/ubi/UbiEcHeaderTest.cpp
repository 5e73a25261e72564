// The UBI erase-counter header in both forms, the EC header pages with their spare codes,
// and the IP8855E boot record and boot page, against bytes written out by hand.
#include "schemes/ubi/UbiEcHeader.h"

#include <gtest/gtest.h>

#include <string>

#include "codecs/CodecTestUtil.h"
#include "codecs/ReferenceBch.h"

using namespace codectest;

namespace {

// These 32 bytes sit between the image sequence number and the CRC: 28 bytes of fields, these 32
// and a 4-byte CRC make the 64 bytes of the header.
const char* const kZeros32 = "00000000000000000000000000000000 00000000000000000000000000000000";

// The buffer is one byte longer than the header, so a write past the end shows in the 0xEE guard,
// which is dropped before the return. EXPECT is used because ASSERT needs a function that returns
// void.
Bytes Header(const Bytes& imgSeq, UbiEcHeaderForm form) {
    Bytes h(kUbiEcHeaderBytes + 1, 0xEE);
    BuildUbiEcHeader(h.data(), imgSeq.data(), form);
    EXPECT_EQ(h.back(), 0xEE) << "wrote past the header";
    h.pop_back();
    return h;
}

// The sequence bytes are stored as given, and the numbers high byte first: 00000800 is 2048 and
// 00001000 is 4096.
TEST(UbiEcHeader, StandardFormIsWhatUbinizeWrites) {
    const Bytes want = FromHex(std::string("55424923 01000000 00000000 00000000 00000800 00001000 12345678") +
                               kZeros32 + "f0ef3182");
    EXPECT_EQ(ToHex(Header(FromHex("12 34 56 78"), UbiEcHeaderForm::Standard)), ToHex(want));
}

// The sequence bytes come in already reversed and are stored unchanged. The CRC is the one of the
// standard header, f0ef3182, reversed like the other groups, and is not computed over the reversed
// bytes.
TEST(UbiEcHeader, HumaxFormReversesEveryGroupAndKeepsTheStandardCrc) {
    const Bytes want = FromHex(std::string("23494255 00000001 00000000 00000000 00080000 00100000 78563412") +
                               kZeros32 + "8231eff0");
    EXPECT_EQ(ToHex(Header(FromHex("78 56 34 12"), UbiEcHeaderForm::Reversed32)), ToHex(want));
}

// Sector 0 of an EC page: the header, then 0xFF.
Bytes EcSector0(const Bytes& header) {
    // The spare code covers the whole sector, so the 448 filler bytes behind the header count as
    // well.
    Bytes s = Filled(512, 0xFF);
    std::copy(header.begin(), header.end(), s.begin());
    return s;
}

// Computes the parity of one sector without the code under test. The Humax code gives 14 x 4 = 56
// bits, 7 bytes; the other gives 13 x 8 = 104 bits, 13 bytes. The two also differ in message and
// packing order.
Bytes RefParity(const Bytes& sector, bool humax) {
    Bytes msg = sector;
    // The Humax code also covers the nine 0xFF spare bytes that stand before the parity in each
    // 16-byte slot.
    if (humax) msg.insert(msg.end(), 9, 0xFF);
    return humax ? PackParity(Remainder(MessagePoly(msg, true), RefGenerator(14, 0x5803, 4)), RefOrder::HighFirstMsb, 7)
                 : PackParity(Remainder(MessagePoly(msg, false), RefGenerator(13, 0x201B, 8)), RefOrder::HighFirstLsb, 13);
}

// One page kind with the sequence bytes handed to the builder and the header they must give; both
// kinds describe the same sequence number, in opposite byte orders.
struct PageRow {
    const char* name;
    UbiEcPageKind kind;
    const char* imgSeq;
    const char* header;  // the 64 bytes, by hand
};
void PrintTo(const PageRow& r, std::ostream* os) { *os << r.name; }
class UbiEcPage : public ::testing::TestWithParam<PageRow> {};

TEST_P(UbiEcPage, HeaderThenFFAndTheSpareCodeOfEachSector) {
    const PageRow& r = GetParam();
    const bool humax = r.kind == UbiEcPageKind::Humax;
    // The page starts as zeros, so the 0xFF filler has to come from the builder; the last byte is
    // a guard.
    Bytes page(2113, 0x00);
    ASSERT_TRUE(BuildUbiEcPage(page.data(), 2112, 2048, FromHex(r.imgSeq).data(), r.kind));
    EXPECT_EQ(page[2112], 0x00) << "wrote past the page";
    page.pop_back();
    const Bytes header = FromHex(r.header);
    Bytes want = Filled(2112, 0xFF);
    std::copy(header.begin(), header.end(), want.begin());
    const Bytes p0 = RefParity(EcSector0(header), humax);
    // Sectors 1 to 3 hold nothing but 0xFF, so one constant parity per kind serves all three.
    const Bytes pFF = FromHex(humax ? "5A 5C A9 0D 3F 49 C0" : "08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52");
    for (size_t i = 0; i < 4; ++i) {
        const Bytes& p = i == 0 ? p0 : pFF;
        // Humax parity ends each 16-byte slot: 9..15, 25..31, 41..47, 57..63. The other kind packs
        // its codes from byte 12 without gaps: 12 + 4 x 13 = 64, the end of the spare.
        std::copy(p.begin(), p.end(), want.begin() + 2048 + (humax ? 16 * i + 9 : 12 + 13 * i));
    }
    EXPECT_EQ(ToHex(page.data(), 64), ToHex(want.data(), 64));
    EXPECT_EQ(ToHex(page.data() + 2048, 64), ToHex(want.data() + 2048, 64));
    EXPECT_EQ(page, want);
}

TEST_P(UbiEcPage, PageTooSmallForTheCodeGetsNothing) {
    const PageRow& r = GetParam();
    Bytes page(2112, 0x00);
    const Bytes seq = FromHex(r.imgSeq);
    // Both layouts need all 64 spare bytes, because the fourth code ends at byte 64.
    EXPECT_FALSE(BuildUbiEcPage(page.data(), 2048 + 40, 2048, seq.data(), r.kind));  // short spare
    EXPECT_FALSE(BuildUbiEcPage(page.data(), 2112, 2000, seq.data(), r.kind));       // part of a sector
    EXPECT_FALSE(BuildUbiEcPage(page.data(), 32, 32, seq.data(), r.kind));           // no room for the header
    EXPECT_FALSE(BuildUbiEcPage(page.data(), 2000, 2048, seq.data(), r.kind));       // main past the page
    EXPECT_FALSE(BuildUbiEcPage(nullptr, 2112, 2048, seq.data(), r.kind));
    EXPECT_FALSE(BuildUbiEcPage(page.data(), 2112, 2048, nullptr, r.kind));
    // One comparison after all the calls is enough: a partial write by any of them would still
    // show here.
    EXPECT_EQ(page, Filled(2112, 0x00));
}

const PageRow kPages[] = {
    {"Humax", UbiEcPageKind::Humax, "78 56 34 12",
     "23494255 00000001 00000000 00000000 00080000 00100000 78563412"
     "00000000000000000000000000000000 00000000000000000000000000000000 8231eff0"},
    {"Ip8855e", UbiEcPageKind::Ip8855e, "12 34 56 78",
     "55424923 01000000 00000000 00000000 00000800 00001000 12345678"
     "00000000000000000000000000000000 00000000000000000000000000000000 f0ef3182"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, UbiEcPage, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageRow>& i) { return std::string(i.param.name); });

// The boot record's constant bytes, then the two block addresses, 0xFF, 00 04 00 00, 0xFF.
std::string BootRecordHex(const char* entry1, const char* entry2) {
    // The entries are 4-byte little-endian numbers at bytes 24 and 28, and the whole record is 60
    // bytes long.
    return std::string("53343533 1F0B0E0E 0F0E0000 33000000 0503030140400101 ") + entry1 + entry2 +
           "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF 00040000 FFFFFFFF FFFFFFFF";
}

struct BootRow {
    const char* name;
    std::vector<uint32_t> bad;
    const char* entry1;
    const char* entry2;
};
void PrintTo(const BootRow& r, std::ostream* os) { *os << r.name; }
class Ip8855eBootRecord : public ::testing::TestWithParam<BootRow> {};

// Container entries 1 = {1, 4, 1, 6} and 2 = {5, 20, 7, 24}: (PStart + bad below) x 64.
TEST_P(Ip8855eBootRecord, BlockAddressesOfEntriesOneAndTwo) {
    const BootRow& r = GetParam();
    Bytes rec(kIp8855eBootRecordBytes + 1, 0xEE);
    // The 1 and 7 are the PStart values of container entries 1 and 2.
    BuildIp8855eBootRecord(rec.data(), 1, 7, r.bad.data(), r.bad.size());
    EXPECT_EQ(rec.back(), 0xEE);
    rec.pop_back();
    EXPECT_EQ(ToHex(rec), ToHex(FromHex(BootRecordHex(r.entry1, r.entry2))));
}

// Only bad blocks strictly below PStart count, each once and in any order. In {40, 6, 0, 3},
// blocks 6, 0 and 3 lie below 7, so entry 2 is (7 + 3) x 64 = 640 = 0x280, stored as 80020000.
const BootRow kBoot[] = {
    {"NoBadBlocks", {}, "40000000", "C0010000"},               // 1 x 64, 7 x 64
    {"Blocks3And40", {3, 40}, "40000000", "00020000"},          // 1 x 64, (7 + 1) x 64
    {"Block0Unsorted", {40, 6, 0, 3}, "80000000", "80020000"},  // (1 + 1) x 64, (7 + 3) x 64
    {"RepeatedEntryOnce", {3, 3, 40, 3}, "40000000", "00020000"},
    {"BlockAtPStartNotBelow", {1, 7}, "40000000", "00020000"},
};
INSTANTIATE_TEST_SUITE_P(Sockets, Ip8855eBootRecord, ::testing::ValuesIn(kBoot),
                         [](const ::testing::TestParamInfo<BootRow>& i) { return std::string(i.param.name); });

// Socket 2 of the IP8855E example (bad blocks 3 and 40): the boot page and its spare code,
// sector 0's code as the target's tools give it.
TEST(Ip8855eBootPage, WorkedExample) {
    const std::vector<uint32_t> bad = {3, 40};
    Bytes page(kIp8855ePageBytes + 1, 0x00);
    BuildIp8855eBootPage(page.data(), 1, 7, bad.data(), bad.size());
    EXPECT_EQ(page.back(), 0x00);
    page.pop_back();
    Bytes want = Filled(2112, 0xFF);
    const Bytes rec = FromHex(BootRecordHex("40000000", "00020000"));
    std::copy(rec.begin(), rec.end(), want.begin());
    const Bytes code0 = FromHex("6c f0 74 20 70 97 bc 72 2b 94 bc 40 67");
    const Bytes codeFF = FromHex("08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52");
    std::copy(code0.begin(), code0.end(), want.begin() + 2048 + 12);
    // The boot page places its codes as the IP8855E EC page does, and its all-0xFF sectors have
    // the same parity.
    for (size_t i = 1; i < 4; ++i) std::copy(codeFF.begin(), codeFF.end(), want.begin() + 2048 + 12 + 13 * i);
    EXPECT_EQ(ToHex(page.data() + 2048, 64), ToHex(want.data() + 2048, 64));
    EXPECT_EQ(page, want);
}

}  // namespace
