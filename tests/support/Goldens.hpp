#pragma once
// Golden files: a test compares what it makes with a file kept in the checkout;
// with MAVELO_RECORD_GOLDENS=1 in the environment it writes the file anew instead
// (tools/record-goldens.sh does that for every golden). Pictures: tests/render/Goldens.hpp.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "MaveloBuildPaths.hpp"
#include "tests/support/Files.hpp"

namespace goldens {

inline bool recording() {
    const char* value = std::getenv("MAVELO_RECORD_GOLDENS");
    return value && std::string_view(value) == "1";
}

// A golden's place: `relative` below the checkout's root.
inline std::filesystem::path inCheckout(const std::filesystem::path& relative) {
    return std::filesystem::path(MAVELO_SOURCE_DIR) / relative;
}

inline constexpr const char* missing = " is missing: run tools/record-goldens.sh and review the new file";

// Text goldens: an exact match.
inline void expectText(const std::filesystem::path& golden, const std::string& actual) {
    if (recording()) {
        testing_support::writeFile(golden, actual);
        return;
    }
    if (!std::filesystem::exists(golden)) {
        ADD_FAILURE() << golden.string() << missing;
        return;
    }
    EXPECT_EQ(actual, testing_support::readFile(golden)) << "golden " << golden.string();
}

} // namespace goldens
