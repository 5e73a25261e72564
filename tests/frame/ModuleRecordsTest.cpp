// The records the loader and the host read from the module image, byte by byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "frame/LmAlgMain.h"
#include "frame/LmProcessTable.h"
#include "frame/ModuleRecords.h"
#include "frame/Sha256.h"

namespace {

std::string Hex(const sha256::Digest& d, size_t bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < bytes; ++i) {
        s += kDigits[d[i] >> 4];
        s += kDigits[d[i] & 15];
    }
    return s;
}

sha256::Digest HashOf(const std::string& s) {
    return sha256::Hash(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(LmConfiguration, HeaderWords) {
    const auto& r = lm_configuration;
    ASSERT_EQ(r.size(), 4164u);
    const unsigned char head[0x24] = {
        0x2B, 0xAD, 0x4A, 0xDA,  // magic
        0x00, 0x00, 0x10, 0x00,  // text capacity 0x1000
        0x00, 0x00, 0x01, 0x0E,  // text length 270
    };  // the rest zero, the load address too until the loader relocates it
    for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(r[i], head[i]) << "offset " << i;
}

TEST(LmConfiguration, TitleAndText) {
    const auto& r = lm_configuration;
    const std::string title = "OSE load module";
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(r[0x24 + i], i < title.size() ? static_cast<unsigned char>(title[i]) : 0) << "title byte " << i;

    const std::string text =
        "OSE_LM_IDENTITY=6D24A0E9\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=6D24A0E9\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n";
    // The length word counts exactly these bytes.
    ASSERT_EQ(text.size(), 270u);
    ASSERT_EQ((size_t{r[0x0A]} << 8) | r[0x0B], text.size());
    for (size_t i = 0; i < 4096; ++i)
        EXPECT_EQ(r[0x44 + i], i < text.size() ? static_cast<unsigned char>(text[i]) : 0) << "text byte " << i;
}

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(Hex(HashOf(""), 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(HashOf("abc"), 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first padding block.
    EXPECT_EQ(Hex(HashOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), 32),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Hex(HashOf(std::string(1000000, 'a')), 32),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(AlgoSignature, TitleLinesAndSignature) {
    const auto& r = algo_signature;
    ASSERT_EQ(r.size(), 1052u);
    const std::string title = "Quorlan Corporation Algorithm";
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(r[i], i < title.size() ? static_cast<unsigned char>(title[i]) : 0) << "title byte " << i;

    // The text runs to its terminator; every byte after it is NUL.
    size_t end = 40;
    while (end < r.size() && r[end] != 0) ++end;
    ASSERT_LT(end, r.size());
    for (size_t i = end; i < r.size(); ++i) EXPECT_EQ(r[i], 0) << "byte " << i;
    const std::string text(reinterpret_cast<const char*>(&r[40]), end - 40);

    const std::regex layout(
        "OS=OSE 4\\.3\\.1\n"
        "Compiler=[^\n]+\n"
        "Builddate=(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? [0-9]{4} "
        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n"
        "Encryption=1\n"
        "Signature=([0-9A-F]{58})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, layout)) << text;

    // The signature: SHA-256 of the 40-byte title field and the text up to "Signature=".
    const std::string covered = std::string(reinterpret_cast<const char*>(&r[0]), 40) +
                                text.substr(0, text.size() - 58);
    std::string expected = Hex(HashOf(covered), 29);
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(m[2].str(), expected);
}

TEST(ProcessTable, ApplicationProcessEntry) {
    ASSERT_EQ(lm_process_count, 1u);
    const LmProcessEntry& e = lm_process_table[0];
    EXPECT_STREQ(e.name, "lm_alg_main");
    EXPECT_EQ(e.entry, &lm_alg_main);
    EXPECT_EQ(e.type, LM_PRI_PROC);
    EXPECT_EQ(e.stack_size, 4000u);
    EXPECT_EQ(e.priority, 13u);
    EXPECT_EQ(e.timeslice, 0u);
    EXPECT_EQ(e.block, kLmDefaultBlock);
}

}  // namespace
