#pragma once
// The scheme job runner: one job on the simulated programmer the way the host runs it,
// for any registered scheme, on any of the three data paths.
//
//   jobrun::JobSpec spec;
//   spec.path = jobrun::Path::Streaming;
//   spec.scheme = 0x1;
//   spec.settings["Skip Free Pages"] = 1;
//   spec.geometry = sim::SimGeometry::Small512x16();   // default: the FMND1G08U3B
//   spec.image = jobrun::PatternImage(spec.geometry, 6, 3);
//   spec.BadOf(2) = {1, 700};
//   spec.ops = jobrun::StandardOps();        // power-up ... power-down
//   const jobrun::JobResult r = jobrun::RunJob(spec);
//   r.Socket(2).Page(block, page)            // what host socket 2 holds
//
// Sockets are host sockets 1..4 throughout (module socket index 4 - host socket).
//
// Bench is the programmer side of a job (the simulated programmer, its FPGA model with
// the four devices, the algorithm object and the host's calls); RunJob drives one from a
// JobSpec. Fixtures that need to step through a job themselves (opstest::OpsRig) sit on
// Bench.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/StdNand.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "sim/SimDeviceFile.h"
#include "sim/SimFpga.h"
#include "sim/SimFpgaStream.h"
#include "sim/SimHost.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "tools/HostJob.h"

namespace jobrun {

// ---- Device geometry ----
// What each of the four devices is (sim::SimGeometry: sizes, bus width, ID bytes, where
// the factory marks its bad blocks). The default is the FMND1G08U3B and runs on the
// product's own device file; any other geometry runs on the records built for it
// (sim::ScopedDeviceFile), installed by Bench for the job's length.
using Geometry = sim::SimGeometry;

// ---- Data paths: the FPGA build decides which the engine can take ----
enum class Path : uint8_t { Word, Batch, Streaming };
constexpr Path kAllPaths[] = {Path::Word, Path::Batch, Path::Streaming};

// A standard build has only the word level; 0xF116 has the state machine and the
// bit-error record RAM; the streaming build adds the loader from the host's image stream.
constexpr uint16_t kWordFpga = 0x0008;
constexpr uint16_t kBatchFpga = 0xF116;
constexpr uint16_t kStreamFpga = SimFpgaStream::kStreamingId;

uint16_t FpgaIdOf(Path path);
const char* PathName(Path path);

// ---- Images ----
// `blocks` image blocks of pseudo-random bytes, every byte depending on its position
// and the seed; the factory mark position of every page (spare byte 0; byte 5 on 8-bit
// small pages, spare word 0 on 16-bit devices) is 0xFF, and pages 7 and the last of each
// block are wholly 0xFF (pages a scheme may leave out).
std::vector<uint8_t> PatternImage(const Geometry& g, uint32_t blocks, uint32_t seed = 1);

// ---- Injected faults ----
struct Fault {
    enum class Kind : uint8_t { ProgramFails, EraseFails, ReadFlip, NeverReady, Missing };
    Kind kind;
    int hostSocket;
    uint32_t block = 0;
    uint32_t page = 0;
    uint32_t offset = 0;
    uint8_t bits = 0;

    static Fault ProgramFails(int hostSocket, uint32_t block) { return {Kind::ProgramFails, hostSocket, block}; }
    static Fault EraseFails(int hostSocket, uint32_t block) { return {Kind::EraseFails, hostSocket, block}; }
    // `bits` XORed into every read of the byte (the array keeps its value).
    static Fault ReadFlip(int hostSocket, uint32_t block, uint32_t page, uint32_t offset, uint8_t bits) {
        return {Kind::ReadFlip, hostSocket, block, page, offset, bits};
    }
    static Fault NeverReady(int hostSocket) { return {Kind::NeverReady, hostSocket}; }
    // An empty socket: the host reports it absent and the device answers nothing.
    static Fault Missing(int hostSocket) { return {Kind::Missing, hostSocket}; }
};

// ---- Operations, in the order the host calls them ----
enum class Op : uint8_t { PowerUp, Erase, BlankCheck, Program, Verify, Read, PowerDown };
const char* OpName(Op op);
// PowerUp, Erase, BlankCheck, Program, Verify, Read, PowerDown.
std::vector<Op> StandardOps();
// `ops`, then a second power cycle that verifies and reads the devices back:
// PowerUp, Verify, Read, PowerDown.
std::vector<Op> WithSecondPowerCycle(std::vector<Op> ops);

class Bench;

// Spare bytes a socket holds before the job, from spare byte `offset` of (block, page)
// on: marks at scheme-specific places, tables an earlier job left.
struct SpareBytes {
    int hostSocket;
    uint32_t block;
    uint32_t page;
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// An FPGA build other than the path's standard one (an older batch build, say).
struct FpgaBuild {
    uint16_t id;
    uint8_t revision;
};

struct JobSpec {
    std::string name;  // for messages
    Geometry geometry;
    Path path = Path::Batch;
    // The FPGA build installed; none: the path's (FpgaIdOf). The engine decides the data
    // path from the build, so a build given here also decides it.
    std::optional<FpgaBuild> fpga;
    uint32_t scheme = 0x1;  // "Bad block handling type"
    // Host settings by name (what SFValueGet answers); the scheme ID is set after them.
    std::map<std::string, uint32_t> settings;
    // Host data settings by name (what SFDataGet hands out), given to SimHost::SetData.
    std::map<std::string, std::vector<uint8_t>> data;
    // Raw pages, main bytes then spare bytes, in whole blocks; or, when empty, what
    // imageBuilder makes for the geometry.
    std::vector<uint8_t> image;
    std::function<std::vector<uint8_t>(const Geometry&)> imageBuilder;
    std::array<std::set<uint32_t>, 4> bad;  // factory bad blocks, [host socket - 1]
    // Written after the factory marks, before the job.
    std::vector<SpareBytes> spares;
    std::vector<Fault> faults;
    std::vector<Op> ops = StandardOps();
    // The host hands the image to Program and Verify in windows of this many blocks.
    uint32_t windowBlocks = hostjob::kWindowBlocks;
    // The sockets each read takes, in turn (host sockets), those of them still active;
    // empty = the first active one, as the host reads.
    std::vector<int> readSockets;
    // Erase, blank check, program, verify and read select only blocks 0 .. n - 1 (0 =
    // every block, the host's default).
    uint32_t selectBlocks = 0;
    int failReportAnswer = 1;  // the host's answer to SocketFailReport
    // Keep the module's SectorSelectSet and SectorSelectApply calls of the whole job
    // (JobResult::selections); off by default.
    bool recordSelections = false;
    // As the host: an error report ends the running operation, and no operation but a
    // power-down follows it.
    bool stopOnError = true;
    // Anything else to set up on the programmer before the algorithm object is built.
    std::function<void(Bench&)> prepare;
    // Called after each operation that ran, with its result: checks of the engine's or
    // the devices' state between operations.
    std::function<void(Bench&, Op, int)> afterOp;

    std::set<uint32_t>& BadOf(int hostSocket) { return bad.at(static_cast<size_t>(hostSocket - 1)); }
    const std::set<uint32_t>& BadOf(int hostSocket) const { return bad.at(static_cast<size_t>(hostSocket - 1)); }
};

// What one device holds: every page that is not wholly erased, by row
// (block * pages a block + page). Two devices with the same contents compare equal
// however their pages came to be erased.
struct DeviceContents {
    Geometry geometry;
    std::map<uint32_t, std::vector<uint8_t>> pages;

    // The page's bytes (main then spare); 0xFF for an erased page.
    std::vector<uint8_t> Page(uint32_t block, uint32_t page) const;
    bool Erased(uint32_t block, uint32_t page) const;

    // Building what a device must hold, to compare with a socket's contents: the page
    // holds `bytes` (an all-0xFF page stays out, as an erased page does).
    void Put(uint32_t block, uint32_t page, std::vector<uint8_t> bytes);
    // Each block's pages 0 and 1 marked the way the geometry's maker marks a factory bad
    // block: the whole spare area 0x00, or the part's mark byte or word.
    void PutFactoryMarks(const std::set<uint32_t>& blocks);
    bool operator==(const DeviceContents&) const = default;
};

struct OpResult {
    Op op;
    int rc;  // the operation's result; PowerUp and PowerDown 0; Read -1 when no socket was left to read
};

struct JobResult {
    std::array<DeviceContents, 4> sockets;  // [host socket - 1]
    std::vector<OpResult> ops;              // the operations that ran, in order
    std::vector<SimHost::FailReport> fails;
    std::vector<SimHost::ErrorRecord> errors;
    // With JobSpec::recordSelections: the module's selection calls from the algorithm
    // object's set-up to the end of the job, in order (testsupport::SelectionTexts).
    std::vector<SimHost::SelectCall> selections;
    std::vector<std::string> eventLog;
    std::string console;
    // Misuse the simulation saw: host-interface violations, bus violations, FPGA and
    // loader notes, each device's protocol notes.
    std::vector<std::string> notes;
    // What the last read returned (the host's window of the image's size, filled with
    // kReadFill first), and the host socket it came from (0: no read ran); reads holds
    // the last read of each socket.
    std::vector<uint8_t> readImage;
    int readSocket = 0;
    std::array<std::vector<uint8_t>, 4> reads;  // [host socket - 1]
    uint64_t streamLoads = 0;  // page-ring loads from the host's stream
    uint64_t streamBytes = 0;  // bytes those loads took from the stream
    // Left allocated when the algorithm object was gone: host buffers, arena blocks.
    size_t liveBuffers = 0;
    int arenaBlocksLive = 0;
    std::array<bool, 4> failed{};  // [host socket - 1]: the host holds the socket failed

    const DeviceContents& Socket(int hostSocket) const { return sockets.at(static_cast<size_t>(hostSocket - 1)); }
    bool Failed(int hostSocket) const { return failed.at(static_cast<size_t>(hostSocket - 1)); }
    const std::vector<uint8_t>& ReadOf(int hostSocket) const { return reads.at(static_cast<size_t>(hostSocket - 1)); }
    // The result of the n-th (from 0) run of `op`; -1 when it did not run.
    int Rc(Op op, int n = 0) const;
    // The error reports as "code: text".
    std::vector<std::string> ErrorTexts() const;
};

// A read window's bytes before the read: what the read does not write keeps this value.
constexpr uint8_t kReadFill = 0x5A;

JobResult RunJob(const JobSpec& spec);

// The simulated programmer with its FPGA model and four devices for one data path, the
// algorithm built by the device factory and connected to the host, and the host's side
// of a job: image windows, read windows, the read socket.
class Bench {
public:
    explicit Bench(Path path, const Geometry& geometry = {});
    explicit Bench(uint16_t fpgaId, const Geometry& geometry = {});
    Bench(FpgaBuild build, const Geometry& geometry);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    SimHost& host() { return prog.Host(); }
    const Geometry& geometry() const { return m_geometry; }
    // The streaming model when the bench was built for the streaming path, else null.
    SimFpgaStream* streamFpga() { return dynamic_cast<SimFpgaStream*>(&fpga); }
    // Devices by host socket 1..4.
    SimNand& nand(int hostSocket) { return fpga.Nand(4 - hostSocket); }
    static uint8_t MaskOf(int hostSocket) { return static_cast<uint8_t>(1u << (4 - hostSocket)); }

    // Factory bad blocks of a host socket.
    void MarkBad(int hostSocket, const std::set<uint32_t>& blocks);
    const std::set<uint32_t>& BadOf(int hostSocket) const { return bad[4 - hostSocket]; }
    void Inject(const Fault& f);

    // Builds the algorithm object through the device factory, hands it the host and
    // initialises it (no power-up). False when the factory gave nothing.
    bool Connect();
    // Destroys the algorithm object (the host's signal 4).
    void Disconnect();
    FlashAlg* flash() { return static_cast<FlashAlg*>(alg); }
    AlgImagePaging* paging() { return ImagePagingView(alg); }

    // The records the engine is built from on a geometry other than the default (null
    // on the default: the product's device file).
    sim::SimDeviceFile* deviceFile() { return m_file ? &m_file->File() : nullptr; }
    // Spare bytes of a host socket's page before the job.
    void WriteSpare(const SpareBytes& s);

    void SetImage(std::vector<uint8_t> img);
    uint32_t ImageBlocks() const { return static_cast<uint32_t>(image.size() / m_geometry.BlockBytes()); }
    // Image blocks [firstBlock, firstBlock + blocks) of `data` (the bench's image when null).
    ImagePageInfo Window(uint32_t firstBlock, uint32_t blocks, uint8_t* data = nullptr);
    // Limits erase (kind 0) and the other operations (kind 1) to blocks 0 .. n - 1.
    void SelectFirstBlocks(uint32_t n);

    // The host streams its image from mass storage (the stream serves the image; the
    // windows handed over say so) or hands it over in memory (the default).
    void StreamImage(bool on);
    // Program or verify the whole image in windows of `windowBlocks`, as the host pages
    // it. The first failing result.
    int ProgramImage(uint32_t windowBlocks = hostjob::kWindowBlocks);
    int VerifyImage(bool afterProgram, uint32_t windowBlocks = hostjob::kWindowBlocks);
    // Reads the window w from host socket 1..4.
    int ReadWindow(int hostSocket, ImagePageInfo& w);
    // Reads `blocks` image blocks from host socket 1..4 into out (filled first).
    int ReadBlocks(int hostSocket, uint32_t blocks, std::vector<uint8_t>& out, uint8_t fill = kReadFill);

    DeviceContents Contents(int hostSocket);
    // Everything the simulation objected to (see JobResult::notes).
    std::vector<std::string> Notes();

private:
    // First built, last gone: the engine keeps pointers into the records.
    std::unique_ptr<sim::ScopedDeviceFile> m_file;

public:
    SimProgrammer prog;
    SimFpga& fpga;
    KLAlgorithm* alg = nullptr;
    StdNand* engine = nullptr;
    std::vector<uint8_t> image;
    std::set<uint32_t> bad[4];  // by module socket index

private:
    int PagedRun(bool program, uint32_t windowBlocks);

    Geometry m_geometry;
    bool m_streamed = false;
};

}  // namespace jobrun
