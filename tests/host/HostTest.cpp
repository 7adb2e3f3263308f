#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "extension/LiveActivityBundle.hpp"
#include "host/cli/Host.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/RunHost.hpp"

using namespace platform;
using testing_support::HostOutcome;
using testing_support::runHost;

namespace {

using testing_support::restState;

} // namespace

TEST(Bundle, ListsTheThreeWidgetsInOrderOnEveryCall) {
    const mavelo::Live_ActivityBundle bundle;
    for (int call = 0; call < 3; ++call) {
        const TupleWidget widgets = bundle.body();
        ASSERT_EQ(widgets.widgets().size(), 3u);
        EXPECT_EQ(widgets.widgets()[0].typeName, "Live_Activity");
        EXPECT_EQ(widgets.widgets()[0].kind, std::optional<std::string>("Live_Activity"));
        EXPECT_EQ(widgets.widgets()[1].typeName, "WorkoutLiveActivity");
        EXPECT_EQ(widgets.widgets()[1].kind, std::nullopt);
        EXPECT_EQ(widgets.widgets()[2].typeName, "PlanDownloadLiveActivity");
    }
    EXPECT_EQ(mavelo::Live_Activity().kind, "Live_Activity");
}

TEST(Host, ListPrintsTheBundle) {
    const HostOutcome o = runHost({"list"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out,
              "1 Live_Activity kind=Live_Activity\n2 WorkoutLiveActivity\n3 PlanDownloadLiveActivity\n");
}

TEST(Host, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string errorStart;
    } cases[] = {
        {{}, "error: A subcommand is required"},
        {{"frobnicate"}, "error: "},
        {{"decode", "workout-thing"},
         "error: unknown record 'workout-thing' (expected one of: workout-attributes, "
         "workout-state, workout-push, plan-download-attributes, plan-download-state, plan-download-push)"},
        {{"render", "weather", "lock-screen"}, "error: unknown widget 'weather'"},
        {{"render", "workout", "sideways", "--state", "-"}, "error: unknown presentation 'sideways'"},
        {{"--time-zone", "Mars/Olympus", "list"}, "error: --time-zone: unknown time zone 'Mars/Olympus'"},
        {{"serve", "--port", "-1"}, "error: --port: '-1' is not a whole number from 0 to 65535"},
        {{"serve", "--allow-host", "evil.example:80"},
         "error: --allow-host: 'evil.example:80' is not a host name or address (without a port"},
        {{"--device", "390", "list"},
         "error: --device: '390' is not a device class: 393 or 430 (screen widths in points)\n"},
        {{"preview", "--devices", "393,4x0", "--out", "-"},
         "error: --devices: '4x0' is not a device class: 393 or 430 (screen widths in points)\n"},
        {{"snapshot", "record", "--widths", "343,364", "--out", "-"},
         "error: --widths: replaced by --devices: the Lock Screen is as wide as its device class shows it; "
         "name the classes by screen width in points (393 or 430), e.g. --devices 393,430\n"},
    };
    for (const Case& c : cases) {
        const HostOutcome o = runHost(c.arguments);
        EXPECT_EQ(o.status, 64) << c.errorStart;
        EXPECT_EQ(o.err.rfind(c.errorStart, 0), 0u) << o.err;
    }
}

TEST(Host, HelpAndVersionSucceed) {
    EXPECT_EQ(runHost({"--help"}).status, 0);
    EXPECT_EQ(runHost({"decode", "--help"}).status, 0);
    const HostOutcome version = runHost({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("mavelo-widgets ", 0), 0u);
    EXPECT_NE(version.out.find(" (commit "), std::string::npos) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
    // --verbose adds a line for each library, the zone database and each font.
    const HostOutcome verbose = runHost({"--version", "--verbose"});
    EXPECT_EQ(verbose.status, 0);
    for (const char* line : {"\ncairo ", "\npango ", "\nharfbuzz ", "\nICU ", "\ntzdata ", "\nfont "})
        EXPECT_NE(verbose.out.find(line), std::string::npos) << line << " in " << verbose.out;
}

TEST(Host, DecodePrintsTheRecordEncodedAgain) {
    const HostOutcome o = runHost({"decode", "workout-state", "-"}, restState);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, R"({"elapsedSeconds":812,"restSecondsRemaining":45,"currentExerciseName":"Rest",)"
                     R"("currentSetInfo":"—","currentSetTarget":"—","currentExerciseThumbnailURL":"",)"
                     R"("progressFraction":0.4})"
                     "\n");
    EXPECT_EQ(runHost({"decode", "plan-download-attributes"}, "[1, 2]").out, "{}\n");
}

TEST(Host, DecodeFailuresNameTheKeyAndKind) {
    struct Case {
        std::string record, input, error;
    } cases[] = {
        {"workout-attributes", R"({"workoutTitle": "A"})", "error: \"dayTitle\": key missing"},
        {"plan-download-state",
         R"({"progressPercent": 1, "completedCount": 2, "totalCount": null, "isComplete": true})",
         "error: \"totalCount\": value null"},
        {"plan-download-state",
         R"({"progressPercent": 1, "completedCount": 2, "totalCount": 3, "isComplete": 1})",
         "error: \"isComplete\": wrong type"},
        {"workout-state", "[]", "error: wrong type (expected an object, found an array)"},
        {"workout-state", "{\"a\": }", "error: malformed JSON at line 1, column "},
    };
    for (const Case& c : cases) {
        const HostOutcome o = runHost({"decode", c.record}, c.input);
        EXPECT_EQ(o.status, 65) << c.input;
        EXPECT_EQ(o.err.rfind(c.error, 0), 0u) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(Host, UnreadableInputIsExit66) {
    const HostOutcome o = runHost({"decode", "workout-state", "/nonexistent/update.json"});
    EXPECT_EQ(o.status, 66);
    EXPECT_EQ(o.err, "error: cannot read '/nonexistent/update.json': No such file or directory\n");
}

TEST(Host, RenderRejectsAStateThatDoesNotDecode) {
    const testing_support::TemporaryFolder dir;
    std::ofstream(dir("attributes.json"))
        << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    const HostOutcome o = runHost(
        {"render", "workout", "lock-screen", "--attributes", dir("attributes.json").string(), "--state", "-"},
        R"({"elapsedSeconds": "754"})");
    EXPECT_EQ(o.status, 65);
    EXPECT_EQ(o.err.rfind("error: \"elapsedSeconds\": wrong type", 0), 0u) << o.err;
}

TEST(Host, PlayReportsRejectedUpdatesAndKeepsGoing) {
    const std::string updates = std::string(restState) + "\n\n{\"elapsedSeconds\": 1}\n" + restState + "\n";
    const testing_support::TemporaryFolder dir;
    std::ofstream(dir("attributes.json")) << R"({"workoutTitle": "A", "dayTitle": "B"})";
    const HostOutcome o =
        runHost({"play", "workout", "-", "--attributes", dir("attributes.json").string()}, updates);
    EXPECT_EQ(o.status, 65);
    EXPECT_EQ(o.err, "line 3: error: \"restSecondsRemaining\": key missing\n");
    EXPECT_NE(o.out.find("line 4 unchanged\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 applied, 1 unchanged, 0 ignored, 1 rejected"), std::string::npos);
}
