// A matrix run's jobs are threads: each builds its case's views under its point's
// locale while the others lay out, draw and write theirs, and the files must be the
// ones a single job writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../support/RunHost.hpp"
#include "MaveloBuildPaths.hpp"

namespace fs = std::filesystem;
using testing_support::runHost;

namespace {

std::map<std::string, std::string> contentsOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[entry.path().lexically_relative(root).generic_string()] = bytes.str();
        }
    return files;
}

} // namespace

TEST(ConcurrentSnapshot, JobsOnThreadsWriteWhatOneJobWrites) {
    const fs::path root = fs::path(MAVELO_BINARY_DIR) / "test-output" / "concurrent-snapshot";
    fs::remove_all(root);
    std::map<std::string, std::map<std::string, std::string>> written;
    for (const char* jobs : {"1", "4"}) {
        const fs::path out = root / jobs;
        // Locales that differ in language, script and direction, so that a view built
        // under another job's locale shows.
        const auto outcome =
            runHost({"--time-zone", "Europe/Berlin", "snapshot", "record", "--cases",
                     MAVELO_SOURCE_DIR "/examples/cases", "--locales", "de_DE,ar_EG,ja_JP", "--now",
                     "2026-03-29T09:41:00+02:00", "--scale", "1", "--jobs", jobs, "--out", out.string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        written[jobs] = contentsOf(out);
    }
    EXPECT_GT(written["1"].size(), 20u);
    EXPECT_TRUE(written["1"] == written["4"]) << "the files differ with 4 jobs";
    fs::remove_all(root);
}
