// libFuzzer entry: every input is a job (fuzz/FuzzJob.h); a finding ends the run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzJob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> findings = fuzzjob::RunInput(data, size);
    if (findings.empty()) return 0;
    for (const std::string& f : findings) std::fprintf(stderr, "fuzz job: %s\n", f.c_str());
    std::abort();
}
