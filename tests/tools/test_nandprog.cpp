// nandprog, run through its job function with the command lines a user types: the
// demonstration, the scheme list, bad usage, images, factory bad blocks, device dumps
// (checked byte for byte against the layout derived here) and the read-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "ops/OpsRig.h"
#include "tools/nandprog.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr uint64_t kDeviceBytes = uint64_t{1024} * kBlockBytes;

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string Slurp(FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

Result RunNandprog(std::vector<std::string> args) {
    args.insert(args.begin(), "nandprog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_NE(err, nullptr);
    Result r;
    r.status = NandprogRun(static_cast<int>(args.size()), argv.data(), out, err);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One page (main and spare) of a device dump.
std::vector<uint8_t> DumpPage(const fs::path& file, uint32_t block, uint32_t page) {
    std::ifstream f(file, std::ios::binary);
    f.seekg(static_cast<std::streamoff>((uint64_t{block} * kPages + page) * kPageBytes));
    std::vector<uint8_t> bytes(kPageBytes);
    f.read(reinterpret_cast<char*>(bytes.data()), kPageBytes);
    EXPECT_TRUE(f.good()) << file << " " << block << ":" << page;
    return bytes;
}

// An image of whole pages (the last block short), every byte from its position; the
// mark byte of every page erased.
std::vector<uint8_t> MakeImage(uint32_t pages) {
    std::vector<uint8_t> img(size_t{pages} * kPageBytes);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 131 + i / 4099) & 0xFF);
    for (uint32_t p = 0; p < pages; ++p) img[size_t{p} * kPageBytes + kMainBytes] = 0xFF;
    return img;
}

class Nandprog : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("nandprog_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Nandprog, DemonstrationPassesOnEverySocket) {
    const Result r = RunNandprog({});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (int s = 1; s <= 4; ++s) EXPECT_NE(r.out.find("socket " + std::to_string(s) + ": pass\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Skip Bad Blocks\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bad blocks found: socket 1: 3 4; socket 2: 1 700; socket 3: 10 11 12; socket 4: none\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("time: algorithm "), std::string::npos);
    EXPECT_NE(r.out.find("event log:\n"), std::string::npos);
    EXPECT_NE(r.out.find("Bad blocking scheme = Skip Bad Blocks"), std::string::npos) << r.out;
}

TEST_F(Nandprog, ListSchemesPrintsEveryRegisteredScheme) {
    const Result r = RunNandprog({"--list-schemes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("0x1     Skip Bad Blocks\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0x12B   Skip Bad Blocks with ECC\n"), std::string::npos) << r.out;
    size_t lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, static_cast<size_t>(BadBlockMgr::BBSchemeCount()));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // part of the message on err
};

class NandprogUsage : public Nandprog, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(NandprogUsage, BadCommandLineExitsTwoAndSaysWhy) {
    const UsageCase& c = GetParam();
    std::vector<std::string> args = c.args;
    // A readable image, so that only the case's own fault is wrong.
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(2));
    for (std::string& a : args)
        if (a == "IMAGE") a = image.string();
    const Result r = RunNandprog(args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("socket 1:"), std::string::npos) << "no job may run: " << r.out;
}

const UsageCase kUsageCases[] = {
    {"UnknownArgument", {"--bogus"}, "unknown argument \"--bogus\""},
    {"MissingValue", {"--image"}, "--image needs a value"},
    {"UnknownSettingName", {"--image", "IMAGE", "--set", "Skip free pages=1"}, "no such setting is read"},
    {"SettingWithoutValue", {"--image", "IMAGE", "--set", "Skip Free Pages"}, "expected \"NAME=VALUE\""},
    {"SettingValueNotANumber", {"--image", "IMAGE", "--set", "Skip Free Pages=yes"}, "is not a 32-bit number"},
    {"SettingValueTooLarge", {"--image", "IMAGE", "--set", "Verify Level=0x100000000"}, "is not a 32-bit number"},
    {"SettingTheSystemRejects", {"--image", "IMAGE", "--set", "Skip Free Pages=7"}, "Unexpected setting for Skip Free Pages"},
    {"BadSocket", {"--image", "IMAGE", "--bad", "5:3"}, "socket 1-4"},
    {"BadBlockBeyondTheDevice", {"--image", "IMAGE", "--bad", "2:1024"}, "is not a block 0-1023"},
    {"UnknownOperation", {"--image", "IMAGE", "--ops", "erase,fly"}, "unknown operation \"fly\""},
    {"ReadOutWithoutRead", {"--image", "IMAGE", "--read-out", "x.bin"}, "--read-out needs the read operation"},
    {"MissingImage", {"--image", "/nonexistent/dir/image.bin"}, "cannot read image \"/nonexistent/dir/image.bin\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, NandprogUsage, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& i) { return std::string(i.param.name); });

TEST_F(Nandprog, ImageOfPartPagesIsRefused) {
    const fs::path image = dir / "short.bin";
    WriteFile(image, std::vector<uint8_t>(kPageBytes + 100, 0x11));
    const Result r = RunNandprog({"--image", image.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a whole number of 2112-byte pages"), std::string::npos) << r.err;
}

TEST_F(Nandprog, DumpsHoldTheImageOnTheGoodBlocksOfEachSocket) {
    // Two and a half image blocks.
    const std::vector<uint8_t> img = MakeImage(2 * kPages + 32);
    const fs::path image = dir / "image.bin";
    WriteFile(image, img);
    const std::set<uint32_t> bad[5] = {{}, {}, {1}, {0x2, 5}, {}};
    const Result r = RunNandprog({"--image", image.string(), "--bad", "2:1", "--bad", "3:0x2,5", "--ops",
                          "program,verify", "--dump", dir.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("bad blocks found: socket 1: none; socket 2: 1; socket 3: 2 5; socket 4: none\n"),
              std::string::npos)
        << r.out;

    for (int s = 1; s <= 4; ++s) {
        const fs::path dump = dir / ("socket" + std::to_string(s) + ".bin");
        ASSERT_EQ(fs::file_size(dump), kDeviceBytes) << dump;
        // Every page of the first blocks, and pages far above the image.
        for (uint32_t b = 0; b < 8; ++b) {
            for (uint32_t p = 0; p < kPages; ++p) {
                std::vector<uint8_t> want(kPageBytes, 0xFF);
                if (bad[s].count(b) != 0) {
                    // The factory mark: spare of the first two pages zero.
                    if (p < 2) std::memset(want.data() + kMainBytes, 0x00, kPageBytes - kMainBytes);
                } else {
                    uint32_t n = b;  // image block on this block: good blocks below it
                    for (uint32_t x : bad[s])
                        if (x < b) --n;
                    const size_t at = (size_t{n} * kPages + p) * kPageBytes;
                    if (at < img.size()) std::memcpy(want.data(), img.data() + at, kPageBytes);
                }
                ASSERT_EQ(DumpPage(dump, b, p), want) << "socket " << s << " block " << b << " page " << p;
            }
        }
        EXPECT_EQ(DumpPage(dump, 900, 17), std::vector<uint8_t>(kPageBytes, 0xFF));
    }
}

TEST_F(Nandprog, ReadOutIsTheImage) {
    const std::vector<uint8_t> img = MakeImage(kPages + 10);
    const fs::path image = dir / "image.bin";
    const fs::path readOut = dir / "read.bin";
    WriteFile(image, img);
    const Result r = RunNandprog({"--image", image.string(), "--bad", "1:0x1", "--ops", "program,read", "--read-out",
                          readOut.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("read: socket 1, matches the image\n"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadFile(readOut) == img);
}

TEST_F(Nandprog, SocketFailingAtPowerUpExitsOne) {
    // A bad block 0 fails the socket when the scheme builds its map.
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const Result r = RunNandprog({"--image", image.string(), "--bad", "4:0", "--ops", "program,verify"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("socket 4: FAIL"), std::string::npos) << r.out;
    for (int s = 1; s <= 3; ++s) EXPECT_NE(r.out.find("socket " + std::to_string(s) + ": pass\n"), std::string::npos);
}

// --set accepts exactly the settings the system reads: every name a job asks the host
// for is one of them.
TEST(NandprogSettings, EverySettingAJobReadsIsAccepted) {
    opstest::OpsRig rig(opstest::kBatchFpga);
    rig.SetImage(opstest::MakeImage(2));
    rig.host().SetSetting("Skip Free Pages", 1);
    rig.host().SetSetting("Error bits allowed in one page", 2);
    rig.Start();
    ASSERT_EQ(rig.Erase(), 0);
    ASSERT_EQ(rig.BlankCheck(), 0);
    ASSERT_EQ(rig.Program(), 0);
    ASSERT_EQ(rig.Verify(), 0);
    const auto names = rig.host().QueriedSettings();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_TRUE(NandprogSettingKnown(name)) << name;
    EXPECT_FALSE(NandprogSettingKnown("skip free pages"));
}

// The same for the partition-structure and read-back layouts, whose settings are their own.
class NandprogSchemeSettings : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NandprogSchemeSettings, EverySettingTheSchemeReadsIsAccepted) {
    opstest::OpsRig rig(opstest::kBatchFpga);
    rig.host().SetSetting("Bad block handling type", GetParam());
    rig.host().SetSetting("BBM RB: BB Mark Style", 4);
    rig.host().SetSetting("BBM RB: BB Mark Location", 1);
    rig.Start();
    const auto names = rig.host().QueriedSettings();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_TRUE(NandprogSettingKnown(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Schemes, NandprogSchemeSettings, ::testing::Values(0x54u, 0x8cu),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                             return i.param == 0x54 ? std::string("SkipDps") : std::string("ReadBack");
                         });

}  // namespace
