#pragma once
// The simulated programmer with its FPGA model and four devices, the algorithm built by
// the device factory and connected to the host, and the host's side of a job: image
// windows, read windows, the read socket. Expected device contents are derived here
// from the image and the factory bad blocks alone, never from the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/StdNand.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "sim/SimFpga.h"
#include "sim/SimFpgaStream.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "tools/HostJob.h"

namespace opstest {

constexpr uint32_t kBlocks = SimNand::kBlocks;
constexpr uint32_t kPages = SimNand::kPagesPerBlock;
constexpr uint32_t kPageBytes = SimNand::kPageBytes;
constexpr uint32_t kMainBytes = SimNand::kMainBytes;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr uint32_t kMaxBad = 20;

// FPGA builds: a standard build has only the word level; 0xF116 has the state machine
// and the bit-error record RAM.
constexpr uint16_t kWordFpga = 0x0008;
constexpr uint16_t kBatchFpga = 0xF116;
// The streaming build: the batch engine plus the loader from the host's image stream.
constexpr uint16_t kStreamFpga = SimFpgaStream::kStreamingId;

inline const char* PathName(uint16_t id) { return id == kWordFpga ? "Word" : "Batch"; }

// An image of `blocks` image blocks: pages of main bytes then spare bytes. Every byte
// depends on its image position; spare byte 0 (the bad-block mark position) is 0xFF,
// and a few pages are wholly 0xFF.
inline std::vector<uint8_t> MakeImage(uint32_t blocks, uint32_t seed = 1) {
    std::vector<uint8_t> img(size_t{blocks} * kBlockBytes);
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < img.size(); ++i) {
        x = x * 1103515245u + 12345u;
        img[i] = static_cast<uint8_t>(x >> 16);
    }
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t p = 0; p < kPages; ++p) {
            uint8_t* page = img.data() + (size_t{b} * kPages + p) * kPageBytes;
            page[kMainBytes] = 0xFF;
            if (p == 7 || p == kPages - 1) std::memset(page, 0xFF, kPageBytes);
        }
    }
    return img;
}

// Physical block of image block n on a socket: the n-th good block counting from 0.
inline uint32_t NthGoodBlock(uint32_t n, const std::set<uint32_t>& bad) {
    uint32_t b = 0;
    for (uint32_t good = 0;; ++b) {
        if (bad.count(b) != 0) continue;
        if (good == n) return b;
        ++good;
    }
}

class OpsRig {
public:
    explicit OpsRig(uint16_t fpgaId = kBatchFpga) : m_ownedFpga(MakeFpga(prog.Host(), fpgaId)), fpga(*m_ownedFpga) {
        prog.AttachFpga(&fpga);
        host().SetSetting("Bad block handling type", 0x1);
    }
    ~OpsRig() {
        if (alg != nullptr) {
            KLAlgorithm::AlgorithmDestruct(alg);
            alg = nullptr;
        }
        prog.AttachFpga(nullptr);
    }
    OpsRig(const OpsRig&) = delete;
    OpsRig& operator=(const OpsRig&) = delete;

    SimHost& host() { return prog.Host(); }
    // The streaming model when the rig was built with kStreamFpga, else null.
    SimFpgaStream* streamFpga() { return dynamic_cast<SimFpgaStream*>(&fpga); }
    // Devices by host socket 1..4 (module socket index 4 - host socket).
    SimNand& nand(int hostSocket) { return fpga.Nand(4 - hostSocket); }
    static uint8_t MaskOf(int hostSocket) { return static_cast<uint8_t>(1u << (4 - hostSocket)); }

    void MarkBad(int hostSocket, const std::set<uint32_t>& blocks) {
        for (uint32_t b : blocks) nand(hostSocket).MarkFactoryBad(b);
        bad[4 - hostSocket].insert(blocks.begin(), blocks.end());
    }
    const std::set<uint32_t>& BadOf(int hostSocket) const { return bad[4 - hostSocket]; }

    // Builds the algorithm, connects the host, initialises and powers up.
    void Start() {
        alg = AlgoCreate();
        ASSERT_NE(alg, nullptr);
        alg->ProgApiPtrSet(&host());
        alg->Initialize();
        engine = dynamic_cast<StdNand*>(alg);
        ASSERT_NE(engine, nullptr);
        alg->PowerUp();
    }
    FlashAlg* flash() { return static_cast<FlashAlg*>(alg); }

    void SetImage(std::vector<uint8_t> img) {
        image = std::move(img);
        host().SetImage(image);
    }
    uint32_t ImageBlocks() const { return static_cast<uint32_t>(image.size() / kBlockBytes); }

    ImagePageInfo Window(uint32_t firstBlock, uint32_t blocks) {
        return hostjob::ImageWindow(image.data(), firstBlock, blocks);
    }
    int Erase() { return flash()->Erase(); }
    int BlankCheck() { return flash()->BlankCheck(); }
    int Program() {
        host().SetCurrentOp(3);
        ImagePageInfo w = Window(0, ImageBlocks());
        return ImagePagingView(alg)->Program(w);
    }
    int Verify() {
        host().SetCurrentOp(10);
        ImagePageInfo w = Window(0, ImageBlocks());
        return ImagePagingView(alg)->Verify(w);
    }
    // Reads `blocks` image blocks from the socket the host reads (host socket 1..4).
    int Read(int hostSocket, uint32_t blocks, std::vector<uint8_t>& out) {
        out.assign(size_t{blocks} * kBlockBytes, 0x5A);
        ImagePageInfo w = hostjob::ImageWindow(out.data(), 0, blocks);
        return ReadWindow(hostSocket, w);
    }
    // Reads the window w from the socket the host reads (host socket 1..4).
    int ReadWindow(int hostSocket, ImagePageInfo& w) {
        return hostjob::ReadFromSocket(*ImagePagingView(alg), fpga, hostSocket, w);
    }

    // Limits erase (kind 0) and the other operations (kind 1) to blocks 0 .. n - 1.
    void SelectFirstBlocks(uint32_t n) {
        for (int kind : {0, 1}) {
            host().SelectAll(kind, false);
            for (uint32_t b = 0; b < n; ++b) host().SetUserSelection(kind, b, true);
        }
    }

    // The job failed exactly one socket once: `op` on host socket `hostSocket` at `address`.
    ::testing::AssertionResult OnlyFailure(AlgorithmTypes::DEV_OP_E op, int hostSocket, uint32_t address) {
        const auto reports = host().FailReports();
        if (reports.size() != 1) return ::testing::AssertionFailure() << reports.size() << " failure reports";
        const SimHost::FailReport& f = reports[0];
        if (f.op != op || f.mask != MaskOf(hostSocket) || f.address != address)
            return ::testing::AssertionFailure() << "op " << f.op << " mask 0x" << std::hex << int(f.mask)
                                                 << " address 0x" << f.address << " instead of op " << std::dec << op
                                                 << " mask 0x" << std::hex << int(MaskOf(hostSocket)) << " address 0x"
                                                 << address;
        return ::testing::AssertionSuccess();
    }

    // The expected contents of one device page after the image was programmed with the
    // skip layout onto an erased device.
    SimNand::PageData ExpectedPage(int hostSocket, uint32_t block, uint32_t page) const {
        SimNand::PageData d;
        d.fill(0xFF);
        const std::set<uint32_t>& b = bad[4 - hostSocket];
        if (b.count(block) != 0) {
            if (page < 2) std::memset(d.data() + kMainBytes, 0x00, kPageBytes - kMainBytes);
            return d;
        }
        const uint32_t below = static_cast<uint32_t>(std::distance(b.begin(), b.lower_bound(block)));
        const uint32_t n = block - below;  // image block stored here
        if (n < image.size() / kBlockBytes)
            std::memcpy(d.data(), image.data() + (size_t{n} * kPages + page) * kPageBytes, kPageBytes);
        return d;
    }

    // Compares every page of every device with the derived layout; the first mismatches
    // are reported.
    void ExpectSkipLayout() {
        for (int s = 1; s <= 4; ++s) {
            int reported = 0;
            for (uint32_t b = 0; b < kBlocks && reported < 3; ++b) {
                for (uint32_t p = 0; p < kPages && reported < 3; ++p) {
                    const SimNand::PageData got = nand(s).Page(b, p);
                    const SimNand::PageData want = ExpectedPage(s, b, p);
                    if (got != want) {
                        size_t off = 0;
                        while (got[off] == want[off]) ++off;
                        ADD_FAILURE() << "socket " << s << " block " << b << " page " << p << " differs at byte "
                                      << off << ": 0x" << std::hex << int(got[off]) << " instead of 0x"
                                      << int(want[off]);
                        ++reported;
                    }
                }
            }
        }
    }

    static std::unique_ptr<SimFpga> MakeFpga(SimHost& h, uint16_t fpgaId) {
        if (fpgaId == kStreamFpga) return std::make_unique<SimFpgaStream>(h, fpgaId);
        return std::make_unique<SimFpga>(fpgaId);
    }

    SimProgrammer prog;
    std::unique_ptr<SimFpga> m_ownedFpga;
    SimFpga& fpga;
    KLAlgorithm* alg = nullptr;
    StdNand* engine = nullptr;
    std::vector<uint8_t> image;
    std::set<uint32_t> bad[4];  // by module socket index
};

}  // namespace opstest
