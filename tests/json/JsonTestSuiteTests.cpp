// A public conformance suite for JSON readers: each y_ text must be accepted, each n_
// text rejected as malformed, and each i_ text answered either way without a crash.
// Every text is decoded as the plan-download attributes, which read nothing, so the
// answer is the reader's alone.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "MaveloBuildPaths.hpp"
#include "contracts/PlanDownloadActivity.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "tests/support/Files.hpp"

using mavelo::PlanDownloadActivityAttributes;

namespace {

// The folder named by MAVELO_TESTDATA_DIR when the tests run, else when the build was configured.
std::filesystem::path testdata() {
    const char* named = std::getenv("MAVELO_TESTDATA_DIR");
    return named && *named ? named : MAVELO_TESTDATA_DIR;
}

using testing_support::readFile;

} // namespace

TEST(JsonTestSuite, AcceptsEveryValidTextAndRejectsEveryInvalidOne) {
    const std::filesystem::path suite = testdata() / "json-test-suite/test_parsing";
    // The data is part of the checkout: a missing folder is a broken checkout or a wrong override.
    ASSERT_TRUE(std::filesystem::is_directory(suite))
        << suite << " is missing: MAVELO_TESTDATA_DIR names the conformance test data";
    std::vector<std::string> wrong;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(suite)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".json")
            continue;
        ++files;
        auto decoded = platform::decodeJson<PlanDownloadActivityAttributes>(readFile(entry.path()));
        if (name.starts_with("y_") && !decoded)
            wrong.push_back(name + " rejected: " + decoded.error().describe());
        else if (name.starts_with("n_") && decoded)
            wrong.push_back(name + " accepted");
        else if (name.starts_with("n_") && decoded.error().kind != platform::DecodingError::Kind::malformed)
            wrong.push_back(name + " rejected, but not as malformed: " + decoded.error().describe());
        else if (name.starts_with("n_") && decoded.error().line == 0)
            wrong.push_back(name + " rejected without a position: " + decoded.error().describe());
    }
    EXPECT_GT(files, 300u) << "the suite looks incomplete";
    for (const std::string& w : wrong)
        ADD_FAILURE() << w;
}
