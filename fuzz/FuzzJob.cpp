#include "fuzz/FuzzJob.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimDeviceFile.h"
#include "sim/SimFpga.h"
#include "sim/SimGeometry.h"
#include "sim/SimFpgaStream.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "tools/HostJob.h"

namespace fuzzjob {
namespace {

constexpr uint16_t kWordFpga = 0x0008;
constexpr uint16_t kBatchFpga = 0xF116;
constexpr uint32_t kMaxImageBlocks = 4;
constexpr uint8_t kEmptyData = 0xFF;  // a data setting that is there and empty

// Bytes of the input in order; past the end every byte reads 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // The next n bytes (fewer at the end) as a pool of their own.
    Reader Take(size_t n) {
        const size_t have = std::min(n, m_size - m_pos);
        Reader r(m_data + m_pos, have);
        m_pos += have;
        return r;
    }
    bool Empty() const { return m_pos >= m_size; }
    size_t Left() const { return m_size - m_pos; }
    const uint8_t* Here() const { return m_data + m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The geometries a job runs on, by the path byte's bits 5-7: small devices (64 or 128
// blocks) of each kind of page and bus, so that a job costs little, and the FMND1G08U3B
// itself, for schemes that want its 1024 blocks (zones of 1024). Code 0 is the
// FMND1G08U3B's page and ID on 64 blocks, so inputs written before the choice existed
// keep their scheme and path on a device of the same pages.
sim::SimGeometry WithBlocks(sim::SimGeometry g, uint32_t blocks) {
    g.blocks = blocks;
    return g;
}

sim::SimGeometry GeometryOf(uint8_t code) {
    using G = sim::SimGeometry;
    switch (code & 7) {
    case 0: return WithBlocks(G::Fmnd1g08u3b(), 64);
    case 1: return WithBlocks(G::Small512x8(), 128);
    case 2: return WithBlocks(G::Small512x16(), 128);
    case 3: return WithBlocks(G::Large2048x16(), 64);
    case 4: return WithBlocks(G::Large4096x128(), 64);
    case 5: return WithBlocks(G::Large2048x16384(), 128);  // 8-bit, mark at spare byte 0 only
    case 6: return WithBlocks(G::Small512x16(), 64);
    default: return G::Fmnd1g08u3b();
    }
}

// The job's devices: the FPGA model of the chosen path with its four devices of the
// chosen geometry, and the device records the engine reads for it (the product's own
// device file for the FMND1G08U3B, else records installed through the device factory).
struct Devices {
    sim::SimGeometry g;
    std::unique_ptr<sim::ScopedDeviceFile> file;
    std::unique_ptr<SimFpga> fpga;
};

Devices MakeDevices(SimHost& host, int path, uint8_t revision, const sim::SimGeometry& g) {
    Devices d;
    d.g = g;
    if (g != sim::SimGeometry::Fmnd1g08u3b()) d.file = std::make_unique<sim::ScopedDeviceFile>(g);
    if (path == 2) {
        d.fpga = std::make_unique<SimFpgaStream>(host, SimFpgaStream::kStreamingId, 0, g);
        host.SetStreamEnabled(true);
    } else {
        d.fpga = std::make_unique<SimFpga>(path == 0 ? kWordFpga : kBatchFpga, revision, g);
    }
    return d;
}

// `blocks` image blocks of pseudo-random bytes (xorshift from `seed`), the factory mark
// position of every page erased.
std::vector<uint8_t> GeneratedImage(const sim::SimGeometry& g, uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img(size_t{blocks} * g.BlockBytes());
    uint32_t x = seed;
    for (uint8_t& b : img) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    for (size_t p = 0; p < size_t{blocks} * g.pagesPerBlock; ++p)
        std::memset(img.data() + p * g.PageBytes() + g.mainBytes + g.MarkSpareOffset(), 0xFF, g.MarkBytes());
    return img;
}

uint32_t BlockOf(uint8_t b, uint32_t deviceBlocks) {
    const uint32_t n = (b & 0x7Fu) % deviceBlocks;
    return (b & 0x80) != 0 ? deviceBlocks - 1 - n : n;
}

// Settings drawn from the settings pool in the order the job asks for them.
bool SettingFrom(Reader& pool, uint32_t& value) {
    if (pool.Empty()) return false;
    switch (pool.Byte() % 4) {
    case 0: return false;
    case 1: value = pool.Byte() % 16; return true;
    case 2: value = pool.Byte(); return true;
    default:
        value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t{pool.Byte()} << (8 * i);
        return true;
    }
}

// A data setting as the host keeps it; SFDataGet hands it out with a zero byte after it.
bool DataFrom(Reader& pool, std::vector<uint8_t>& bytes) {
    if (pool.Empty()) return false;
    const uint8_t n = pool.Byte();
    if (n == 0) return false;
    bytes.clear();
    if (n == kEmptyData) return true;
    Reader r = pool.Take(n);
    bytes.assign(r.Here(), r.Here() + r.Left());
    return true;
}

// The registered scheme with the lowest unique ID at or above `id`, else the lowest of
// all: an input keeps its scheme however many schemes are registered later.
bool SchemeAtOrAfter(uint32_t id, uint32_t& found) {
    bool any = false, above = false;
    uint32_t lowest = 0, next = 0;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
        void* answer = nullptr;
        BadBlockMgr::BB_QUERY_FP q = BadBlockMgr::BBSchemeAt(i);
        if (q == nullptr || !q(BadBlockMgr::BBQ_UNIQUE_ID, &answer)) continue;
        const uint32_t u = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer));
        if (!any || u < lowest) lowest = u;
        if (u >= id && (!above || u < next)) next = u;
        any = true;
        above = above || u >= id;
    }
    found = above ? next : lowest;
    return any;
}

enum Op : uint8_t { kErase, kBlank, kProgram, kVerify, kRead, kPowerCycle, kOpKinds };

}  // namespace

std::vector<std::string> RunInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    std::vector<std::string> findings;

    const uint32_t idLow = in.Byte();
    const uint32_t wantedId = idLow | uint32_t{in.Byte()} << 8;
    uint32_t schemeId = 0;
    if (!SchemeAtOrAfter(wantedId, schemeId)) return {"no scheme registered"};

    const uint8_t pathByte = in.Byte();
    const int path = (pathByte & 0x03) % 3;  // bits 0-1 only: the flags and geometry above leave it
    const bool stopOthers = (pathByte & 0x04) != 0;
    const bool blockWindows = (pathByte & 0x08) != 0;
    const uint32_t imageBlocks = 1 + in.Byte() % kMaxImageBlocks;
    const uint8_t spanByte = in.Byte();

    const sim::SimGeometry g = GeometryOf(static_cast<uint8_t>(pathByte >> 5));
    SimProgrammer prog(g);
    SimHost& host = prog.Host();
    Devices dev = MakeDevices(host, path, (pathByte & 0x10) != 0 ? 3 : SimFpga::kDefaultRevision, g);
    SimFpga& fpga = *dev.fpga;
    prog.AttachFpga(&fpga);
    prog.BusSim().SetAccessBudget(kAccessBudget, [] {
        std::fprintf(stderr, "fuzz job: more than %llu bus accesses, the job does not end\n",
                     static_cast<unsigned long long>(kAccessBudget));
        std::abort();
    });

    host.SetStopAfterError(true);  // an error report ends the operation, as on the host
    host.SetFailReportAnswer(stopOthers ? 0 : 1);
    host.SetSetting(BadBlockMgr::m_spec_func_BB_type, schemeId);

    // Erase and the other operations reach the first blocks (and maybe the last ones).
    const uint32_t span = 1 + (spanByte & 0x07);
    for (int kind : {0, 1}) {
        host.SelectAll(kind, false);
        for (uint32_t b = 0; b < span; ++b) host.SetUserSelection(kind, b, true);
        if ((spanByte & 0x40) != 0)
            for (uint32_t b = g.blocks - 4; b < g.blocks; ++b) host.SetUserSelection(kind, b, true);
    }

    for (int n = in.Byte() % 9; n > 0; --n) {
        const uint8_t mask = in.Byte();
        const uint32_t block = BlockOf(in.Byte(), g.blocks);
        for (int s = 0; s < 4; ++s)
            if ((mask >> s) & 1) fpga.Nand(s).MarkFactoryBad(block);
    }
    for (int n = in.Byte() % 4; n > 0; --n) {
        const uint8_t kind = in.Byte();
        const uint32_t block = BlockOf(in.Byte(), g.blocks);
        SimNand& nand = fpga.Nand((kind >> 2) & 3);
        if ((kind & 3) == 0) {
            nand.FailProgramOnBlock(block);
        } else if ((kind & 3) == 1) {
            nand.FailEraseOnBlock(block);
        } else {
            const uint32_t page = in.Byte() % g.pagesPerBlock;
            const uint32_t offset = (in.Byte() | uint32_t{in.Byte()} << 8) % g.PageBytes();
            const uint8_t bits = in.Byte();
            nand.AddReadFlip(block, page, offset, bits != 0 ? bits : 1);
        }
    }
    std::vector<uint8_t> ops;
    for (int n = in.Byte() % 8; n > 0; --n) ops.push_back(in.Byte());

    auto settings = std::make_shared<Reader>(in.Take(in.Byte()));
    host.SetSettingSource([settings](const std::string&, uint32_t& value) { return SettingFrom(*settings, value); });
    auto dataPool = std::make_shared<Reader>(in.Take(in.Byte()));
    host.SetDataSource([dataPool](const std::string&, std::vector<uint8_t>& bytes) {
        return DataFrom(*dataPool, bytes);
    });

    // The image: generated pages, its first bytes from the input.
    const size_t blockBytes = g.BlockBytes();
    std::vector<uint8_t> image = GeneratedImage(g, imageBlocks, 0x9E3779B9u);
    std::memcpy(image.data(), in.Here(), std::min(in.Left(), image.size()));
    host.SetImage(image);

    KLAlgorithm* alg = AlgoCreate();
    if (alg == nullptr) return {"the device factory built no algorithm"};
    alg->ProgApiPtrSet(&host);
    alg->Initialize();
    FlashAlg* flash = static_cast<FlashAlg*>(alg);
    AlgImagePaging* paging = ImagePagingView(alg);
    // A set-up the algorithm rejected ends the job before power-up, as on the host.
    const bool setUp = host.Errors().empty();
    if (!setUp) ops.clear();
    if (setUp) alg->PowerUp();

    bool programmed = false;
    for (uint8_t opByte : ops) {
        if (!host.Errors().empty()) break;  // the host ends the job after an error report
        switch (opByte % kOpKinds) {
        case kErase:
            flash->Erase();
            break;
        case kBlank:
            flash->BlankCheck();
            break;
        case kProgram:
        case kVerify: {
            const bool program = opByte % kOpKinds == kProgram;
            host.SetCurrentOp(program ? 3 : (programmed ? 10 : 5));
            programmed = programmed || program;
            std::vector<uint8_t> window = image;  // the host's buffer, which the engine may use
            const uint32_t step = blockWindows ? 1 : imageBlocks;
            for (uint32_t first = 0; first < imageBlocks; first += step) {
                ImagePageInfo w = hostjob::ImageWindow(window.data(), first, std::min(step, imageBlocks - first), g.BlockBytes());
                if (path == 2) w.image_mode = ImagePageInfo::IMAGE_MODE_STREAM;
                if ((program ? paging->Program(w) : paging->Verify(w)) != 0) break;
            }
            break;
        }
        case kRead: {
            std::vector<uint8_t> out(imageBlocks * blockBytes, 0x5A);
            ImagePageInfo w = hostjob::ImageWindow(out.data(), 0, imageBlocks, g.BlockBytes());
            hostjob::ReadFromSocket(*paging, fpga, 1 + ((opByte >> 4) & 3), w);
            break;
        }
        case kPowerCycle:
            alg->PowerDown();
            alg->PowerUp();
            break;
        }
    }
    if (setUp) alg->PowerDown();
    KLAlgorithm::AlgorithmDestruct(alg);

    for (const std::string& v : host.Violations()) findings.push_back("host interface misuse: " + v);
    for (const std::string& v : prog.BusSim().Violations()) findings.push_back("bus: " + v);
    for (const std::string& v : fpga.Notes()) findings.push_back("FPGA: " + v);
    if (auto* stream = dynamic_cast<SimFpgaStream*>(&fpga))
        for (const std::string& v : stream->StreamNotes()) findings.push_back("stream: " + v);
    // The batch path's set-up reads one gang word from devices that hold no page (the
    // compare set-up after a reset); a device reads out its register, nothing changes.
    for (int s = 0; s < 4; ++s)
        for (const std::string& v : fpga.Nand(s).Notes())
            if (v != "data output without a page read") findings.push_back("device " + std::to_string(s) + ": " + v);
    for (const SimHost::BufferRecord& b : host.LiveBuffers())
        findings.push_back("host buffer of " + std::to_string(b.bytes) + " bytes (allocation " +
                           std::to_string(b.seq) + ") never freed");
    if (theLM_Phapi.ArenaBlocksLive() != 0)
        findings.push_back(std::to_string(theLM_Phapi.ArenaBlocksLive()) + " arena blocks left after the job");
    prog.AttachFpga(nullptr);
    char scheme[48];
    std::snprintf(scheme, sizeof scheme, "scheme 0x%X: ", static_cast<unsigned>(schemeId));
    for (std::string& f : findings) f.insert(0, scheme);
    return findings;
}

}  // namespace fuzzjob
