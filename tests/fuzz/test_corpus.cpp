// The fuzzer's kept inputs as jobs of the normal suite: every seed and every input that
// once found a fault runs clean on this build (host, sanitizers, big-endian target).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzJob.h"

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(NANDPROG_FUZZ_CORPUS))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, RunsCleanAsAJob) {
    std::ifstream f(std::string(NANDPROG_FUZZ_CORPUS) + "/" + GetParam(), std::ios::binary);
    ASSERT_TRUE(f) << GetParam();
    const std::vector<uint8_t> input{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    for (const std::string& finding : fuzzjob::RunInput(input.data(), input.size())) ADD_FAILURE() << finding;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzCorpus, ::testing::ValuesIn(CorpusFiles()), TestName);

}  // namespace
