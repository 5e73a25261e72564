// nandprog: the front end of the simulated programmer. It plays the host application:
// it starts the programmer and the load module, hands the module the host's service
// object (signal 3), runs a job through the algorithm object it gets back (initialise,
// power up, the operations, power down), destroys the object (signal 4) and ends the
// module (signal 252).
//
//   nandprog                          a demonstration job on a generated image
//   nandprog --list-schemes           the registered bad-block schemes
//   nandprog --image FILE [options]   a job on an image of raw pages with spare areas
//
// Exit status: 0 every present socket passed, 1 a socket or the job failed, 2 bad
// usage, an unreadable image or a bad setting.
#include "tools/nandprog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "sim/SimFpga.h"
#include "sim/SimFpgaStream.h"
#include "sim/SimModule.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "sim/SimSignals.h"
#include "tools/HostJob.h"

namespace {

// Turns a command line into one run of the programmer and an exit status. NandprogRun parses the
// arguments into Options, then either lists the schemes or calls RunJob. RunJob reads its input
// files and probes its output paths before it builds the host, the FPGA model and the module, so a
// bad path is reported before a device is touched. Each step of the job then goes through one
// lambda, which notes how many reports the host holds, makes the call and lets Verdicts charge the
// new ones to sockets. Host sockets count 1 to 4, while devices and mask bits count 3 down to 0,
// so socket s is device and bit 4 - s throughout.
constexpr uint32_t kBlocks = SimNand::kBlocks;
constexpr uint32_t kPages = SimNand::kPagesPerBlock;
constexpr uint32_t kPageBytes = SimNand::kPageBytes;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr int kExitFail = 1;
constexpr int kExitUsage = 2;

// A number: optional 0x or 0X, then one or more digits of that base, nothing else,
// at most 32 bits.
bool ParseNumber(const std::string& text, uint32_t& out) {
    // The index moves past the prefix, so a bare "0x" ends up at the end of the text just as an
    // empty string does, and the same test refuses both.
    size_t i = 0;
    uint32_t base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // 16 is no digit in either base, so a character that matches none of the ranges fails the
        // check against base. A hex letter in a decimal number fails there too: "1F" is refused,
        // while "0x1F" gives 1 * 16 + 15 = 31.
        uint32_t d = 16;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        if (d >= base) return false;
        v = v * base + d;
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit sum cannot wrap, however long the text is.
        if (v > 0xFFFFFFFFull) return false;
    }
    // out is written on success only; a refused text leaves the caller's value as it was.
    out = static_cast<uint32_t>(v);
    return true;
}

enum class DataPath { Word, Batch, Stream };

// What the command line asked for, with the defaults of a run without arguments. The Given flags
// tell an option passed with an empty value from one not passed at all, which the strings alone
// cannot.
struct Options {
    bool demo = true;
    bool listSchemes = false;
    bool log = false;
    std::string imagePath;
    // Kept in command-line order with repeats, so that a later value for the same name is applied
    // last.
    std::vector<std::pair<std::string, uint32_t>> settings;
    std::vector<std::pair<std::string, std::string>> data;  // name, file
    bool badGiven = false;
    // Indexed 1 to 4; element 0 is unused. A set, so a block named twice for a socket counts once.
    std::set<uint32_t> bad[5];  // by host socket
    std::vector<std::string> ops = {"erase", "blank", "program", "verify"};
    bool dumpGiven = false;
    std::string dumpDir;
    bool readOutGiven = false;
    std::string readOut;
    DataPath path = DataPath::Batch;
};

constexpr int kDone = -1;  // the command line asked for the usage text only

// Each parser answers "" for a good value, else why it is not one.

std::string ParseSetting(const std::string& text, std::string& name, uint32_t& value) {
    // Splits at the last '=', since a number holds none but a setting name may: "A=B=5" sets "A=B"
    // to 5.
    const size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return "bad setting \"" + text + "\": expected \"NAME=VALUE\"";
    name = text.substr(0, eq);
    if (!ParseNumber(text.substr(eq + 1), value))
        return "bad setting \"" + name + "\": value \"" + text.substr(eq + 1) + "\" is not a 32-bit number";
    return "";
}

// Splits at the first '=', the opposite of ParseSetting, because here the value is a path that may
// itself hold one: "KEY=a=b.bin" names the file "a=b.bin". Whether the file can be read is found
// out later, in RunJob.
std::string ParseData(const std::string& text, std::string& name, std::string& file) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return "bad data setting \"" + text + "\": expected \"NAME=FILE\"";
    name = text.substr(0, eq);
    file = text.substr(eq + 1);
    return "";
}

// Reads for example "2:1,700" as socket 2 with blocks 1 and 700. Blocks must lie below kBlocks,
// because RunJob passes them on to the device model as they are. On failure socket and blocks may
// already be partly filled, so they count only when the answer is "".
std::string ParseBad(const std::string& text, uint32_t& socket, std::vector<uint32_t>& blocks) {
    blocks.clear();
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !ParseNumber(text.substr(0, colon), socket) || socket < 1 || socket > 4)
        return "bad --bad \"" + text + "\": expected SOCKET:BLOCK[,BLOCK]... with socket 1-4";
    size_t pos = colon + 1;
    // The body runs at least once, so "2:" yields one empty item, which ParseNumber refuses. The
    // same holds for a doubled or trailing comma.
    do {
        const size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        uint32_t block = 0;
        if (!ParseNumber(item, block) || block >= kBlocks)
            return "bad --bad \"" + text + "\": \"" + item + "\" is not a block 0-" + std::to_string(kBlocks - 1);
        blocks.push_back(block);
        pos = comma == std::string::npos ? std::string::npos : comma + 1;
    } while (pos != std::string::npos);
    return "";
}

// Keeps the order and the repeats of the list, as RunJob carries the operations out just as they
// stand. An empty text gives one empty name and is refused, so a good list holds at least one
// operation.
std::string ParseOps(const std::string& text, std::vector<std::string>& ops) {
    ops.clear();
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        const std::string op = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (op != "erase" && op != "blank" && op != "program" && op != "verify" && op != "read")
            return "bad --ops: unknown operation \"" + op + "\"";
        ops.push_back(op);
        // Without a further comma the name just stored was the last one, so this is where a good
        // list ends.
        if (comma == std::string::npos) return "";
        pos = comma + 1;
    }
}

// Answers 0 when the command line is good, kDone after the usage text, else prints
// why to err and answers kExitUsage.
int ParseArgs(int argc, char** argv, Options& o, FILE* out, FILE* err) {
    CLI::App app{"nandprog: a job on the simulated programmer; with no arguments, a demonstration job", "nandprog"};
    // Unknown arguments are collected instead of thrown, so that they can be reported below with
    // the usage text.
    app.allow_extras();
    app.footer(
        "FILE holds raw pages with spare areas, " + std::to_string(kPageBytes) +
        " bytes a page. Numbers are decimal or 0x hex.\n"
        "Exit status: 0 every socket passed, 1 a socket failed, 2 bad usage, an unreadable image or data file,\n"
        "an output path that cannot be written, or a setting the system rejects or no part of the job reads.");
    // A validator's message is printed as it is, without CLI11's prefix.
    std::string why;
    // Wraps a parser as a CLI11 check. CLI11 takes a non-empty answer as a failure and throws
    // ValidationError with wording of its own, so the plain message is also put aside in why, the
    // first one winning. The lambda holds why by reference and is run from app.parse, while why is
    // still in scope.
    auto validator = [&why](const char* /*what*/, std::function<std::string(const std::string&)> check) {
        return CLI::Validator(
            [&why, check](std::string& v) {
                const std::string w = check(v);
                if (!w.empty() && why.empty()) why = w;
                return w;
            },
            "");
    };
    std::vector<std::string> setTexts, dataTexts, badTexts;
    std::string opsText, pathText;
    app.add_flag("--list-schemes", o.listSchemes, "list the registered bad-block schemes");
    app.add_option("--image", o.imagePath, "a job on the image in FILE")->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The check parses into throwaway variables just to judge the text; the values are taken from
    // setTexts once the whole command line has been accepted.
    app.add_option("--set", setTexts, "a host setting by its exact name")
        ->type_name("\"NAME=VALUE\"")
        ->check(validator("NAME=VALUE", [](const std::string& t) {
            std::string n;
            uint32_t v = 0;
            return ParseSetting(t, n, v);
        }));
    app.add_option("--data", dataTexts, "a host data setting from the bytes of FILE")
        ->type_name("\"NAME=FILE\"")
        ->check(validator("NAME=FILE", [](const std::string& t) {
            std::string n, f;
            return ParseData(t, n, f);
        }));
    app.add_option("--bad", badTexts, "factory bad blocks of host socket 1-4")
        ->type_name("SOCKET:BLOCK[,BLOCK]...")
        ->check(validator("SOCKET:BLOCKS", [](const std::string& t) {
            uint32_t socket = 0;
            std::vector<uint32_t> blocks;
            return ParseBad(t, socket, blocks);
        }));
    app.add_option("--ops", opsText, "the operations, in order (default erase,blank,program,verify)")
        ->type_name("erase,blank,program,verify,read")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(validator("OPS", [](const std::string& t) {
            std::vector<std::string> ops;
            return ParseOps(t, ops);
        }));
    auto* dump = app.add_option("--dump", o.dumpDir, "write DIR/socket1.bin .. socket4.bin (whole devices)")
                     ->type_name("DIR")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto* readOut = app.add_option("--read-out", o.readOut, "write the image the read operation got")
                        ->type_name("FILE")
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--path", pathText, "the data path of the job (default batch)")
        ->type_name("word|batch|stream")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(validator("PATH", [](const std::string& t) {
            return t == "word" || t == "batch" || t == "stream" ? std::string()
                                                                : "bad --path \"" + t + "\": expected word, batch or stream";
        }));
    app.add_flag("--log", o.log, "print the event log (always for the demonstration)");

    // CallForHelp, ValidationError and ArgumentMismatch all derive from ParseError, so the general
    // handler has to stay last or it would take their cases.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fprintf(out, "%s", app.help().c_str());
        return kDone;
    } catch (const CLI::ValidationError& e) {
        // why is empty if the failure did not come from one of the checks above; CLI11's own text
        // is used then.
        std::fprintf(err, "nandprog: %s\n", why.empty() ? e.what() : why.c_str());
        return kExitUsage;
    } catch (const CLI::ArgumentMismatch& e) {
        // An option without its value: "--image: 1 required FILE missing".
        const std::string what = e.what();
        // Keeps the part before the colon, which is the option's name; a text without a colon
        // would be printed whole.
        std::fprintf(err, "nandprog: %s needs a value\n", what.substr(0, what.find(':')).c_str());
        return kExitUsage;
    } catch (const CLI::ParseError& e) {
        std::fprintf(err, "nandprog: %s\n", e.what());
        return kExitUsage;
    }
    const std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
        std::fprintf(err, "nandprog: unknown argument \"%s\"\n%s", extras.front().c_str(), app.help().c_str());
        return kExitUsage;
    }

    // The image option alone decides this: other options without it still give the demonstration
    // job, on the generated image.
    o.demo = app.count("--image") == 0;
    // These texts passed the same parsers as checks during app.parse, so the answers of the second
    // round are not looked at here or in the loops below.
    for (const std::string& t : setTexts) {
        std::string name;
        uint32_t value = 0;
        ParseSetting(t, name, value);
        o.settings.emplace_back(name, value);
    }
    for (const std::string& t : dataTexts) {
        std::string name, file;
        ParseData(t, name, file);
        // A repeated data name is refused, unlike a repeated --set, where the later value takes
        // over.
        for (const auto& d : o.data)
            if (d.first == name) {
                std::fprintf(err, "nandprog: data setting \"%s\" given twice\n", name.c_str());
                return kExitUsage;
            }
        o.data.emplace_back(name, file);
    }
    for (const std::string& t : badTexts) {
        uint32_t socket = 0;
        std::vector<uint32_t> blocks;
        ParseBad(t, socket, blocks);
        // Several --bad options for one socket add up: "1:3" and "1:3,4" together give blocks 3
        // and 4.
        o.bad[socket].insert(blocks.begin(), blocks.end());
        o.badGiven = true;
    }
    // ParseOps clears the list first, so it must not run when the option is absent, or the default
    // operations would be lost.
    if (!opsText.empty() || app.count("--ops") != 0) ParseOps(opsText, o.ops);
    if (pathText == "word") o.path = DataPath::Word;
    if (pathText == "stream") o.path = DataPath::Stream;
    o.dumpGiven = dump->count() != 0;
    o.readOutGiven = readOut->count() != 0;

    // Listing the schemes needs no output paths, so the checks below do not apply to it.
    if (o.listSchemes) return 0;
    if (o.dumpGiven && o.dumpDir.empty()) {
        std::fprintf(err, "nandprog: --dump needs a directory, not an empty path\n");
        return kExitUsage;
    }
    if (o.readOutGiven && o.readOut.empty()) {
        std::fprintf(err, "nandprog: --read-out needs a file name, not an empty path\n");
        return kExitUsage;
    }
    // Without a read operation there would be no data to write, so this is refused before the job
    // starts.
    if (o.readOutGiven && std::find(o.ops.begin(), o.ops.end(), "read") == o.ops.end()) {
        std::fprintf(err, "nandprog: --read-out needs the read operation in --ops\n");
        return kExitUsage;
    }
    return 0;
}

// Reads at most limit + 1 bytes of a file into out: a regular file larger than limit is
// not read at all (its size is given back in size). False with the reason in why when
// the file cannot be read.
bool ReadBounded(const std::string& path, size_t limit, std::vector<uint8_t>& out, uint64_t& size, std::string& why) {
    out.clear();
    size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // Zeroed so that a failed fstat does not look like a directory and the reason comes from
    // errno.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // The reason is taken before close, which may change errno.
        why = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return false;
    }
    // Here out stays empty while size is above limit. LoadImage relies on that pair to tell a file
    // of known size from a stream that ran past the limit.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
        size = static_cast<uint64_t>(st.st_size);
        ::close(fd);
        return true;
    }
    constexpr size_t kChunk = 1u << 20;
    // Pipes and the like give no size in advance, so the data is read until it ends or passes the
    // limit by one byte. That extra byte is what tells an input of exactly limit bytes, which is
    // good, from a longer one.
    while (out.size() <= limit) {
        const size_t have = out.size();
        // At least 1 while the loop condition holds, so a read that returns 0 means the end of the
        // data and not an empty request.
        const size_t want = std::min(kChunk, limit + 1 - have);
        // Grows the buffer for the request; after the read it is cut back to what arrived, so out
        // holds no filler bytes when a read comes up short or is interrupted by a signal.
        out.resize(have + want);
        const ssize_t n = ::read(fd, out.data() + have, want);
        if (n < 0 && errno == EINTR) {
            out.resize(have);
            continue;
        }
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        out.resize(have + static_cast<size_t>(n));
        if (n == 0) break;
    }
    size = out.size();
    ::close(fd);
    return true;
}

// Reads the image and pads it to whole blocks. On success img is not empty, is no larger than the
// device and is a multiple of kBlockBytes, which the window arithmetic in HostJob.h needs.
// fileBytes keeps the length before padding, so that a read-out can be cut back to it.
bool LoadImage(const std::string& path, std::vector<uint8_t>& img, size_t& fileBytes, FILE* err) {
    const size_t deviceBytes = size_t{kBlocks} * kBlockBytes;
    uint64_t size = 0;
    std::string why;
    if (!ReadBounded(path, deviceBytes, img, size, why)) {
        std::fprintf(err, "nandprog: cannot read image \"%s\": %s\n", path.c_str(), why.c_str());
        return false;
    }
    if (size > deviceBytes) {
        // A stream is read no further than one byte past the device.
        if (img.empty())
            std::fprintf(err, "nandprog: image \"%s\" is larger than the device (%" PRIu64 " bytes, at most %zu)\n",
                         path.c_str(), size, deviceBytes);
        else
            std::fprintf(err, "nandprog: image \"%s\" is larger than the device (more than %zu bytes, at most %zu)\n",
                         path.c_str(), deviceBytes, deviceBytes);
        return false;
    }
    // Pages are the smallest unit accepted, because a partial page would leave its spare area
    // undefined. An empty file is refused here too, since 0 is a multiple of any page size.
    if (img.empty() || img.size() % kPageBytes != 0) {
        std::fprintf(err, "nandprog: image \"%s\" is %zu bytes, not a whole number of %u-byte pages\n",
                     path.c_str(), img.size(), static_cast<unsigned>(kPageBytes));
        return false;
    }
    fileBytes = img.size();
    // The host hands over whole blocks: a short last block is filled with erased bytes.
    img.resize((img.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes, 0xFF);
    return true;
}

// True when a file can be written at path (it is opened for writing, not truncated;
// one made here is removed again); else the reason in why.
bool ProbeWritable(const std::string& path, std::string& why) {
    struct stat st {};
    // Has to be asked before the open, which creates a missing file; afterwards there would be no
    // telling whether the file was here before.
    const bool existed = ::stat(path.c_str(), &st) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    // Takes away the file the probe itself made, so that a job that ends early leaves no empty
    // output behind.
    if (!existed) ::unlink(path.c_str());
    return true;
}

// Used by both the probe before the job and the dump after it, so the two agree on the file names.
std::string DumpPath(const std::string& dir, int hostSocket) {
    return dir + "/socket" + std::to_string(hostSocket) + ".bin";
}

// The output paths, before the job: the dump folder (made when missing) and its four
// files, and the read-out file.
bool OutputsWritable(const Options& o, FILE* err) {
    std::string why;
    if (!o.dumpDir.empty()) {
        struct stat st {};
        // mkdir makes the last folder of the path only; a missing parent is an error. EEXIST is
        // accepted, and if the name turns out not to be a folder, the probes of the files in it
        // fail.
        if (::stat(o.dumpDir.c_str(), &st) != 0 && ::mkdir(o.dumpDir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(err, "nandprog: cannot create the dump folder \"%s\": %s\n", o.dumpDir.c_str(),
                         std::strerror(errno));
            return false;
        }
        for (int s = 1; s <= 4; ++s) {
            const std::string path = DumpPath(o.dumpDir, s);
            if (!ProbeWritable(path, why)) {
                std::fprintf(err, "nandprog: cannot write the dump \"%s\": %s\n", path.c_str(), why.c_str());
                return false;
            }
        }
    }
    // An empty string means the option was not given, as ParseArgs has refused an empty path by
    // now.
    if (!o.readOut.empty() && !ProbeWritable(o.readOut, why)) {
        std::fprintf(err, "nandprog: cannot write the read-out \"%s\": %s\n", o.readOut.c_str(), why.c_str());
        return false;
    }
    return true;
}

// The demonstration image: 24 blocks of varied data, the bad-block mark byte of every
// page erased, a few empty pages.
std::vector<uint8_t> DemoImage() {
    constexpr uint32_t blocks = 24;
    // A fixed seed gives the same image on each run. It must not be 0, as the xorshift steps turn
    // 0 into 0 and the data would lose its variety.
    std::vector<uint8_t> img = hostjob::GeneratedImage(blocks, 0x2545F491u);
    // Erases pages 15, 31, 47 and so on, one page in sixteen, spare area included.
    for (uint32_t p = 15; p < blocks * kPages; p += 16) std::memset(img.data() + size_t{p} * kPageBytes, 0xFF, kPageBytes);
    return img;
}

const char* OpName(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
    case AlgorithmTypes::DEV_OP_IDCHECK: return "ID check";
    case AlgorithmTypes::DEV_OP_BLANKCHECK: return "blank check";
    case AlgorithmTypes::DEV_OP_ERASE: return "erase";
    case AlgorithmTypes::DEV_OP_PROGRAM: return "program";
    case AlgorithmTypes::DEV_OP_VERIFY: return "verify";
    case AlgorithmTypes::DEV_OP_READ: return "read";
    case AlgorithmTypes::DEV_OP_BBDETECT: return "bad-block detection";
    default: return "operation";
    }
}

// Name of a scheme for messages. An id taken from --set need not be registered, so a lookup that
// fails at any stage gives a fixed text instead of an error.
std::string SchemeName(uint32_t id) {
    BadBlockMgr::BB_QUERY_FP q = nullptr;
    const char* name = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(id, &q) || !BadBlockMgr::BBSchemeGetName(q, &name) || name == nullptr)
        return "(not registered)";
    return name;
}

int ListSchemes(FILE* out) {
    const int n = BadBlockMgr::BBSchemeCount();
    for (int i = 0; i < n; ++i) {
        BadBlockMgr::BB_QUERY_FP q = BadBlockMgr::BBSchemeAt(i);
        const char* name = nullptr;
        void* id = nullptr;
        // The id is a small number handed back through a pointer-sized variable, so it is printed
        // as an integer and not followed. Entries that give no name or no id are left out.
        if (q == nullptr || !BadBlockMgr::BBSchemeGetName(q, &name) || !q(BadBlockMgr::BBQ_UNIQUE_ID, &id)) continue;
        std::fprintf(out, "0x%-5" PRIXPTR " %s\n", reinterpret_cast<uintptr_t>(id), name);
    }
    return 0;
}

// Progress of a long operation on a terminal: the blocks the module has reached, from
// the host's stop checks (one per block).
class Progress {
public:
    // The thread runs only when err is a terminal, so output sent to a file gets no progress
    // lines. It is started in the body, after all members are initialised, because Run reads them
    // at once.
    Progress(SimHost& host, FILE* err) : m_host(host), m_err(err), m_on(isatty(fileno(err)) != 0) {
        if (m_on) m_thread = std::thread([this] { Run(); });
    }
    // Asks the thread to stop and waits for it, since it uses this object's members. The wait can
    // last as long as one sleep of Run, about 250 ms.
    ~Progress() {
        m_quit = true;
        if (m_thread.joinable()) m_thread.join();
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Starts the display of one operation. The host's count keeps running from one operation to
    // the next, so its present value is stored as the base and Run shows the difference: a base of
    // 500 and a count of 512 show block 12. The text is kept as a pointer and must outlive its
    // use, as a literal does.
    void Begin(const char* what, uint32_t blocks) {
        m_what.store(what);
        m_total = blocks;
        m_base = m_host.EvtCheckCount();
        // Set last, so that the thread does not show the new operation with the old total or base.
        m_active = true;
    }
    void End() {
        // Also reached for steps that had no Begin, such as power-up; clearing the line again does
        // no harm.
        m_active = false;
        if (m_on) {
            std::lock_guard<std::mutex> lock(m_print);
            // Blanks sixty columns and goes back to the start of the line, so that the next
            // message does not mix with the remains of the progress text.
            std::fprintf(m_err, "\r%60s\r", "");
        }
    }

private:
    void Run() {
        while (!m_quit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (!m_active) continue;
            // The host may be asked more often than there are blocks, so the figure is capped at
            // the total.
            const uint64_t done = std::min<uint64_t>(m_host.EvtCheckCount() - m_base.load(), m_total.load());
            std::lock_guard<std::mutex> lock(m_print);
            std::fprintf(m_err, "\r%-12s block %4" PRIu64 " of %4u", m_what.load(), done,
                         static_cast<unsigned>(m_total.load()));
            std::fflush(m_err);
        }
    }
    SimHost& m_host;
    FILE* m_err;
    bool m_on;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_active{false};
    std::atomic<const char*> m_what{""};
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint64_t> m_base{0};
    // Keeps the line drawn by the thread and the blanking in End from being mixed on the terminal.
    std::mutex m_print;
    std::thread m_thread;
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Writes the four devices as they stand, page after page in block order, without regard to bad
// blocks or to how the image was laid out. Stops at the first file that fails and leaves the
// remaining sockets unwritten.
bool DumpDevices(SimFpga& fpga, const std::string& dir, FILE* err) {
    for (int hostSocket = 1; hostSocket <= 4; ++hostSocket) {
        const std::string path = DumpPath(dir, hostSocket);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        const SimNand& nand = fpga.Nand(4 - hostSocket);
        for (uint32_t b = 0; b < kBlocks && f; ++b)
            for (uint32_t p = 0; p < kPages && f; ++p) {
                const SimNand::PageData page = nand.Page(b, p);
                f.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
            }
        if (!f) {
            std::fprintf(err, "nandprog: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

const char* PathName(DataPath p) {
    switch (p) {
    case DataPath::Word: return "word";
    case DataPath::Stream: return "stream";
    default: return "batch";
    }
}

// The FPGA build of a data path: the word level only, the batch engine, or the batch
// engine with the loader from the host's image stream.
std::unique_ptr<SimFpga> MakeFpga(DataPath p, SimHost& host) {
    constexpr uint16_t kWordFpga = 0x0008;
    constexpr uint16_t kBatchFpga = 0xF116;
    switch (p) {
    case DataPath::Word: return std::make_unique<SimFpga>(kWordFpga);
    // SimFpgaStream works with the host's image stream, so it alone is given the host; RunJob has
    // to enable streaming there as well.
    case DataPath::Stream: return std::make_unique<SimFpgaStream>(host, SimFpgaStream::kStreamingId);
    default: return std::make_unique<SimFpga>(kBatchFpga);
    }
}

double Seconds(uint64_t ns) { return static_cast<double>(ns) / 1e9; }

// The operations whose fail reports carry a block and page address that Verdicts can print.
bool IsDeviceOp(AlgorithmTypes::DEV_OP_E op) {
    return op == AlgorithmTypes::DEV_OP_ERASE || op == AlgorithmTypes::DEV_OP_BLANKCHECK ||
           op == AlgorithmTypes::DEV_OP_PROGRAM || op == AlgorithmTypes::DEV_OP_VERIFY ||
           op == AlgorithmTypes::DEV_OP_READ;
}

// The verdict of each host socket, as the host keeps it: the first thing that failed a
// socket, from the fail reports and error reports that came in during each step of the
// job (power-up, the operations, power-down) and from the host's own checks.
class Verdicts {
public:
    bool Failed(int hostSocket) const { return !m_why[hostSocket].empty(); }
    bool AnyFailed() const {
        for (int s = 1; s <= 4; ++s)
            if (Failed(s)) return true;
        return false;
    }
    const std::string& Why(int hostSocket) const { return m_why[hostSocket]; }
    void Fail(int hostSocket, std::string why) {
        // The first reason stays. Callers depend on this when they add weaker reasons later, such
        // as the read comparison or the host's own failed flag.
        if (!Failed(hostSocket)) m_why[hostSocket] = std::move(why);
    }

    // What happened in `step` on the sockets of `sockets` (a DUT mask): the step's new
    // fail reports (from index firstReport on) and error reports (from firstError on),
    // and its result. A report names its own operation and address where the step is a
    // device operation; in power-up and power-down a report has no address of its own.
    // An error report ends the step for every socket it worked on, and so does a failing
    // result that no fail report explains.
    void Step(const SimHost& host, const std::string& step, bool deviceStep, uint8_t sockets, size_t firstReport,
              size_t firstError, int result) {
        const auto reports = host.FailReports();
        const auto errors = host.Errors();
        // Fail reports go first, so that a socket with a report of its own keeps that precise
        // reason when the general one below is handed to the whole step.
        for (size_t i = firstReport; i < reports.size(); ++i) {
            const SimHost::FailReport& f = reports[i];
            std::string why = step;
            if (f.op == AlgorithmTypes::DEV_OP_IDCHECK) {
                why = "ID check";
            } else if (deviceStep && IsDeviceOp(f.op)) {
                char text[96];
                // The page is the low 12 bits and the block the rest: 0x2BC005 is block 700 page
                // 5.
                const unsigned block = static_cast<unsigned>(f.address >> 12);
                const unsigned page = static_cast<unsigned>(f.address & 0xFFF);
                if (f.op == AlgorithmTypes::DEV_OP_ERASE)
                    std::snprintf(text, sizeof text, "%s at block %u (address 0x%X)", OpName(f.op), block,
                                  static_cast<unsigned>(f.address));
                else
                    std::snprintf(text, sizeof text, "%s at block %u page %u (address 0x%X)", OpName(f.op), block,
                                  page, static_cast<unsigned>(f.address));
                why = text;
            }
            // Bit 3 is socket 1 and bit 0 is socket 4, so a mask of 0x5 charges sockets 2 and 4.
            for (int s = 1; s <= 4; ++s)
                if ((f.mask & (1u << (4 - s))) != 0) Fail(s, why);
        }
        std::string why;
        // A new error report outranks the result. A non-zero result by itself counts only when the
        // step brought no fail report, since otherwise the sockets that did not fail would be
        // charged as well.
        if (firstError < errors.size())
            why = step + " (error " + std::to_string(errors[firstError].code) + ")";
        else if (result != 0 && firstReport == reports.size())
            why = step + " (result " + std::to_string(result) + ")";
        if (!why.empty())
            for (int s = 1; s <= 4; ++s)
                if ((sockets & (1u << (4 - s))) != 0) Fail(s, why);
    }

private:
    // Indexed 1 to 4. An empty text means the socket has not failed, so a reason passed to Fail
    // must not be empty.
    std::string m_why[5];
};

// The first page of `got` that differs from `want` (both whole pages), or -1.
int64_t FirstDifferingPage(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    const size_t pages = std::min(got.size(), want.size()) / kPageBytes;
    for (size_t p = 0; p < pages; ++p)
        if (std::memcmp(got.data() + p * kPageBytes, want.data() + p * kPageBytes, kPageBytes) != 0)
            return static_cast<int64_t>(p);
    // With equal contents but unequal lengths, the first page past the shorter one is the
    // difference.
    return got.size() == want.size() ? -1 : static_cast<int64_t>(pages);
}

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

int RunJob(const Options& o, FILE* out, FILE* err, const NandprogStepHook& hook) {
    std::vector<uint8_t> image;
    size_t imageFileBytes = 0;
    if (o.demo) {
        image = DemoImage();
        imageFileBytes = image.size();
    } else if (!LoadImage(o.imagePath, image, imageFileBytes, err)) {
        return kExitUsage;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> data;
    // Data files are loaded before the hardware is set up, so an unreadable one ends the run with
    // nothing started.
    for (const auto& [name, file] : o.data) {
        std::vector<uint8_t> bytes;
        uint64_t size = 0;
        std::string why;
        if (!ReadBounded(file, SimHost::kMaxAllocBytes, bytes, size, why)) {
            std::fprintf(err, "nandprog: cannot read data file \"%s\" for \"%s\": %s\n", file.c_str(), name.c_str(),
                         why.c_str());
            return kExitUsage;
        }
        // Covers both outcomes of ReadBounded for an oversized input: the regular file it did not
        // read and the stream it cut off one byte past the limit.
        if (size > SimHost::kMaxAllocBytes) {
            std::fprintf(err, "nandprog: data file \"%s\" for \"%s\" is larger than the host hands out (at most %u bytes)\n",
                         file.c_str(), name.c_str(), static_cast<unsigned>(SimHost::kMaxAllocBytes));
            return kExitUsage;
        }
        data.emplace_back(name, std::move(bytes));
    }
    if (!OutputsWritable(o, err)) return kExitUsage;
    const uint32_t imageBlocks = static_cast<uint32_t>(image.size() / kBlockBytes);

    SimProgrammer programmer;
    SimHost& host = programmer.Host();
    const std::unique_ptr<SimFpga> fpgaModel = MakeFpga(o.path, host);
    SimFpga& fpga = *fpgaModel;
    programmer.AttachFpga(&fpga);
    if (o.path == DataPath::Stream) host.SetStreamEnabled(true);
    host.SetStopAfterError(true);  // an error report ends the operation
    uint32_t schemeId = 0x1;
    // The default goes in first, so a --set of the same name replaces it; schemeId follows along
    // because the messages below name the scheme in use.
    host.SetSetting("Bad block handling type", schemeId);
    for (const auto& [name, value] : o.settings) {
        host.SetSetting(name, value);
        if (name == "Bad block handling type") schemeId = value;
    }
    for (const auto& [name, bytes] : data) host.SetData(name, bytes);
    std::set<uint32_t> bad[5];
    // A --bad for one socket replaces the whole demonstration set: with "1:5" alone, sockets 2 to
    // 4 start without factory bad blocks.
    if (o.demo && !o.badGiven) {
        bad[1] = {3, 4};
        bad[2] = {1, 700};
        bad[3] = {10, 11, 12};
        bad[4] = {};
    } else {
        for (int s = 1; s <= 4; ++s) bad[s] = o.bad[s];
    }
    // Marked before the module starts, so that power-up already meets the devices in this state.
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b : bad[s]) fpga.Nand(4 - s).MarkFactoryBad(b);
    host.SetImage(image);

    std::fprintf(out, "nandprog: image %zu bytes (%u blocks), scheme 0x%X \"%s\", %s path\n", imageFileBytes,
                 static_cast<unsigned>(imageBlocks), static_cast<unsigned>(schemeId), SchemeName(schemeId).c_str(),
                 PathName(o.path));

    // The module: start, hand over the host's service object (signal 3).
    SimModule module;
    if (!module.Start()) {
        std::fprintf(err, "nandprog: the module did not start\n");
        return kExitFail;
    }
    KLAlgorithm* alg = module.ConnectHost(&host);
    FlashAlg* flash = dynamic_cast<FlashAlg*>(alg);
    AlgImagePaging* paging = alg != nullptr ? ImagePagingView(alg) : nullptr;
    // May be null without ending the job. It is used for the table of bad blocks found and for the
    // number of blocks a blank check covers, and both have a fallback.
    StdNand* engine = dynamic_cast<StdNand*>(alg);
    if (alg == nullptr || flash == nullptr || paging == nullptr) {
        std::fprintf(err, "nandprog: the module gave no algorithm object\n");
        // There is no usable algorithm object here, so the module is ended without the signal that
        // would destroy one. When set-up is rejected further down, the object exists and is
        // destroyed first.
        module.Kill();
        return kExitFail;
    }

    const auto t0 = std::chrono::steady_clock::now();
    alg->Initialize();
    // Initialize is judged by the errors it left with the host. They come from the settings given,
    // hence the usage status; no operation has run yet.
    if (!host.Errors().empty()) {
        for (const auto& e : host.Errors())
            std::fprintf(err, "nandprog: set-up rejected: error %u%s%s\n", static_cast<unsigned>(e.code),
                         e.hasText ? ": " : "", WithoutLineEnd(e.text).c_str());
        module.Destroy();
        module.Kill();
        return kExitUsage;
    }

    Progress progress(host, err);
    Verdicts verdicts;
    // One step of the job on the sockets it works on (default: the active ones).
    auto step = [&](const std::string& name, bool deviceStep, auto&& call, uint8_t sockets = 0xFF) {
        // The hook runs before the mask and the counts are taken, so a socket it drops is not part
        // of the step and reports it causes are not charged to it.
        if (hook) hook(name, fpga);
        // Taken before the call, because a socket can fail and become inactive during the step and
        // must still be charged for it.
        if (sockets == 0xFF) sockets = host.ActiveDutMask();
        // The host's lists grow over the whole job; their lengths now mark where this step's
        // entries begin.
        const size_t reports = host.FailReports().size();
        const size_t errors = host.Errors().size();
        const int r = call();
        progress.End();
        verdicts.Step(host, name, deviceStep, sockets, reports, errors, r);
        return r;
    };

    std::vector<std::string> opResults;
    step("power-up", false, [&] {
        alg->PowerUp();
        return 0;
    });
    // The bad blocks the power-up found, before the operations change anything.
    std::vector<uint8_t> found;
    if (engine != nullptr && engine->PrimaryTable() != nullptr)
        found.assign(engine->PrimaryTable(), engine->PrimaryTable() + kBlocks);

    std::vector<uint8_t> readBack;
    const bool programInJob = std::find(o.ops.begin(), o.ops.end(), "program") != o.ops.end();
    for (const std::string& op : o.ops) {
        // An error report, from power-up onwards, ends the list of operations but not the job:
        // power-down, signal 4 and the summary still follow. Fail reports alone do not stop it, so
        // the remaining sockets carry on.
        if (!host.Errors().empty()) break;
        if (op == "erase") {
            step("erase", true, [&] {
                progress.Begin("erase", kBlocks);
                return flash->Erase();
            });
        } else if (op == "blank") {
            // The scheme may use fewer blocks than the device has, so the progress total comes
            // from it when it can be asked.
            const uint32_t checked = engine != nullptr && engine->SchemeGet() != nullptr
                                         ? engine->SchemeGet()->NumBlocksProgGet()
                                         : kBlocks;
            step("blank check", true, [&] {
                host.SetCurrentOp(1);  // the host names the blank check
                progress.Begin("blank check", checked);
                return flash->BlankCheck();
            });
        } else if (op == "program" || op == "verify") {
            const bool prog = op == "program";
            step(op, true, [&] {
                // A verify in a job that also programs is announced under another number than a
                // verify alone. The whole list is searched for this, so a verify placed before the
                // program counts as well.
                host.SetCurrentOp(prog ? 3 : (programInJob ? 10 : 5));
                progress.Begin(prog ? "program" : "verify", imageBlocks);
                // An image of 130 blocks goes over as windows of 64, 64 and 2 blocks. The first
                // window that gives a non-zero result ends the operation.
                return hostjob::InWindows(*paging, image, prog, hostjob::kWindowBlocks,
                                          o.path == DataPath::Stream ? ImagePageInfo::IMAGE_MODE_STREAM : 0);
            });
        } else if (op == "read") {
            // The host reads from the first present socket that has not failed.
            int readSocket = 0;
            for (int s = 1; s <= 4 && readSocket == 0; ++s)
                if (host.SocketActiveGet(static_cast<uint16_t>(s)) == 1) readSocket = s;
            if (readSocket == 0) {
                // Noted for the summary without failing a socket, as each inactive one has its own
                // verdict already; no step is run and the hook is not called.
                opResults.push_back("read: no socket to read from");
                continue;
            }
            // Filled with 0xFF so that pages the read does not deliver look erased. The size
            // equals the padded image, so the resize in ReadImage changes nothing. A second read
            // in the list starts afresh, and the read-out file gets the last one.
            readBack.assign(image.size(), 0xFF);
            // One socket supplies the data, so an error or a bad result is charged to it and not
            // to the others that are active.
            const uint8_t readMask = static_cast<uint8_t>(1u << (4 - readSocket));
            step(
                "read", true,
                [&] {
                    progress.Begin("read", imageBlocks);
                    return hostjob::ReadImage(*paging, fpga, readSocket, readBack, imageBlocks);
                },
                readMask);
            // A read-out that differs from the image fails the socket it came from.
            const int64_t differs = FirstDifferingPage(readBack, image);
            if (differs < 0) {
                opResults.push_back("read: socket " + std::to_string(readSocket) + ", matches the image");
            } else {
                // Both figures count within the image: with a difference at page kPages + 2, the
                // text says image block 1 page 2.
                const std::string where = "image block " + std::to_string(differs / kPages) + " page " +
                                          std::to_string(differs % kPages);
                opResults.push_back("read: socket " + std::to_string(readSocket) + ", differs from the image at " +
                                    where);
                // The comparison is made even after a read that failed, but the reason recorded by
                // the step then stays in place.
                verdicts.Fail(readSocket, "read: " + where + " differs from the image");
            }
        }
    }
    // Runs after a broken-off list of operations too, so the devices are not left powered. What it
    // reports can still fail a socket.
    step("power-down", false, [&] {
        alg->PowerDown();
        return 0;
    });
    // Taken before signal 4, so the time covers set-up, power-up, the operations and power-down,
    // but not the end of the module.
    const auto t1 = std::chrono::steady_clock::now();

    // Signal 4, then the end of the module.
    if (!module.Destroy()) std::fprintf(err, "nandprog: signal 4 was not answered\n");
    module.Kill();

    // ---- Summary ----
    for (int s = 1; s <= 4; ++s) {
        // A socket the host took as failed is never shown as passed.
        if (host.SocketFailed(static_cast<uint16_t>(s))) verdicts.Fail(s, "(reported failed)");
        if (verdicts.Failed(s))
            std::fprintf(out, "socket %d: FAIL %s\n", s, verdicts.Why(s).c_str());
        else
            std::fprintf(out, "socket %d: pass\n", s);
    }
    std::fprintf(out, "bad blocks found:");
    for (int s = 1; s <= 4; ++s) {
        std::string list;
        // Each byte of the table is a socket mask for one block: 0x0A in entry 12 lists block 12
        // under sockets 1 and 3.
        for (uint32_t b = 0; b < found.size(); ++b)
            if ((found[b] & (1u << (4 - s))) != 0) list += " " + std::to_string(b);
        std::fprintf(out, "%s socket %d:%s", s == 1 ? "" : ";", s, list.empty() ? " none" : list.c_str());
    }
    std::fprintf(out, "\n");
    for (const std::string& line : opResults) std::fprintf(out, "%s\n", line.c_str());
    for (const auto& e : host.Errors())
        std::fprintf(out, "error %u at %s line %u%s%s\n", static_cast<unsigned>(e.code), e.file.c_str(),
                     static_cast<unsigned>(e.line), e.hasText ? ": " : "", WithoutLineEnd(e.text).c_str());
    // Elapsed time on this machine, printed beside the time the simulated devices would have
    // taken; the two are not comparable.
    const uint64_t hostNs =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    std::fprintf(out, "time: algorithm %.3f s on the host, devices %.3f s (slowest socket; sockets", Seconds(hostNs),
                 Seconds(fpga.MaxDeviceTimeNs()));
    for (int s = 1; s <= 4; ++s) std::fprintf(out, " %d: %.3f s", s, Seconds(fpga.DeviceTimeNs(4 - s)));
    std::fprintf(out, ")\n");

    if (o.demo || o.log) {
        std::fprintf(out, "event log:\n");
        for (const std::string& line : host.EventLog()) std::fprintf(out, "  %s\n", WithoutLineEnd(line).c_str());
    }

    int status = verdicts.AnyFailed() ? kExitFail : 0;
    // An output that cannot be written overrides a socket's failure in the exit status; the
    // verdicts have been printed already, so they are not lost.
    if (!o.dumpDir.empty() && !DumpDevices(fpga, o.dumpDir, err)) status = kExitUsage;
    // The read-out holds as many bytes as the image file.
    if (readBack.size() > imageFileBytes) readBack.resize(imageFileBytes);
    // When the job stopped before its read there is nothing to write, and no file is made.
    if (!o.readOut.empty() && !readBack.empty() && !WriteFile(o.readOut, readBack)) {
        std::fprintf(err, "nandprog: cannot write %s: %s\n", o.readOut.c_str(), std::strerror(errno));
        status = kExitUsage;
    }
    // A name given that no part of the job asked the host for.
    const std::vector<std::string> asked = host.QueriedSettings();
    const std::set<std::string> askedSet(asked.begin(), asked.end());
    // Catches a misspelt name, which would otherwise have no effect and go unnoticed. The job has
    // run by then and its results stand, but the exit status becomes 2.
    auto unread = [&](const char* option, const std::string& name) {
        if (askedSet.count(name) != 0) return;
        std::fprintf(err, "nandprog: %s \"%s\": no such setting is read by this job (scheme 0x%X \"%s\")\n", option,
                     name.c_str(), static_cast<unsigned>(schemeId), SchemeName(schemeId).c_str());
        status = kExitUsage;
    };
    for (const auto& setting : o.settings) unread("--set", setting.first);
    for (const auto& d : o.data) unread("--data", d.first);
    // Locals are destroyed in reverse order, so the FPGA model goes before the programmer;
    // detaching it keeps the programmer from holding a pointer to a destroyed object.
    programmer.AttachFpga(nullptr);
    return status;
}

}  // namespace

// The whole program apart from main, with its streams as parameters, so that other code can run it
// and read what it prints. The hook is handed to RunJob, which calls it before each step.
int NandprogRun(int argc, char** argv, FILE* out, FILE* err, const NandprogStepHook& hook) {
    Options o;
    const int usage = ParseArgs(argc, argv, o, out, err);
    // kDone is internal: a request for the usage text counts as success and must not reach the
    // shell as -1.
    if (usage == kDone) return 0;
    if (usage != 0) return usage;
    if (o.listSchemes) return ListSchemes(out);
    return RunJob(o, out, err, hook);
}

#ifndef NANDPROG_NO_MAIN
// Left out when NANDPROG_NO_MAIN is defined, so that a program with its own main can link this
// code and call NandprogRun.
int main(int argc, char** argv) { return NandprogRun(argc, argv, stdout, stderr); }
#endif
