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
#include <sstream>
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
#include "tests/support/JobRunner.h"

namespace opstest {

constexpr uint32_t kBlocks = SimNand::kBlocks;
constexpr uint32_t kPages = SimNand::kPagesPerBlock;
constexpr uint32_t kPageBytes = SimNand::kPageBytes;
constexpr uint32_t kMainBytes = SimNand::kMainBytes;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr uint32_t kMaxBad = 20;

// FPGA builds: a standard build has only the word level; 0xF116 has the state machine
// and the bit-error record RAM.
constexpr uint16_t kWordFpga = jobrun::kWordFpga;
constexpr uint16_t kBatchFpga = jobrun::kBatchFpga;
// The streaming build: the batch engine plus the loader from the host's image stream.
constexpr uint16_t kStreamFpga = jobrun::kStreamFpga;

inline const char* PathName(uint16_t id) { return id == kWordFpga ? "Word" : "Batch"; }

// An image of `blocks` image blocks: pages of main bytes then spare bytes. Every byte
// depends on its image position; spare byte 0 (the bad-block mark position) is 0xFF,
// and a few pages are wholly 0xFF.
inline std::vector<uint8_t> MakeImage(uint32_t blocks, uint32_t seed = 1) {
    return jobrun::PatternImage(jobrun::Geometry{}, blocks, seed);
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

// Compares every page of the device on host socket `s` with `want(s, block, page)`;
// fails listing the first `maxReports` mismatching pages with their first differing byte.
template <class Want>
::testing::AssertionResult SocketPagesMatch(jobrun::Bench& rig, int s, Want&& want, int maxReports = 3) {
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    int reported = 0;
    for (uint32_t b = 0; b < kBlocks && reported < maxReports; ++b)
        for (uint32_t p = 0; p < kPages && reported < maxReports; ++p) {
            const SimNand::PageData got = rig.nand(s).Page(b, p);
            const SimNand::PageData expected = want(s, b, p);
            if (got == expected) continue;
            size_t off = 0;
            while (got[off] == expected[off]) ++off;
            if (reported == 0) result = ::testing::AssertionFailure();
            std::ostringstream line;  // one stream: the result takes each piece apart, losing std::hex
            line << "\n  socket " << s << " block " << b << " page " << p << " differs at byte " << off << ": 0x"
                 << std::hex << int(got[off]) << " instead of 0x" << int(expected[off]);
            result << line.str();
            ++reported;
        }
    return result;
}

// The same for the devices on all four host sockets, up to `maxReports` pages each.
template <class Want>
::testing::AssertionResult EveryPageMatches(jobrun::Bench& rig, Want&& want, int maxReports = 3) {
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool failed = false;
    for (int s = 1; s <= 4; ++s) {
        const ::testing::AssertionResult one = SocketPagesMatch(rig, s, want, maxReports);
        if (one) continue;
        if (!failed) result = ::testing::AssertionFailure();
        failed = true;
        result << one.message();
    }
    return result;
}

// Ends the job: destroys the algorithm, then fails listing every host buffer it left
// allocated and every rule the host saw broken.
inline ::testing::AssertionResult TearsDownCleanly(jobrun::Bench& rig) {
    KLAlgorithm::AlgorithmDestruct(rig.alg);
    rig.alg = nullptr;
    const auto buffers = rig.host().LiveBuffers();
    const auto violations = rig.host().Violations();
    if (buffers.empty() && violations.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (const auto& b : buffers) result << "\n  " << b.bytes << "-byte buffer #" << b.seq << " left";
    for (const auto& v : violations) result << "\n  " << v;
    return result;
}

// The job runner's bench, stepped by the test: the skip scheme by default, the whole
// image in one window.
class OpsRig : public jobrun::Bench {
public:
    explicit OpsRig(uint16_t fpgaId = kBatchFpga) : Bench(fpgaId) {
        host().SetSetting("Bad block handling type", 0x1);
    }

    // Builds the algorithm, connects the host, initialises and powers up.
    void Start() {
        ASSERT_TRUE(Connect());
        ASSERT_NE(engine, nullptr);
        alg->PowerUp();
    }

    int Erase() { return flash()->Erase(); }
    int BlankCheck() { return flash()->BlankCheck(); }
    int Program() {
        host().SetCurrentOp(3);
        ImagePageInfo w = Window(0, ImageBlocks());
        return paging()->Program(w);
    }
    int Verify() {
        host().SetCurrentOp(10);
        ImagePageInfo w = Window(0, ImageBlocks());
        return paging()->Verify(w);
    }
    // Reads `blocks` image blocks from the socket the host reads (host socket 1..4).
    int Read(int hostSocket, uint32_t blocks, std::vector<uint8_t>& out) {
        return ReadBlocks(hostSocket, blocks, out, 0x5A);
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
        EXPECT_TRUE(EveryPageMatches(*this, [this](int s, uint32_t b, uint32_t p) { return ExpectedPage(s, b, p); }));
    }
};

// Power-up reports: none when `failing` is 0, otherwise exactly one read failure on that
// host socket at `address` carrying `data`; the event log holds `logLine` when one is
// given. A wrong report count is fatal (wrap the call in ASSERT_NO_FATAL_FAILURE).
inline void ExpectPowerUpReports(OpsRig& rig, int failing, uint32_t address, uint32_t data, const char* logLine) {
    const auto reports = rig.host().FailReports();
    if (failing != 0) {
        EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_READ, failing, address));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].data, data);
    } else {
        EXPECT_TRUE(reports.empty());
    }
    if (logLine != nullptr) {
        const std::string log = rig.host().EventLogText();
        EXPECT_NE(log.find(logLine), std::string::npos) << log;
    }
}

// Erases, programs and verifies the image: every step succeeds, no failure report or
// error is added, and only host socket `failing` (0 for none) stands failed.
inline void ExpectEraseProgramVerify(OpsRig& rig, int failing) {
    const size_t reports = rig.host().FailReports().size();
    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.Program(), 0);
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.host().FailReports().size(), reports);
    for (const auto& e : rig.host().Errors()) ADD_FAILURE() << e.code << " " << e.text;
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(rig.host().SocketFailed(static_cast<uint16_t>(s)), s == failing) << "host socket " << s;
}

}  // namespace opstest
