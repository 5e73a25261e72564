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
#include "schemes/skip/BBMgr_Skip.h"
#include "sim/SimFpga.h"
#include "sim/SimFpgaStream.h"
#include "sim/SimNand.h"
#include "tools/nandprog.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDataTestSchemeId = 0x7E03;

// The skip scheme that also reads the data setting "Test layout" and writes it, as the
// text it holds, to the event log.
class DataTestScheme : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<DataTestScheme>(p, 0); }
    explicit DataTestScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    int Initialize() override {
        const int r = BBMgr_Skip::Initialize();
        unsigned char* data = nullptr;
        if (m_flashapi_p->SFDataGet("Test layout", &data) != 0 && data != nullptr) {
            const std::string line = std::string("Test layout: ") + reinterpret_cast<const char*>(data);
            m_flashapi_p->EventLogWrite(line.c_str());
            m_flashapi_p->BufferFree(data);
        }
        return r;
    }
};

}  // namespace

BB_REGISTER_SCHEME(DataTestScheme, "Data test scheme", kDataTestSchemeId, "..\\DataTestScheme");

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

Result RunNandprog(std::vector<std::string> args, const NandprogStepHook& hook = {}) {
    args.insert(args.begin(), "nandprog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_NE(err, nullptr);
    Result r;
    r.status = NandprogRun(static_cast<int>(args.size()), argv.data(), out, err, hook);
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
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class NandprogUsage : public Nandprog, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(NandprogUsage, BadCommandLineExitsTwoAndSaysWhy) {
    const UsageCase& c = GetParam();
    std::vector<std::string> args = c.args;
    // A readable image, so that only the case's own fault is wrong.
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(2));
    // IMAGE and DIR stand for the image and the test's folder, also inside an argument.
    auto put = [](std::string& a, const std::string& word, const std::string& with) {
        for (size_t at = a.find(word); at != std::string::npos; at = a.find(word, at + with.size()))
            a.replace(at, word.size(), with);
    };
    for (std::string& a : args) {
        put(a, "IMAGE", image.string());
        put(a, "DIR", dir.string());
    }
    // A file where a folder is wanted, and an image one page larger than the device
    // (sparse: nothing of it may be read).
    WriteFile(dir / "file.bin", {1, 2, 3});
    {
        std::ofstream big(dir / "big.bin", std::ios::binary);
    }
    fs::resize_file(dir / "big.bin", kDeviceBytes + kPageBytes);
    const Result r = RunNandprog(args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("socket 1:"), std::string::npos) << "no job may run: " << r.out;
}

const UsageCase kUsageCases[] = {
    {"UnknownArgument", {"--bogus"}, "unknown argument \"--bogus\""},
    {"MissingValue", {"--image"}, "--image needs a value"},
    {"SettingWithoutValue", {"--image", "IMAGE", "--set", "Skip Free Pages"}, "expected \"NAME=VALUE\""},
    {"SettingValueNotANumber", {"--image", "IMAGE", "--set", "Skip Free Pages=yes"}, "is not a 32-bit number"},
    {"SettingValueTooLarge", {"--image", "IMAGE", "--set", "Verify Level=0x100000000"}, "is not a 32-bit number"},
    {"SettingTheSystemRejects", {"--image", "IMAGE", "--set", "Skip Free Pages=7"}, "Unexpected setting for Skip Free Pages"},
    {"BadSocket", {"--image", "IMAGE", "--bad", "5:3"}, "socket 1-4"},
    {"BadBlockBeyondTheDevice", {"--image", "IMAGE", "--bad", "2:1024"}, "is not a block 0-1023"},
    {"UnknownOperation", {"--image", "IMAGE", "--ops", "erase,fly"}, "unknown operation \"fly\""},
    {"ReadOutWithoutRead", {"--image", "IMAGE", "--read-out", "x.bin"}, "--read-out needs the read operation"},
    {"MissingImage", {"--image", "/nonexistent/dir/image.bin"}, "cannot read image \"/nonexistent/dir/image.bin\""},
    {"ImageIsADirectory", {"--image", "DIR"}, "\": Is a directory"},
    {"ImageLargerThanTheDevice", {"--image", "DIR/big.bin"}, "is larger than the device (138414144 bytes, at most 138412032)"},
    {"EndlessImage", {"--image", "/dev/zero"}, "is larger than the device (more than 138412032 bytes, at most 138412032)"},
    {"DumpFolderCannotBeMade", {"--image", "IMAGE", "--dump", "DIR/file.bin/sub"}, "cannot create the dump folder"},
    {"DumpFolderIsAFile", {"--image", "IMAGE", "--dump", "DIR/file.bin"}, "Not a directory"},
    {"DumpPathEmpty", {"--image", "IMAGE", "--dump", ""}, "--dump needs a directory"},
    {"ReadOutCannotBeWritten", {"--image", "IMAGE", "--ops", "read", "--read-out", "DIR/none/read.bin"},
     "cannot write the read-out \""},
    {"ReadOutIsAFolder", {"--image", "IMAGE", "--ops", "read", "--read-out", "DIR"}, "Is a directory"},
    {"ReadOutPathEmpty", {"--image", "IMAGE", "--ops", "read", "--read-out", ""}, "--read-out needs a file name"},
    {"MissingValueInEqualsForm", {"--image=IMAGE", "--dump"}, "--dump needs a value"},
    {"BadSocketInEqualsForm", {"--image", "IMAGE", "--bad=0:3"}, "socket 1-4"},
    {"DataWithoutFile", {"--image", "IMAGE", "--data", "Partition list"}, "expected \"NAME=FILE\""},
    {"DataFileMissing", {"--image", "IMAGE", "--data", "Partition list=DIR/none.bin"},
     "cannot read data file \""},
    {"DataFileIsAFolder", {"--image", "IMAGE", "--data", "Partition list=DIR"}, "\" for \"Partition list\": Is a directory"},
    {"DataNameGivenTwice", {"--image", "IMAGE", "--data", "Partition list=IMAGE", "--data", "Partition list=IMAGE"},
     "data setting \"Partition list\" given twice"},
    {"UnknownPath", {"--image", "IMAGE", "--path", "fast"}, "bad --path \"fast\": expected word, batch or stream"},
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

// ---- Setting names: what the job asks the host for ----

TEST_F(Nandprog, SettingsTheJobReadsAreTaken) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const Result r = RunNandprog({"--image", image.string(), "--set", "Skip Free Pages=1", "--set",
                                  "Error bits allowed in one page=2", "--set", "Bad block handling type=0x1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("no such setting"), std::string::npos) << r.err;
}

// "MP BBT with 12BitECC" (0x12e) with its partition records: the command line takes the
// settings (the name ending in ':' included) and the job reaches the scheme's set-up,
// which refuses this device (2048 + 64 pages) before it reads the records; that they
// are read on a 2048 + 128 device the job-runner tests of the scheme show.
TEST_F(Nandprog, MpBbtSettingsAreTakenAndTheSchemeRefusesThisDevice) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    std::vector<std::string> args = {"--image", image.string(), "--ops", "program", "--set",
                                     "Bad block handling type=0x12e", "--set", "MP BBT Totoal Partition:=5"};
    const uint32_t parts[3][4] = {{0, 0, 10, 4}, {0, 10, 400, 300}, {0, 400, 1024, 200}};
    const char* const fields[4] = {"Attribute", "Start", "End", "Length"};
    for (uint32_t n = 2; n <= 4; ++n)
        for (int f = 0; f < 4; ++f) {
            args.push_back("--set");
            args.push_back("MP BBT Partition " + std::to_string(n) + " " + fields[f] + "=" +
                           std::to_string(parts[n - 2][f]));
        }
    const Result r = RunNandprog(args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("scheme 0x12E \"MP BBT with 12BitECC\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("set-up rejected: error 553: Current only support 2048+128 8bit."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no such setting"), std::string::npos) << r.err;
}

TEST_F(Nandprog, NameNoPartOfTheJobReadsEndsWithExitTwoAfterTheDumps) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const fs::path layout = dir / "layout.txt";
    WriteFile(layout, {'a', '=', '1'});
    const fs::path dumps = dir / "dumps";
    const Result r = RunNandprog({"--image", image.string(), "--ops", "program", "--set", "Skip free pages=1",
                                  "--data", "Partition list=" + layout.string(), "--dump", dumps.string()});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("socket 1: pass\n"), std::string::npos) << "the job runs: " << r.out;
    EXPECT_NE(r.err.find("--set \"Skip free pages\": no such setting is read by this job (scheme 0x1 \"Skip Bad Blocks\")"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--data \"Partition list\": no such setting is read by this job (scheme 0x1 \"Skip Bad Blocks\")"),
              std::string::npos)
        << r.err;
    // The dumps are written all the same: image block 0 on block 0 of every socket.
    const std::vector<uint8_t> img = MakeImage(kPages);
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(DumpPage(dumps / ("socket" + std::to_string(s) + ".bin"), 0, 3),
                  std::vector<uint8_t>(img.begin() + 3 * kPageBytes, img.begin() + 4 * kPageBytes));
}

TEST_F(Nandprog, DataSettingReachesTheSchemeAsBytesAndAZero) {
    // The test scheme writes the data setting it reads to the event log.
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const fs::path layout = dir / "layout.txt";
    const std::string text = "boot=0,4;system=4,100";
    WriteFile(layout, std::vector<uint8_t>(text.begin(), text.end()));
    const Result r = RunNandprog({"--image=" + image.string(), "--ops=program", "--set=Bad block handling type=0x7E03",
                                  "--data=Test layout=" + layout.string(), "--log"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  Test layout: boot=0,4;system=4,100\n"), std::string::npos) << r.out;
}

TEST_F(Nandprog, HelpListsEveryOption) {
    const Result r = RunNandprog({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--image", "--set", "--data", "--bad", "--ops", "--dump", "--read-out", "--path", "--log",
                            "--list-schemes"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt << "\n" << r.out;
}

// ---- What the summary says failed ----

// A fault brought into one socket's device before one step of the job.
struct StepFault {
    const char* name;
    std::vector<std::string> extraArgs;  // after --image IMAGE
    const char* step;                    // the step before which the fault comes in ("" none)
    int socket;                          // host socket of the fault
    void (*fault)(SimNand& nand, const std::vector<uint8_t>& image);
    const char* line;                    // the socket's summary line
    const char* alsoOut;                 // "" or more text the output holds
};

const std::vector<uint8_t> kFaultImage = MakeImage(2 * kPages);

const StepFault kStepFaults[] = {
    {"BadBlockZeroAtPowerUp", {"--bad", "4:0"}, "", 4, nullptr, "socket 4: FAIL power-up\n", ""},
    {"TooManyBadBlocksAtPowerUp", {"--bad", "1:5,6,7", "--set", "BB: max allowed=2", "--log"}, "", 1, nullptr,
     "socket 1: FAIL power-up\n", "  To many bad blocks on Skt1, need:4 blocks\n"},
    {"WrongIdAtPowerUp", {}, "power-up", 2, [](SimNand& n, const std::vector<uint8_t>&) { n.SetId({0x01, 0x02}); },
     "socket 2: FAIL ID check\n", ""},
    {"EraseFailure", {}, "erase", 3, [](SimNand& n, const std::vector<uint8_t>&) { n.FailEraseOnBlock(7); },
     "socket 3: FAIL erase at block 7 (address 0x7000)\n", ""},
    {"BlankCheckFailure", {}, "blank check", 1,
     [](SimNand& n, const std::vector<uint8_t>&) { n.SetByte(1, 3, 10, 0x00); },
     "socket 1: FAIL blank check at block 1 page 3 (address 0x1003)\n", ""},
    {"ProgramFailure", {}, "program", 2, [](SimNand& n, const std::vector<uint8_t>&) { n.FailProgramOnBlock(1); },
     "socket 2: FAIL program at block 1 page 0 (address 0x1000)\n", ""},
    {"VerifyFailure", {}, "verify", 3,
     [](SimNand& n, const std::vector<uint8_t>& img) {
         n.SetByte(1, 4, 100, static_cast<uint8_t>(~img[(kPages + 4) * kPageBytes + 100]));
     },
     "socket 3: FAIL verify at block 1 page 4 (address 0x1004)\n", ""},
    {"BadBlockAppearsBeforePowerDown", {}, "power-down", 4, [](SimNand& n, const std::vector<uint8_t>&) {
         n.MarkFactoryBad(9);
     },
     "socket 4: FAIL power-down\n", ""},
    {"ReadOutDiffers", {"--ops", "program,read"}, "read", 1,
     [](SimNand& n, const std::vector<uint8_t>& img) {
         n.SetByte(1, 5, 2050, static_cast<uint8_t>(img[(kPages + 5) * kPageBytes + 2050] ^ 0x10));
     },
     "socket 1: FAIL read: image block 1 page 5 differs from the image\n",
     "read: socket 1, differs from the image at image block 1 page 5\n"},
};

void PrintTo(const StepFault& c, std::ostream* os) { *os << c.name; }

class NandprogFailure : public Nandprog, public ::testing::WithParamInterface<StepFault> {};

TEST_P(NandprogFailure, SummaryNamesTheStepThatFailedTheSocket) {
    const StepFault& c = GetParam();
    const fs::path image = dir / "image.bin";
    WriteFile(image, kFaultImage);
    std::vector<std::string> args = {"--image", image.string()};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    int hooked = 0;
    const Result r = RunNandprog(args, [&](const std::string& step, SimFpga& fpga) {
        if (c.fault != nullptr && step == c.step) {
            c.fault(fpga.Nand(4 - c.socket), kFaultImage);
            ++hooked;
        }
    });
    EXPECT_EQ(hooked, c.fault != nullptr ? 1 : 0);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    for (int s = 1; s <= 4; ++s) {
        if (s != c.socket) {
            EXPECT_NE(r.out.find("socket " + std::to_string(s) + ": pass\n"), std::string::npos) << r.out;
        }
    }
    EXPECT_NE(r.out.find(c.alsoOut), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Steps, NandprogFailure, ::testing::ValuesIn(kStepFaults),
                         [](const ::testing::TestParamInfo<StepFault>& i) { return std::string(i.param.name); });

TEST_F(Nandprog, ErrorReportFailsEverySocketAndFollowsTheSummary) {
    // A bad-block mark byte that is not erased in image block 1 page 0: the program
    // operation reports the error, and the host ends it on every socket.
    std::vector<uint8_t> img = MakeImage(2 * kPages);
    img[size_t{kPages} * kPageBytes + kMainBytes] = 0x00;
    const fs::path image = dir / "image.bin";
    WriteFile(image, img);
    const Result r = RunNandprog({"--image", image.string()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (int s = 1; s <= 4; ++s)
        EXPECT_NE(r.out.find("socket " + std::to_string(s) + ": FAIL program"), std::string::npos) << r.out;
    const size_t error = r.out.find("\nerror 553 at stdnand line ");
    ASSERT_NE(error, std::string::npos) << r.out;
    EXPECT_GT(error, r.out.find("socket 4: FAIL"));
    EXPECT_EQ(r.out.find("event log:"), std::string::npos) << "the event log only with --log";
}

TEST_F(Nandprog, PassingJobPrintsTheEventLogOnlyWithLog) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const Result quiet = RunNandprog({"--image", image.string(), "--ops", "program"});
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(quiet.out.find("event log:"), std::string::npos) << quiet.out;
    const Result logged = RunNandprog({"--image", image.string(), "--ops", "program", "--log"});
    EXPECT_EQ(logged.status, 0) << logged.out;
    EXPECT_NE(logged.out.find("event log:\n  "), std::string::npos) << logged.out;
    EXPECT_NE(logged.out.find("  Bad blocking scheme = Skip Bad Blocks\n"), std::string::npos) << logged.out;
}

TEST_F(Nandprog, DumpFolderIsMadeWhenMissing) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const fs::path dumps = dir / "dumps";
    const Result r = RunNandprog({"--image", image.string(), "--ops", "program", "--dump", dumps.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(fs::file_size(dumps / ("socket" + std::to_string(s) + ".bin")), kDeviceBytes);
}

// ---- Numbers: optional 0x or 0X, then digits of that base, nothing else, 32 bits ----

struct NumberCase {
    const char* name;
    const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NandprogNumber : public Nandprog, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NandprogNumber, IsRefused) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const Result r = RunNandprog({"--image", image.string(), "--set", std::string("Skip Free Pages=") + GetParam().text});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find("is not a 32-bit number"), std::string::npos) << r.err;
    const Result b = RunNandprog({"--image", image.string(), "--bad", std::string(GetParam().text) + ":3"});
    EXPECT_EQ(b.status, 2) << b.out;
    EXPECT_NE(b.err.find("socket 1-4"), std::string::npos) << b.err;
}

const NumberCase kBadNumbers[] = {
    {"DoublePrefix", "0x0x2"}, {"LeadingTab", "\t2"},     {"LeadingNewline", "\n2"}, {"LeadingBlank", " 2"},
    {"TrailingBlank", "2 "},   {"TrailingNewline", "2\n"}, {"PrefixOnly", "0x"},      {"Empty", ""},
    {"Plus", "+2"},            {"Minus", "-2"},           {"HexDigitInDecimal", "2a"}, {"NotHex", "0x2G"},
    {"Octal", "0o2"},          {"Over32Bits", "4294967297"}, {"HexOver32Bits", "0x100000002"},
};

INSTANTIATE_TEST_SUITE_P(Texts, NandprogNumber, ::testing::ValuesIn(kBadNumbers),
                         [](const ::testing::TestParamInfo<NumberCase>& i) { return std::string(i.param.name); });

TEST_F(Nandprog, NumbersInEveryAcceptedForm) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    const Result r = RunNandprog({"--image", image.string(), "--ops", "program", "--bad", "0x2:0X0a,0xF", "--bad",
                                 "03:007,4294967295"});
    // 4294967295 is a number but no block.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\"4294967295\" is not a block 0-1023"), std::string::npos) << r.err;
    const Result ok = RunNandprog({"--image", image.string(), "--ops", "program", "--bad", "0x2:0X0a,0xF", "--bad",
                                   "03:007,1023"});
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("bad blocks found: socket 1: none; socket 2: 10 15; socket 3: 7 1023; socket 4: none\n"),
              std::string::npos)
        << ok.out;
}

// ---- The demonstration with the user's bad blocks and settings ----

TEST_F(Nandprog, DemonstrationTakesTheGivenBadBlocks) {
    const Result r = RunNandprog({"--bad", "2:5,6"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("bad blocks found: socket 1: none; socket 2: 5 6; socket 3: none; socket 4: none\n"),
              std::string::npos)
        << r.out;
    // Its own bad blocks with a setting that allows one: sockets 1-3 have more.
    const Result s = RunNandprog({"--set", "BB: max allowed=1"});
    EXPECT_EQ(s.status, 1) << s.out << s.err;
    for (int k = 1; k <= 3; ++k)
        EXPECT_NE(s.out.find("socket " + std::to_string(k) + ": FAIL power-up\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("socket 4: pass\n"), std::string::npos) << s.out;
}

// ---- The data path of the job ----

struct PathCase {
    const char* name;
    uint16_t fpgaId;
    bool streams;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class NandprogPath : public Nandprog, public ::testing::WithParamInterface<PathCase> {};

TEST_P(NandprogPath, LaysTheSameImageOnTheDevices) {
    const PathCase& c = GetParam();
    const std::vector<uint8_t> img = MakeImage(3 * kPages + 5);
    const fs::path image = dir / "image.bin";
    const fs::path readOut = dir / "read.bin";
    WriteFile(image, img);
    uint16_t id = 0;
    uint64_t loads = 0;
    const Result r = RunNandprog({"--image", image.string(), "--path", c.name, "--bad", "1:1", "--bad", "3:0x2,3",
                                  "--ops", "erase,program,verify,read", "--dump", dir.string(), "--read-out",
                                  readOut.string()},
                                 [&](const std::string& step, SimFpga& fpga) {
                                     if (step != "power-down") return;
                                     id = fpga.Id();
                                     if (auto* stream = dynamic_cast<SimFpgaStream*>(&fpga)) loads = stream->Loads();
                                 });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(", ") + c.name + " path\n"), std::string::npos) << r.out;
    EXPECT_EQ(id, c.fpgaId);
    EXPECT_EQ(loads != 0, c.streams) << loads;
    EXPECT_TRUE(ReadFile(readOut) == img);
    const std::set<uint32_t> bad[5] = {{}, {1}, {}, {2, 3}, {}};
    for (int s = 1; s <= 4; ++s) {
        const fs::path dump = dir / ("socket" + std::to_string(s) + ".bin");
        for (uint32_t b = 0; b < 7; ++b) {
            uint32_t n = b;  // image block on this block: good blocks below it
            for (uint32_t x : bad[s])
                if (x < b) --n;
            for (uint32_t p = 0; p < kPages; ++p) {
                std::vector<uint8_t> want(kPageBytes, 0xFF);
                if (bad[s].count(b) != 0) {
                    if (p < 2) std::memset(want.data() + kMainBytes, 0x00, kPageBytes - kMainBytes);
                } else if (const size_t at = (size_t{n} * kPages + p) * kPageBytes; at < img.size()) {
                    std::memcpy(want.data(), img.data() + at, kPageBytes);
                }
                ASSERT_EQ(DumpPage(dump, b, p), want) << "socket " << s << " block " << b << " page " << p;
            }
        }
    }
}

const PathCase kPaths[] = {
    {"word", 0x0008, false},
    {"batch", 0xF116, false},
    {"stream", SimFpgaStream::kStreamingId, true},
};

INSTANTIATE_TEST_SUITE_P(Paths, NandprogPath, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

TEST_F(Nandprog, BatchIsTheDefaultPath) {
    const fs::path image = dir / "image.bin";
    WriteFile(image, MakeImage(kPages));
    uint16_t id = 0;
    const Result r = RunNandprog({"--image", image.string(), "--ops", "program"},
                                 [&](const std::string&, SimFpga& fpga) { id = fpga.Id(); });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(id, 0xF116);
    EXPECT_NE(r.out.find(", batch path\n"), std::string::npos) << r.out;
}

}  // namespace
