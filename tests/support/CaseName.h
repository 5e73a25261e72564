#pragma once
// Names of parameterised cases: the case's printed form (its PrintTo), made a test name.
// The same text stands in the test list and in the name, and stays the same from build
// to build.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testsupport {

// Letters and digits kept; every other run of characters becomes one '_'.
inline std::string CaseName(const std::string& text) {
    std::string n;
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0)
            n += static_cast<char>(c);
        else if (!n.empty() && n.back() != '_')
            n += '_';
    }
    while (!n.empty() && n.back() == '_') n.pop_back();
    return n.empty() ? std::string("Case") : n;
}

// Name generator for INSTANTIATE_TEST_SUITE_P: the case's PrintTo text as a name.
struct PrintedName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return CaseName(::testing::PrintToString(info.param));
    }
};

}  // namespace testsupport
