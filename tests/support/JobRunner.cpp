/*
 * Runs a programming job against a simulated programmer, FPGA, host and four NAND devices, and
 * gathers what the job left behind. RunJob turns a JobSpec into a Bench: settings, bad blocks,
 * faults and image go in first, then Connect creates the algorithm object, and the operations run
 * in the order listed. Image operations pass through windows of whole blocks that the Bench cuts
 * from its image. After the last operation the algorithm is destroyed, and device contents, host
 * records and notes are copied into the JobResult before the Bench goes away.
 */
#include "tests/support/JobRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "phapi/LM_Phapi.h"
#include "tools/HostJob.h"

namespace jobrun {

// The return after the switch serves a value outside the three enumerators, which gets the batch
// build.
uint16_t FpgaIdOf(Path path) {
    switch (path) {
    case Path::Word: return kWordFpga;
    case Path::Batch: return kBatchFpga;
    case Path::Streaming: return kStreamFpga;
    }
    return kBatchFpga;
}

const char* PathName(Path path) {
    switch (path) {
    case Path::Word: return "Word";
    case Path::Batch: return "Batch";
    case Path::Streaming: return "Streaming";
    }
    return "?";
}

const char* OpName(Op op) {
    switch (op) {
    case Op::PowerUp: return "power-up";
    case Op::Erase: return "erase";
    case Op::BlankCheck: return "blank check";
    case Op::Program: return "program";
    case Op::Verify: return "verify";
    case Op::Read: return "read";
    case Op::PowerDown: return "power-down";
    }
    return "?";
}

std::vector<Op> StandardOps() {
    return {Op::PowerUp, Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read, Op::PowerDown};
}

// Appended to StandardOps() this gives 11 operations, and the result of the second verify is then
// found with Rc(Op::Verify, 1).
std::vector<Op> WithSecondPowerCycle(std::vector<Op> ops) {
    for (Op op : {Op::PowerUp, Op::Verify, Op::Read, Op::PowerDown}) ops.push_back(op);
    return ops;
}

// The bytes come from a 32-bit linear congruential generator that wraps on overflow, so the same
// geometry, block count and seed give the same image.
std::vector<uint8_t> PatternImage(const Geometry& g, uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img(size_t{blocks} * g.BlockBytes());
    uint32_t x = seed * 2654435761u + 12345;
    for (uint8_t& b : img) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of a generator modulo a power of two repeat
        // after short periods.
        b = static_cast<uint8_t>(x >> 16);
    }
    for (uint32_t blk = 0; blk < blocks; ++blk) {
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            uint8_t* page = img.data() + (size_t{blk} * g.pagesPerBlock + p) * g.PageBytes();
            // The bad-block mark bytes stay 0xFF in each page, so that random data there cannot
            // make a good block look marked.
            std::memset(page + g.mainBytes + g.MarkSpareOffset(), 0xFF, g.MarkBytes());
            // Page 7 and the last page of each block are blank, which gives a job erased pages
            // both inside a block and at its end.
            if (p == 7 || p == g.pagesPerBlock - 1) std::memset(page, 0xFF, g.PageBytes());
        }
    }
    return img;
}

// ---- DeviceContents ----

std::vector<uint8_t> DeviceContents::Page(uint32_t block, uint32_t page) const {
    // The key is the device row, block * pagesPerBlock + page, the same number Contents takes from
    // the simulated device. With 64 pages per block, page 3 of block 2 is row 131. A row without
    // an entry reads as 0xFF.
    const auto it = pages.find(block * geometry.pagesPerBlock + page);
    if (it != pages.end()) return it->second;
    return std::vector<uint8_t>(geometry.PageBytes(), 0xFF);
}

// Programming a page with nothing but 0xFF cannot be told from leaving it erased, since neither
// Put nor Contents stores such a page.
bool DeviceContents::Erased(uint32_t block, uint32_t page) const {
    return pages.count(block * geometry.pagesPerBlock + page) == 0;
}

void DeviceContents::Put(uint32_t block, uint32_t page, std::vector<uint8_t> bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v == 0xFF; })) return;
    pages[block * geometry.pagesPerBlock + page] = std::move(bytes);
}

// Clears to 0x00 either the whole spare area or just the mark bytes, in the first kMarkPages pages
// of the block; the rest of the page stays 0xFF.
void DeviceContents::PutFactoryMarks(const std::set<uint32_t>& blocks) {
    const bool whole = geometry.markStyle == Geometry::MarkStyle::WholeSpare;
    const uint32_t from = geometry.mainBytes + (whole ? 0 : geometry.MarkSpareOffset());
    const uint32_t to = whole ? geometry.PageBytes() : from + geometry.MarkBytes();
    for (uint32_t b : blocks)
        for (uint32_t p = 0; p < Geometry::kMarkPages; ++p) {
            std::vector<uint8_t> d(geometry.PageBytes(), 0xFF);
            std::fill(d.begin() + from, d.begin() + to, uint8_t{0x00});
            Put(b, p, std::move(d));
        }
}

// ---- JobResult ----

int JobResult::Rc(Op op, int n) const {
    // n drops only when the operation matches, so n = 0 finds its first run and n = 1 its second.
    // The -1 below means it did not run that often, but RunJob also records -1 for a read that
    // found no active socket.
    for (const OpResult& r : ops)
        if (r.op == op && n-- == 0) return r.rc;
    return -1;
}

std::vector<std::string> JobResult::ErrorTexts() const {
    std::vector<std::string> out;
    for (const auto& e : errors) out.push_back(std::to_string(e.code) + ": " + e.text);
    return out;
}

// ---- Bench ----

namespace {
// The streaming model reports revision 0, the other builds revision 5.
uint8_t RevisionOf(uint16_t fpgaId) { return fpgaId == kStreamFpga ? 0 : SimFpga::kDefaultRevision; }
}  // namespace

Bench::Bench(Path path, const Geometry& geometry) : Bench(FpgaIdOf(path), geometry) {}

Bench::Bench(uint16_t fpgaId, const Geometry& geometry) : Bench(FpgaBuild{fpgaId, RevisionOf(fpgaId)}, geometry) {}

// The one place where the programmer and its devices are built: the four devices are of
// the geometry, and the engine is built from that geometry's records (the product's
// device file on the default geometry).
Bench::Bench(FpgaBuild build, const Geometry& geometry)
    : m_file(geometry == Geometry{} ? nullptr : std::make_unique<sim::ScopedDeviceFile>(geometry)),
      prog(geometry),
      fpga(prog.InstallFpga(build.id, build.revision)),
      m_geometry(geometry) {}

// The body runs before the members are destroyed, so the algorithm goes while the host and
// programmer it was connected to still exist.
Bench::~Bench() { Disconnect(); }

// Marks the simulated device and keeps the same blocks in `bad`, which is indexed by module
// socket: host socket 4 is entry 0, host socket 1 is entry 3. Repeated calls add up.
void Bench::MarkBad(int hostSocket, const std::set<uint32_t>& blocks) {
    for (uint32_t b : blocks) nand(hostSocket).MarkFactoryBad(b);
    bad[4 - hostSocket].insert(blocks.begin(), blocks.end());
}

void Bench::WriteSpare(const SpareBytes& s) { nand(s.hostSocket).SetSpare(s.block, s.page, s.offset, s.bytes); }

void Bench::Inject(const Fault& f) {
    SimNand& n = nand(f.hostSocket);
    switch (f.kind) {
    case Fault::Kind::ProgramFails: n.FailProgramOnBlock(f.block); break;
    case Fault::Kind::EraseFails: n.FailEraseOnBlock(f.block); break;
    case Fault::Kind::ReadFlip: n.AddReadFlip(f.block, f.page, f.offset, f.bits); break;
    case Fault::Kind::NeverReady: n.SetNeverReady(true); break;
    // The device is taken away and the host is told as well, so that both sides agree that the
    // socket is empty.
    case Fault::Kind::Missing:
        n.SetPresent(false);
        host().SetSocketPresent(static_cast<uint16_t>(f.hostSocket), false);
        break;
    }
}

// Connecting again first destroys the previous algorithm. The host interface is handed over before
// Initialize runs.
bool Bench::Connect() {
    Disconnect();
    alg = AlgoCreate();
    if (alg == nullptr) return false;
    alg->ProgApiPtrSet(&host());
    alg->Initialize();
    // engine stays null when the algorithm is not a StdNand; Connect still returns true then.
    engine = dynamic_cast<StdNand*>(alg);
    return true;
}

// Can be called repeatedly. engine points at the same object as alg, so both are cleared together.
void Bench::Disconnect() {
    if (alg != nullptr) KLAlgorithm::AlgorithmDestruct(alg);
    alg = nullptr;
    engine = nullptr;
}

// The flag is kept as well because PagedRun has to put the stream mode into each window it hands
// over.
void Bench::StreamImage(bool on) {
    host().SetStreamEnabled(on);
    m_streamed = on;
}

void Bench::SetImage(std::vector<uint8_t> img) {
    image = std::move(img);
    host().SetImage(image);
}

ImagePageInfo Bench::Window(uint32_t firstBlock, uint32_t blocks, uint8_t* data) {
    return hostjob::ImageWindow(data != nullptr ? data : image.data(), firstBlock, blocks, m_geometry.BlockBytes());
}

// Both selection kinds are emptied first, so that no block from n upwards stays selected from
// before.
void Bench::SelectFirstBlocks(uint32_t n) {
    for (int kind : {0, 1}) {
        host().SelectAll(kind, false);
        for (uint32_t b = 0; b < n; ++b) host().SetUserSelection(kind, b, true);
    }
}

// Hands the image over window by window and stops at the first nonzero result. Ten blocks with
// windowBlocks = 4 give windows of 4, 4 and 2 blocks. An empty image returns 0 without a call, and
// 2 means the algorithm has no paging interface.
int Bench::PagedRun(bool program, uint32_t windowBlocks) {
    AlgImagePaging* p = paging();
    if (p == nullptr) return 2;
    const uint32_t blocks = ImageBlocks();
    // A window of 0 blocks counts as 1, since a step of 0 would never end the loop.
    const uint32_t step = std::max<uint32_t>(windowBlocks, 1);
    int r = 0;
    for (uint32_t first = 0; first < blocks && r == 0; first += step) {
        ImagePageInfo w = Window(first, std::min(step, blocks - first));
        if (m_streamed) w.image_mode = ImagePageInfo::IMAGE_MODE_STREAM;
        r = program ? p->Program(w) : p->Verify(w);
    }
    return r;
}

int Bench::ProgramImage(uint32_t windowBlocks) {
    host().SetCurrentOp(3);
    return PagedRun(true, windowBlocks);
}

int Bench::VerifyImage(bool afterProgram, uint32_t windowBlocks) {
    // The host names a verify differently when the job also programs, so the caller has to say
    // which case it is.
    host().SetCurrentOp(afterProgram ? 10 : 5);
    return PagedRun(false, windowBlocks);
}

int Bench::ReadWindow(int hostSocket, ImagePageInfo& w) {
    AlgImagePaging* p = paging();
    if (p == nullptr) return 2;
    return hostjob::ReadFromSocket(*p, fpga, hostSocket, w);
}

// The buffer is filled beforehand, so bytes the read does not deliver show up as `fill`. The
// window refers to out's storage, which must not be resized during the read.
int Bench::ReadBlocks(int hostSocket, uint32_t blocks, std::vector<uint8_t>& out, uint8_t fill) {
    out.assign(size_t{blocks} * m_geometry.BlockBytes(), fill);
    ImagePageInfo w = Window(0, blocks, out.data());
    return ReadWindow(hostSocket, w);
}

DeviceContents Bench::Contents(int hostSocket) {
    DeviceContents c;
    c.geometry = m_geometry;
    const SimNand& n = nand(hostSocket);
    const uint32_t pageBytes = m_geometry.PageBytes();
    // Only the stored pages: a large device costs what the job wrote.
    for (uint32_t row : n.WrittenRows()) {
        const uint8_t* d = n.StoredBytes(row);
        // Blank pages are dropped by the same rule as in Put, so expected and actual contents hold
        // the same rows for the same bytes.
        if (std::all_of(d, d + pageBytes, [](uint8_t v) { return v == 0xFF; })) continue;
        c.pages.emplace_hint(c.pages.end(), row, std::vector<uint8_t>(d, d + pageBytes));
    }
    return c;
}

// Gathers the complaints of the simulated parts, each prefixed with its source. The loader's notes
// exist only with the streaming model.
std::vector<std::string> Bench::Notes() {
    std::vector<std::string> out;
    for (const auto& v : host().Violations()) out.push_back("host: " + v);
    for (const auto& v : prog.BusSim().Violations()) out.push_back("bus: " + v);
    for (const auto& n : fpga.Notes()) out.push_back("fpga: " + n);
    if (SimFpgaStream* s = streamFpga())
        for (const auto& n : s->StreamNotes()) out.push_back("loader: " + n);
    for (int s = 1; s <= 4; ++s)
        for (const auto& n : nand(s).Notes()) out.push_back("host socket " + std::to_string(s) + ": " + n);
    return out;
}

// ---- RunJob ----

JobResult RunJob(const JobSpec& spec) {
    JobResult res;
    // An explicit FPGA build takes precedence over the one derived from the path. Streaming of the
    // image is still decided by spec.path.
    Bench bench(spec.fpga ? *spec.fpga : FpgaBuild{FpgaIdOf(spec.path), RevisionOf(FpgaIdOf(spec.path))},
                spec.geometry);
    SimHost& host = bench.host();
    if (spec.path == Path::Streaming) bench.StreamImage(true);
    host.SetStopAfterError(spec.stopOnError);
    host.SetFailReportAnswer(spec.failReportAnswer);
    host.SetRecordSelections(spec.recordSelections);
    for (const auto& [name, value] : spec.settings) host.SetSetting(name, value);
    // Set after spec.settings, so spec.scheme is the last value given under this name.
    host.SetSetting("Bad block handling type", spec.scheme);
    for (const auto& [name, bytes] : spec.data) host.SetData(name, bytes);
    for (int s = 1; s <= 4; ++s) bench.MarkBad(s, spec.BadOf(s));
    for (const SpareBytes& sp : spec.spares) bench.WriteSpare(sp);
    for (const Fault& f : spec.faults) bench.Inject(f);
    // A given image wins; the builder is called only when spec.image is empty.
    bench.SetImage(!spec.image.empty() || !spec.imageBuilder ? spec.image : spec.imageBuilder(spec.geometry));
    if (bench.image.size() % spec.geometry.BlockBytes() != 0)
        ADD_FAILURE() << spec.name << ": the image is not a whole number of blocks";
    if (spec.selectBlocks != 0) bench.SelectFirstBlocks(spec.selectBlocks);
    // The hook sees the finished set-up, but runs before Connect below creates the algorithm.
    if (spec.prepare) spec.prepare(bench);

    // True wherever Program stands in the list, even behind a verify.
    const bool programInJob = std::find(spec.ops.begin(), spec.ops.end(), Op::Program) != spec.ops.end();
    bool powered = false;
    bool stopped = !bench.Connect();
    if (stopped) ADD_FAILURE() << spec.name << ": the device factory built no algorithm object";
    // Set-up errors end the job before it starts, as the host ends it.
    if (spec.stopOnError && !host.Errors().empty()) stopped = true;
    for (Op op : spec.ops) {
        const bool errorSeen = spec.stopOnError && !host.Errors().empty();
        // A reported error skips the remaining operations except a power-down of a powered device.
        // If Erase reports one in the standard list, only PowerDown still runs and res.ops holds
        // PowerUp, Erase and PowerDown. A nonzero rc without a host error does not stop the job.
        if (stopped || (errorSeen && !(op == Op::PowerDown && powered))) continue;
        int rc = 0;
        switch (op) {
        case Op::PowerUp:
            bench.alg->PowerUp();
            powered = true;
            break;
        case Op::Erase: rc = bench.flash()->Erase(); break;
        case Op::BlankCheck:
            // The host names the blank check (1) as the running operation.
            host.SetCurrentOp(1);
            rc = bench.flash()->BlankCheck();
            break;
        case Op::Program: rc = bench.ProgramImage(spec.windowBlocks); break;
        case Op::Verify: rc = bench.VerifyImage(programInJob, spec.windowBlocks); break;
        case Op::Read: {
            // The host reads only from a socket that is still active.
            std::vector<int> sockets;
            for (int s : spec.readSockets)
                if (host.SocketActiveGet(static_cast<uint16_t>(s)) == 1) sockets.push_back(s);
            // Without named sockets the first active one is read, as the loop ends once a socket
            // is found. A named list with no active socket gets no such substitute.
            for (int s = 1; s <= 4 && spec.readSockets.empty() && sockets.empty(); ++s)
                if (host.SocketActiveGet(static_cast<uint16_t>(s)) == 1) sockets.push_back(s);
            if (sockets.empty()) rc = -1;  // no socket left to read from
            for (int s : sockets) {
                std::vector<uint8_t>& out = res.reads.at(static_cast<size_t>(s - 1));
                const int r = bench.ReadBlocks(s, bench.ImageBlocks(), out);
                // The first nonzero result is kept while the other sockets are still read;
                // readImage and readSocket end up describing the last one.
                if (rc == 0) rc = r;
                res.readImage = out;
                res.readSocket = s;
            }
            break;
        }
        case Op::PowerDown:
            bench.alg->PowerDown();
            powered = false;
            break;
        }
        res.ops.push_back({op, rc});
        // Called only for operations that ran, after their result is recorded.
        if (spec.afterOp) spec.afterOp(bench, op, rc);
    }
    // The algorithm must be gone before the counts below, so that they show what it left
    // unreleased.
    bench.Disconnect();
    res.liveBuffers = host.LiveBuffers().size();
    res.arenaBlocksLive = theLM_Phapi.ArenaBlocksLive();

    for (int s = 1; s <= 4; ++s) {
        // Indexed by host socket minus 1, unlike Bench::bad, which runs the other way round.
        res.sockets[static_cast<size_t>(s - 1)] = bench.Contents(s);
        res.failed[static_cast<size_t>(s - 1)] = host.SocketFailed(static_cast<uint16_t>(s));
    }
    res.fails = host.FailReports();
    res.errors = host.Errors();
    res.selections = host.SelectCalls();
    res.eventLog = host.EventLog();
    res.console = SimProgrammer::ConsoleText();
    res.notes = bench.Notes();
    // Null for the other FPGA models, whose results keep the default stream fields.
    if (SimFpgaStream* s = bench.streamFpga()) {
        res.streamLoads = s->Loads();
        res.streamBytes = s->LoadedBytes();
    }
    return res;
}

}  // namespace jobrun
