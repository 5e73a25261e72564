// A full-device job: program and verify all 65536 pages on four sockets, on the word
// path (an FPGA build with only the word-level ports) and on the batch path (the FPGA
// state machine). Reported per page: the host time the algorithm spent and the
// devices' own time (the slowest socket's account of bus cycles, tR and tPROG), the
// physical lower bound of the job. Build in Release.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/StdNand.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "sim/SimFpga.h"
#include "sim/SimNand.h"
#include "sim/SimProgrammer.h"
#include "tools/HostJob.h"

namespace {

constexpr uint32_t kBlocks = SimNand::kBlocks;
constexpr uint32_t kPages = SimNand::kPagesPerBlock;
constexpr uint32_t kTotalPages = kBlocks * kPages;

const std::vector<uint8_t>& FullImage() {
    static const std::vector<uint8_t> img = hostjob::GeneratedImage(kBlocks, 0x9E3779B9u);
    return img;
}

void BM_FullDeviceProgramVerify(benchmark::State& state, uint16_t fpgaId) {
    std::vector<uint8_t> image = FullImage();
    double hostNs = 0, deviceNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            SimProgrammer programmer;
            SimFpga fpga(fpgaId);
            programmer.AttachFpga(&fpga);
            SimHost& host = programmer.Host();
            // The scheme that programs every block of the device.
            host.SetSetting("Bad block handling type", 0x0);
            host.SetImage(image);
            KLAlgorithm* alg = AlgoCreate();
            alg->ProgApiPtrSet(&host);
            alg->Initialize();
            alg->PowerUp();
            AlgImagePaging* paging = ImagePagingView(alg);
            const uint64_t deviceBefore = fpga.MaxDeviceTimeNs();
            state.ResumeTiming();

            const auto t0 = std::chrono::steady_clock::now();
            host.SetCurrentOp(3);
            int r = hostjob::InWindows(*paging, image, true);
            host.SetCurrentOp(10);
            if (r == 0) r = hostjob::InWindows(*paging, image, false);
            const auto t1 = std::chrono::steady_clock::now();

            state.PauseTiming();
            if (r != 0 || !host.FailReports().empty() || !host.Errors().empty())
                state.SkipWithError("the job failed");
            hostNs += static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
            deviceNs += static_cast<double>(fpga.MaxDeviceTimeNs() - deviceBefore);
            alg->PowerDown();
            KLAlgorithm::AlgorithmDestruct(alg);
            programmer.AttachFpga(nullptr);
        }
        state.ResumeTiming();
    }
    const double pages = static_cast<double>(kTotalPages) * static_cast<double>(state.iterations());
    state.counters["host_us_per_page"] = hostNs / pages / 1000.0;
    state.counters["device_us_per_page"] = deviceNs / pages / 1000.0;
    state.counters["pages"] = kTotalPages;
}

// The word path: a standard FPGA build (0x0008) has no state machine.
BENCHMARK_CAPTURE(BM_FullDeviceProgramVerify, word_path, uint16_t{0x0008})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// The batch path: the accelerated build 0xF116.
BENCHMARK_CAPTURE(BM_FullDeviceProgramVerify, batch_path, uint16_t{0xF116})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
