// --quiet leaves standard error to errors: the warnings of what a picture lost are not printed,
// what was asked for still is, and an error still says what went wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Files.hpp"
#include "tests/support/RunHost.hpp"

namespace {

using testing_support::HostOutcome;
using testing_support::runHost;
namespace fs = std::filesystem;

// A name far too long for the Lock Screen: truncated, so each command that draws it warns.
const std::string lossyState =
    R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": ")" + std::string(400, 'W') +
    R"(", "currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
    R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})";

TEST(Quiet, WarningsGoAndResultsStay) {
    testing_support::TemporaryFolder dir;
    const fs::path attributes = dir.path / "attributes.json";
    std::ofstream(attributes) << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    const std::string push =
        R"({"aps": {"timestamp": 1, "event": "update", "content-state": )" + lossyState + "}}\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::string output; // a part of what is printed either way
    };
    const std::vector<Case> cases = {
        {"render",
         {"render", "workout", "lock-screen", "--attributes", attributes.string(), "--state", "-"},
         lossyState,
         "Text"},
        {"play",
         {"play", "workout", "--attributes", attributes.string(), "--presentation", "lock-screen"},
         push,
         "line 1"},
    };
    for (const Case& c : cases) {
        const HostOutcome loud = runHost(c.arguments, c.input);
        EXPECT_EQ(loud.status, 0) << c.name << ": " << loud.err;
        EXPECT_NE(loud.err.find("warning: "), std::string::npos) << c.name << ": nothing to silence";
        // The command's own --quiet, and the global one before the command.
        std::vector<std::string> own = c.arguments;
        own.emplace_back("--quiet");
        std::vector<std::string> global = c.arguments;
        global.insert(global.begin(), "--quiet");
        for (const auto& arguments : {own, global}) {
            const HostOutcome quiet = runHost(arguments, c.input);
            EXPECT_EQ(quiet.status, 0) << c.name;
            EXPECT_EQ(quiet.err, "") << c.name;
            EXPECT_EQ(quiet.out, loud.out) << c.name;
            EXPECT_NE(quiet.out.find(c.output), std::string::npos) << c.name << ": " << quiet.out;
        }
    }
    // An error is no warning: it still prints.
    const HostOutcome failed = runHost({"--quiet", "decode", "workout-state", "-"}, "{");
    EXPECT_EQ(failed.status, 65);
    EXPECT_EQ(failed.err.rfind("error: ", 0), 0u) << failed.err;
}

} // namespace
