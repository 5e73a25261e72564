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
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "sim/SimFpga.h"
#include "sim/SimModule.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "sim/SimSignals.h"
#include "tools/HostJob.h"

namespace {

constexpr uint32_t kBlocks = SimNand::kBlocks;
constexpr uint32_t kPages = SimNand::kPagesPerBlock;
constexpr uint32_t kPageBytes = SimNand::kPageBytes;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr int kExitFail = 1;
constexpr int kExitUsage = 2;

// Every setting the engine, the FPGA driver, the hardware services and the registered
// schemes read. A scheme that reads a setting of its own adds its name here.
const char* const kKnownSettings[] = {
    // Engine
    "BB: max allowed", "BB: mark position", "BB: mark mask", "Check BB Marker In DataFile",
    "Error bits allowed in one page", "Error bits allowed per chip", "Force OTP Blank Check",
    "Bad block handling type", "Fill00 to Initial BB", "Verify After Programming", "Verify Level",
    "Skip Free Pages", "Skip Last Free Space", "bad block detection", "forcely close safety ID check",
    "Hardware ECC", "Disable Zoomwell", "extra ID: check extra IDs", "Fill bad block with zero",
    "Bad Block Flag Type", "Special BB flag",
    // FPGA driver and hardware services
    "Error bits allowed per sector", "sector structure for error bits", "Debug Messages in Eventlog",
    // Scheme base and the None schemes
    "Required good block area: Start block", "Required good block area: Number of blocks", "Spare area",
    "Bad Block Marker Offset",
    // Skip layouts with special marks and required areas
    "Bad Block Mark Masks", "Blocks of Private Area",
    // Read-back window
    "BBM RB: Read Bad Blocks", "BBM RB: Move Read Blocks", "BBM RB: Read Chip Blocks From",
    "BBM RB: Total Read Blocks", "BBM RB: BB Mark Style", "BBM RB: BB Mark Location",
};

bool ParseNumber(const std::string& text, uint32_t& out) {
    if (text.empty()) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

struct Options {
    bool demo = true;
    bool listSchemes = false;
    std::string imagePath;
    std::vector<std::pair<std::string, uint32_t>> settings;
    std::set<uint32_t> bad[5];  // by host socket
    std::vector<std::string> ops = {"erase", "blank", "program", "verify"};
    std::string dumpDir;
    std::string readOut;
};

constexpr int kDone = -1;  // the command line asked for the usage text only

void Usage(FILE* f) {
    std::fprintf(f,
                 "usage: nandprog                 run a demonstration job\n"
                 "       nandprog --list-schemes  list the registered bad-block schemes\n"
                 "       nandprog --image FILE [--set \"NAME=VALUE\"]... [--bad SOCKET:BLOCK[,BLOCK]...]...\n"
                 "                [--ops erase,blank,program,verify,read] [--dump DIR] [--read-out FILE]\n"
                 "  FILE      raw pages with spare areas, %u bytes a page\n"
                 "  --set     a host setting by its exact name; VALUE decimal or 0x hex\n"
                 "  --bad     factory bad blocks of host socket 1-4\n"
                 "  --dump    writes DIR/socket1.bin .. socket4.bin (whole devices, pages with spare)\n"
                 "  --read-out  writes the image the read operation got\n",
                 static_cast<unsigned>(kPageBytes));
}

// Answers 0 when the command line is good, kDone after the usage text, else prints
// why to err and answers kExitUsage.
int ParseArgs(int argc, char** argv, Options& o, FILE* out, FILE* err) {
    auto need = [&](int& i) -> const char* {
        if (i + 1 >= argc) {
            std::fprintf(err, "nandprog: %s needs a value\n", argv[i]);
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(out);
            return kDone;
        } else if (a == "--list-schemes") {
            o.listSchemes = true;
        } else if (a == "--image") {
            const char* v = need(i);
            if (v == nullptr) return kExitUsage;
            o.imagePath = v;
            o.demo = false;
        } else if (a == "--set") {
            const char* v = need(i);
            if (v == nullptr) return kExitUsage;
            const std::string s = v;
            const size_t eq = s.rfind('=');
            uint32_t value = 0;
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(err, "nandprog: bad setting \"%s\": expected \"NAME=VALUE\"\n", v);
                return kExitUsage;
            }
            const std::string name = s.substr(0, eq);
            if (!NandprogSettingKnown(name)) {
                std::fprintf(err, "nandprog: bad setting \"%s\": no such setting is read\n", name.c_str());
                return kExitUsage;
            }
            if (!ParseNumber(s.substr(eq + 1), value)) {
                std::fprintf(err, "nandprog: bad setting \"%s\": value \"%s\" is not a 32-bit number\n",
                             name.c_str(), s.substr(eq + 1).c_str());
                return kExitUsage;
            }
            o.settings.emplace_back(name, value);
        } else if (a == "--bad") {
            const char* v = need(i);
            if (v == nullptr) return kExitUsage;
            const std::string s = v;
            const size_t colon = s.find(':');
            uint32_t socket = 0;
            if (colon == std::string::npos || !ParseNumber(s.substr(0, colon), socket) || socket < 1 || socket > 4) {
                std::fprintf(err, "nandprog: bad --bad \"%s\": expected SOCKET:BLOCK[,BLOCK]... with socket 1-4\n", v);
                return kExitUsage;
            }
            size_t pos = colon + 1;
            do {
                const size_t comma = s.find(',', pos);
                const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                uint32_t block = 0;
                if (!ParseNumber(item, block) || block >= kBlocks) {
                    std::fprintf(err, "nandprog: bad --bad \"%s\": \"%s\" is not a block 0-%u\n", v, item.c_str(),
                                 static_cast<unsigned>(kBlocks - 1));
                    return kExitUsage;
                }
                o.bad[socket].insert(block);
                pos = comma == std::string::npos ? std::string::npos : comma + 1;
            } while (pos != std::string::npos);
        } else if (a == "--ops") {
            const char* v = need(i);
            if (v == nullptr) return kExitUsage;
            o.ops.clear();
            std::string s = v;
            size_t pos = 0;
            while (pos <= s.size()) {
                const size_t comma = s.find(',', pos);
                const std::string op = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                if (op != "erase" && op != "blank" && op != "program" && op != "verify" && op != "read") {
                    std::fprintf(err, "nandprog: bad --ops: unknown operation \"%s\"\n", op.c_str());
                    return kExitUsage;
                }
                o.ops.push_back(op);
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        } else if (a == "--dump") {
            const char* v = need(i);
            if (v == nullptr) return kExitUsage;
            o.dumpDir = v;
        } else if (a == "--read-out") {
            const char* v = need(i);
            if (v == nullptr) return kExitUsage;
            o.readOut = v;
        } else {
            std::fprintf(err, "nandprog: unknown argument \"%s\"\n", a.c_str());
            Usage(err);
            return kExitUsage;
        }
    }
    if (o.listSchemes) return 0;
    if (!o.readOut.empty() && std::find(o.ops.begin(), o.ops.end(), "read") == o.ops.end()) {
        std::fprintf(err, "nandprog: --read-out needs the read operation in --ops\n");
        return kExitUsage;
    }
    return 0;
}

bool LoadImage(const std::string& path, std::vector<uint8_t>& img, size_t& fileBytes, FILE* err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(err, "nandprog: cannot read image \"%s\": %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    img.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (f.bad()) {
        std::fprintf(err, "nandprog: cannot read image \"%s\"\n", path.c_str());
        return false;
    }
    if (img.empty() || img.size() % kPageBytes != 0) {
        std::fprintf(err, "nandprog: image \"%s\" is %zu bytes, not a whole number of %u-byte pages\n",
                     path.c_str(), img.size(), static_cast<unsigned>(kPageBytes));
        return false;
    }
    if (img.size() > size_t{kBlocks} * kBlockBytes) {
        std::fprintf(err, "nandprog: image \"%s\" is larger than the device (%zu bytes, at most %zu)\n",
                     path.c_str(), img.size(), size_t{kBlocks} * kBlockBytes);
        return false;
    }
    fileBytes = img.size();
    // The host hands over whole blocks: a short last block is filled with erased bytes.
    img.resize((img.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes, 0xFF);
    return true;
}

// The demonstration image: 24 blocks of varied data, the bad-block mark byte of every
// page erased, a few empty pages.
std::vector<uint8_t> DemoImage() {
    constexpr uint32_t blocks = 24;
    std::vector<uint8_t> img = hostjob::GeneratedImage(blocks, 0x2545F491u);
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
        if (q == nullptr || !BadBlockMgr::BBSchemeGetName(q, &name) || !q(BadBlockMgr::BBQ_UNIQUE_ID, &id)) continue;
        std::fprintf(out, "0x%-5" PRIXPTR " %s\n", reinterpret_cast<uintptr_t>(id), name);
    }
    return 0;
}

// Progress of a long operation on a terminal: the blocks the module has reached, from
// the host's stop checks (one per block).
class Progress {
public:
    Progress(SimHost& host, FILE* err) : m_host(host), m_err(err), m_on(isatty(fileno(err)) != 0) {
        if (m_on) m_thread = std::thread([this] { Run(); });
    }
    ~Progress() {
        m_quit = true;
        if (m_thread.joinable()) m_thread.join();
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Begin(const char* what, uint32_t blocks) {
        m_what.store(what);
        m_total = blocks;
        m_base = m_host.EvtCheckCount();
        m_active = true;
    }
    void End() {
        m_active = false;
        if (m_on) {
            std::lock_guard<std::mutex> lock(m_print);
            std::fprintf(m_err, "\r%60s\r", "");
        }
    }

private:
    void Run() {
        while (!m_quit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (!m_active) continue;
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
    std::mutex m_print;
    std::thread m_thread;
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool DumpDevices(SimFpga& fpga, const std::string& dir, FILE* err) {
    for (int hostSocket = 1; hostSocket <= 4; ++hostSocket) {
        const std::string path = dir + "/socket" + std::to_string(hostSocket) + ".bin";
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

double Seconds(uint64_t ns) { return static_cast<double>(ns) / 1e9; }

int RunJob(const Options& o, FILE* out, FILE* err) {
    std::vector<uint8_t> image;
    size_t imageFileBytes = 0;
    if (o.demo) {
        image = DemoImage();
        imageFileBytes = image.size();
    } else if (!LoadImage(o.imagePath, image, imageFileBytes, err)) {
        return kExitUsage;
    }
    const uint32_t imageBlocks = static_cast<uint32_t>(image.size() / kBlockBytes);

    SimProgrammer programmer;
    SimFpga fpga;
    programmer.AttachFpga(&fpga);
    SimHost& host = programmer.Host();
    host.SetStopAfterError(true);  // an error report ends the operation
    host.SetSetting("Bad block handling type", 0x1);
    for (const auto& [name, value] : o.settings) host.SetSetting(name, value);
    std::set<uint32_t> bad[5];
    if (o.demo) {
        bad[1] = {3, 4};
        bad[2] = {1, 700};
        bad[3] = {10, 11, 12};
        bad[4] = {};
    } else {
        for (int s = 1; s <= 4; ++s) bad[s] = o.bad[s];
    }
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b : bad[s]) fpga.Nand(4 - s).MarkFactoryBad(b);
    host.SetImage(image);

    uint32_t schemeId = 0;
    host.SFValueGet("Bad block handling type", &schemeId);
    std::fprintf(out, "nandprog: image %zu bytes (%u blocks), scheme 0x%X \"%s\"\n", imageFileBytes,
                 static_cast<unsigned>(imageBlocks), static_cast<unsigned>(schemeId), SchemeName(schemeId).c_str());

    // The module: start, hand over the host's service object (signal 3).
    SimModule module;
    if (!module.Start()) {
        std::fprintf(err, "nandprog: the module did not start\n");
        return kExitFail;
    }
    KLAlgorithm* alg = module.ConnectHost(&host);
    FlashAlg* flash = dynamic_cast<FlashAlg*>(alg);
    AlgImagePaging* paging = alg != nullptr ? ImagePagingView(alg) : nullptr;
    StdNand* engine = dynamic_cast<StdNand*>(alg);
    if (alg == nullptr || flash == nullptr || paging == nullptr) {
        std::fprintf(err, "nandprog: the module gave no algorithm object\n");
        module.Kill();
        return kExitFail;
    }

    const auto t0 = std::chrono::steady_clock::now();
    alg->Initialize();
    if (!host.Errors().empty()) {
        for (const auto& e : host.Errors())
            std::fprintf(err, "nandprog: set-up rejected: error %u%s%s\n", static_cast<unsigned>(e.code),
                         e.hasText ? ": " : "", e.text.c_str());
        module.Destroy();
        module.Kill();
        return kExitUsage;
    }

    Progress progress(host, err);
    bool jobFailed = false;
    std::vector<std::string> opResults;
    alg->PowerUp();
    // The bad blocks the power-up found, before the operations change anything.
    std::vector<uint8_t> found;
    if (engine != nullptr && engine->PrimaryTable() != nullptr)
        found.assign(engine->PrimaryTable(), engine->PrimaryTable() + kBlocks);

    std::vector<uint8_t> readBack;
    const bool programInJob = std::find(o.ops.begin(), o.ops.end(), "program") != o.ops.end();
    for (const std::string& op : o.ops) {
        if (!host.Errors().empty()) break;
        int r = 0;
        if (op == "erase") {
            progress.Begin("erase", kBlocks);
            r = flash->Erase();
        } else if (op == "blank") {
            const uint32_t checked = engine != nullptr && engine->SchemeGet() != nullptr
                                         ? engine->SchemeGet()->NumBlocksProgGet()
                                         : kBlocks;
            progress.Begin("blank check", checked);
            r = flash->BlankCheck();
        } else if (op == "program" || op == "verify") {
            const bool prog = op == "program";
            host.SetCurrentOp(prog ? 3 : (programInJob ? 10 : 5));
            progress.Begin(prog ? "program" : "verify", imageBlocks);
            r = hostjob::InWindows(*paging, image, prog);
        } else if (op == "read") {
            // The host reads from the first present socket that has not failed.
            int readSocket = 0;
            for (int s = 1; s <= 4 && readSocket == 0; ++s)
                if (host.SocketActiveGet(static_cast<uint16_t>(s)) == 1) readSocket = s;
            if (readSocket == 0) {
                opResults.push_back("read: no socket to read from");
                jobFailed = true;
                continue;
            }
            readBack.assign(image.size(), 0xFF);
            progress.Begin("read", imageBlocks);
            r = hostjob::ReadImage(*paging, fpga, readSocket, readBack, imageBlocks);
            opResults.push_back("read: socket " + std::to_string(readSocket) +
                                (readBack == image ? ", matches the image" : ", differs from the image"));
        }
        progress.End();
        if (r != 0) {
            opResults.push_back(op + ": result " + std::to_string(r));
            jobFailed = true;
        }
    }
    alg->PowerDown();
    const auto t1 = std::chrono::steady_clock::now();

    // Signal 4, then the end of the module.
    if (!module.Destroy()) std::fprintf(err, "nandprog: signal 4 was not answered\n");
    module.Kill();

    // ---- Summary ----
    const auto reports = host.FailReports();
    bool anyFailed = false;
    for (int s = 1; s <= 4; ++s) {
        if (!host.SocketFailed(static_cast<uint16_t>(s))) {
            std::fprintf(out, "socket %d: pass\n", s);
            continue;
        }
        anyFailed = true;
        const uint8_t bit = static_cast<uint8_t>(1u << (4 - s));
        const auto it = std::find_if(reports.begin(), reports.end(), [&](const SimHost::FailReport& f) {
            return (f.mask & bit) != 0;
        });
        if (it == reports.end()) {
            std::fprintf(out, "socket %d: FAIL\n", s);
        } else {
            std::fprintf(out, "socket %d: FAIL %s at block %u page %u (address 0x%X)\n", s, OpName(it->op),
                        static_cast<unsigned>(it->address >> 12), static_cast<unsigned>(it->address & 0xFFF),
                        static_cast<unsigned>(it->address));
        }
    }
    std::fprintf(out, "bad blocks found:");
    for (int s = 1; s <= 4; ++s) {
        std::string list;
        for (uint32_t b = 0; b < found.size(); ++b)
            if ((found[b] & (1u << (4 - s))) != 0) list += " " + std::to_string(b);
        std::fprintf(out, "%s socket %d:%s", s == 1 ? "" : ";", s, list.empty() ? " none" : list.c_str());
    }
    std::fprintf(out, "\n");
    for (const std::string& line : opResults) std::fprintf(out, "%s\n", line.c_str());
    for (const auto& e : host.Errors())
        std::fprintf(out, "error %u at %s line %u%s%s\n", static_cast<unsigned>(e.code), e.file.c_str(),
                    static_cast<unsigned>(e.line), e.hasText ? ": " : "", e.text.c_str());
    const uint64_t hostNs =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    std::fprintf(out, "time: algorithm %.3f s on the host, devices %.3f s (slowest socket; sockets", Seconds(hostNs),
                Seconds(fpga.MaxDeviceTimeNs()));
    for (int s = 1; s <= 4; ++s) std::fprintf(out, " %d: %.3f s", s, Seconds(fpga.DeviceTimeNs(4 - s)));
    std::fprintf(out, ")\n");

    if (o.demo) {
        std::fprintf(out, "event log:\n");
        for (const std::string& line : host.EventLog()) {
            std::string l = line;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            std::fprintf(out, "  %s\n", l.c_str());
        }
    }

    int status = (anyFailed || jobFailed || !host.Errors().empty()) ? kExitFail : 0;
    if (!o.dumpDir.empty() && !DumpDevices(fpga, o.dumpDir, err)) status = kExitFail;
    // The read-out holds as many bytes as the image file.
    if (readBack.size() > imageFileBytes) readBack.resize(imageFileBytes);
    if (!o.readOut.empty() && !readBack.empty() && !WriteFile(o.readOut, readBack)) {
        std::fprintf(err, "nandprog: cannot write %s\n", o.readOut.c_str());
        status = kExitFail;
    }
    programmer.AttachFpga(nullptr);
    return status;
}

}  // namespace

bool NandprogSettingKnown(const std::string& name) {
    for (const char* k : kKnownSettings)
        if (name == k) return true;
    char extraId[32];
    for (int i = 1; i <= 10; ++i) {
        std::snprintf(extraId, sizeof extraId, "extra ID: %dth ID value", i);
        if (name == extraId) return true;
    }
    return false;
}

int NandprogRun(int argc, char** argv, FILE* out, FILE* err) {
    Options o;
    const int usage = ParseArgs(argc, argv, o, out, err);
    if (usage == kDone) return 0;
    if (usage != 0) return usage;
    if (o.listSchemes) return ListSchemes(out);
    return RunJob(o, out, err);
}

#ifndef NANDPROG_NO_MAIN
int main(int argc, char** argv) { return NandprogRun(argc, argv, stdout, stderr); }
#endif
