// One full-device job of every registered bad-block scheme on the batch path (the
// accelerated FPGA build 0xF116): the default device on four sockets, each with factory
// bad blocks of its own; power-up, erase, blank check, program and verify of an image
// that fills the device but for the most bad blocks a socket has, power-down. Reported
// per page of the device: the host time the algorithm spent (the simulation included)
// and the simulated devices' own time (the slowest socket's account of bus cycles, tR,
// tPROG and tBERS), and the one over the other. A scheme whose job fails a socket says
// so in its label and in the failed_sockets counter. Build in Release.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "sim/SimFpga.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "tests/support/SchemeNeeds.h"
#include "tools/HostJob.h"

namespace {

constexpr uint16_t kBatchFpga = 0xF116;
constexpr uint32_t kBlocks = SimNand::kBlocks;
constexpr uint32_t kTotalPages = kBlocks * SimNand::kPagesPerBlock;

// Factory bad blocks by host socket 1..4: at the start, in the middle and at the end.
const std::set<uint32_t> kBad[4] = {{3, 500}, {1, 2, 1000}, {700}, {10, 11, 12, 13}};
// 1000 image blocks: every layout on this device places at least that many.
constexpr uint32_t kImageBlocks = 1000;

const std::vector<uint8_t>& Image() {
    static const std::vector<uint8_t> img = hostjob::GeneratedImage(kImageBlocks, 0x9E3779B9u);
    return img;
}

double Ns(std::chrono::steady_clock::duration d) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void BM_SchemeFullDevice(benchmark::State& state, uint32_t schemeId) {
    std::vector<uint8_t> image = Image();
    if (const auto prepare = testsupport::NeedsOf(schemeId).image) prepare(image);
    double hostNs = 0, deviceNs = 0;
    int failedSockets = 0;
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        {
            SimProgrammer programmer;
            SimFpga fpga(kBatchFpga);
            programmer.AttachFpga(&fpga);
            SimHost& host = programmer.Host();
            host.SetStopAfterError(true);
            for (const auto& [name, value] : testsupport::NeedsOf(schemeId).settings) host.SetSetting(name, value);
            host.SetSetting("Bad block handling type", schemeId);
            for (int s = 1; s <= 4; ++s)
                for (uint32_t b : kBad[s - 1]) fpga.Nand(4 - s).MarkFactoryBad(b);
            host.SetImage(image);
            KLAlgorithm* alg = AlgoCreate();
            alg->ProgApiPtrSet(&host);
            alg->Initialize();
            FlashAlg* flash = dynamic_cast<FlashAlg*>(alg);
            AlgImagePaging* paging = ImagePagingView(alg);
            const uint64_t deviceBefore = fpga.MaxDeviceTimeNs();
            state.ResumeTiming();

            const auto t0 = std::chrono::steady_clock::now();
            int r = 0;
            if (flash == nullptr || paging == nullptr || !host.Errors().empty()) {
                r = -1;
            } else {
                alg->PowerUp();
                if (r == 0 && host.Errors().empty()) r = flash->Erase();
                if (r == 0 && host.Errors().empty()) r = flash->BlankCheck();
                host.SetCurrentOp(3);
                if (r == 0 && host.Errors().empty()) r = hostjob::InWindows(*paging, image, true);
                host.SetCurrentOp(10);
                if (r == 0 && host.Errors().empty()) r = hostjob::InWindows(*paging, image, false);
                alg->PowerDown();
            }
            const auto t1 = std::chrono::steady_clock::now();

            state.PauseTiming();
            hostNs += Ns(t1 - t0);
            deviceNs += static_cast<double>(fpga.MaxDeviceTimeNs() - deviceBefore);
            failedSockets = 0;
            for (uint16_t s = 1; s <= 4; ++s) failedSockets += host.SocketFailed(s) ? 1 : 0;
            if (!host.Errors().empty())
                failure = "error " + std::to_string(host.Errors().front().code) + ": " + host.Errors().front().text;
            else if (r != 0)
                failure = "the job ended with result " + std::to_string(r);
            KLAlgorithm::AlgorithmDestruct(alg);
            programmer.AttachFpga(nullptr);
        }
        state.ResumeTiming();
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const double pages = static_cast<double>(kTotalPages) * static_cast<double>(state.iterations());
    state.counters["host_us_per_page"] = hostNs / pages / 1000.0;
    state.counters["device_us_per_page"] = deviceNs / pages / 1000.0;
    state.counters["host_per_device"] = deviceNs > 0 ? hostNs / deviceNs : 0.0;
    state.counters["failed_sockets"] = failedSockets;
    if (failedSockets != 0) state.SetLabel(std::to_string(failedSockets) + " sockets failed");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
        BadBlockMgr::BB_QUERY_FP q = BadBlockMgr::BBSchemeAt(i);
        const char* name = nullptr;
        void* id = nullptr;
        if (q == nullptr || !BadBlockMgr::BBSchemeGetName(q, &name) || !q(BadBlockMgr::BBQ_UNIQUE_ID, &id)) continue;
        const uint32_t schemeId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
        char title[96];
        std::snprintf(title, sizeof title, "BM_SchemeFullDevice/0x%" PRIX32 "/%s", schemeId, name);
        benchmark::RegisterBenchmark(title, BM_SchemeFullDevice, schemeId)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
