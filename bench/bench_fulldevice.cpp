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

namespace {

constexpr uint32_t kBlocks = SimNand::kBlocks;
constexpr uint32_t kPages = SimNand::kPagesPerBlock;
constexpr uint32_t kPageBytes = SimNand::kPageBytes;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr uint32_t kTotalPages = kBlocks * kPages;
constexpr uint32_t kWindowBlocks = 64;

const std::vector<uint8_t>& FullImage() {
    static const std::vector<uint8_t> img = [] {
        std::vector<uint8_t> v(size_t{kBlocks} * kBlockBytes);
        uint32_t x = 0x9E3779B9u;
        for (uint8_t& b : v) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        // The bad-block mark position of every page stays erased.
        for (uint32_t p = 0; p < kTotalPages; ++p) v[size_t{p} * kPageBytes + SimNand::kMainBytes] = 0xFF;
        return v;
    }();
    return img;
}

int RunWindows(AlgImagePaging* paging, std::vector<uint8_t>& image, bool program) {
    int r = 0;
    for (uint32_t first = 0; first < kBlocks && r == 0; first += kWindowBlocks) {
        ImagePageInfo w{};
        w.beg_data_p = image.data() + size_t{first} * kBlockBytes;
        w.end_data_p = w.beg_data_p + size_t{kWindowBlocks} * kBlockBytes - 1;
        w.offset_lo = first * kBlockBytes;
        w.offset64 = uint64_t{first} * kBlockBytes;
        w.first_sector = first;
        w.num_sectors = kWindowBlocks;
        r = program ? paging->Program(w) : paging->Verify(w);
    }
    return r;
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
            int r = RunWindows(paging, image, true);
            host.SetCurrentOp(10);
            if (r == 0) r = RunWindows(paging, image, false);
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
