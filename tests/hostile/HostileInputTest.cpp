// Hostile inputs through the command line: each is answered with a clear error or
// a correct result, never a crash, a hang or a partial file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "extension/LiveActivityBundle.hpp"
#include "platform/host/Files.hpp"
#include "platform/host/Host.hpp"
#include "tests/support/RunHost.hpp"

using namespace platform;
using testing_support::HostOutcome;
using testing_support::runHost;
namespace fs = std::filesystem;

namespace {

std::string workoutState(const std::string& nameJson, const std::string& extra = "") {
    return R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": )" + nameJson +
           R"(, "currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
           R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35)" +
           extra + "}";
}

std::string quotedJson(const std::string& text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("mavelo-hostile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

} // namespace

TEST(HostileInput, RecordsAreAnsweredWithAClearErrorOrACorrectResult) {
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string hugeString = std::string(50'000'000, 'x');
    const std::string hugeNumber = "1" + std::string(100'000, '0');
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::string errStart; // for failures
        std::string outPart;  // for successes
    } cases[] = {
        {"nesting a million levels", deep, 65,
         "error: malformed JSON at line 1, column 1025: nesting deeper than 1024 levels", ""},
        {"a string of 50 MB", workoutState("\"" + hugeString + "\""), 0, "", hugeString},
        {"invalid UTF-8", workoutState("\"Bench \xC3\x28 Press\""), 65,
         "error: malformed JSON at line 1, column ", ""},
        {"lone surrogate escape", workoutState(R"("\ud800")"), 65,
         "error: malformed JSON at line 1, column 82: invalid string: surrogate U+D800..U+DBFF must be "
         "followed by U+DC00..U+DFFF",
         ""},
        {"escaped NUL", workoutState(R"("Bench\u0000Press")"), 0, "",
         R"("currentExerciseName":"Bench\u0000Press")"},
        {"byte-order mark", "\xEF\xBB\xBF" + workoutState("\"Squat\""), 65,
         "error: malformed JSON at line 1, column 1: byte-order mark", ""},
        {"NaN token", workoutState("\"Squat\"", ", \"x\": NaN"), 65,
         "error: malformed JSON at line 1, column ", ""},
        {"Infinity token", workoutState("\"Squat\"", ", \"progressFraction\": Infinity"), 65,
         "error: malformed JSON", ""},
        {"a number of 100,000 digits", workoutState("\"Squat\"", ", \"x\": " + hugeNumber), 65,
         "error: malformed JSON", ""},
        {"duplicate keys: the last counts",
         workoutState("\"Squat\"", ", \"currentExerciseName\": \"Deadlift\""), 0, "",
         R"("currentExerciseName":"Deadlift")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostOutcome o = runHost({"decode", "workout-state"}, c.input);
        EXPECT_EQ(o.status, c.status);
        if (c.status == 0) {
            EXPECT_NE(o.out.find(c.outPart), std::string::npos);
        } else {
            EXPECT_EQ(o.err.substr(0, c.errStart.size()), c.errStart) << o.err.substr(0, 200);
            EXPECT_EQ(o.out, "");
        }
    }
}

TEST(HostileInput, StrangeExerciseNamesRenderInEveryPresentation) {
    const fs::path attributes = scratch("attributes.json");
    std::ofstream(attributes) << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    const std::string names[] = {
        std::string(100'000, 'W'), "Bench\nPress\r\nwith\tnewlines",
        "\u202EsserP hcneB\u202C \u2067RTL\u2069 \u200F",               // bidirectional controls
        "\u0301\u0308\u0327\u0300\u0301\u0308\u0327\u0300\u0336\u0336", // only combining marks
    };
    const char* presentations[] = {"lock-screen", "expanded", "compact-leading", "compact-trailing",
                                   "minimal"};
    int index = 0;
    for (const std::string& name : names) {
        const fs::path state = scratch("state-" + std::to_string(index++) + ".json");
        std::ofstream(state) << workoutState(quotedJson(name));
        for (const char* presentation : presentations) {
            for (const char* format : {"tree", "png", "svg"}) {
                SCOPED_TRACE(std::string(presentation) + " " + format + " name #" + std::to_string(index));
                const fs::path out = scratch(std::string(presentation) + "." + format);
                const HostOutcome o = runHost({"render", "workout", presentation, "--attributes",
                                                   attributes.string(), "--state", state.string(), "--format",
                                                   format, "--out", out.string(), "--scale", "1"});
                ASSERT_EQ(o.status, 0) << o.err;
                EXPECT_GT(fs::file_size(out), 0u);
            }
        }
    }
}

TEST(HostileInput, OutputsThatCannotBeCreatedAreExit73) {
    const fs::path state = scratch("plan.json");
    std::ofstream(state)
        << R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": false})";
    // Root may write into any folder whatever its mode, so use one no one can create files in.
    const fs::path readOnly = ::geteuid() == 0 ? fs::path("/proc") : scratch("read-only");
    if (::geteuid() != 0) {
        fs::create_directories(readOnly);
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    }
    for (const fs::path& out : {scratch("missing") / "folder" / "x.png", readOnly / "x.png"}) {
        SCOPED_TRACE(out.string());
        const HostOutcome o = runHost({"render", "plan-download", "minimal", "--state", state.string(),
                                           "--format", "png", "--out", out.string()});
        EXPECT_EQ(o.status, 73);
        EXPECT_EQ(o.err.rfind("error: cannot write '" + out.string() + "': ", 0), 0u) << o.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(HostileInput, AWriterKilledMidwayLeavesThePreviousFileWhole) {
    const fs::path target = scratch("killed.png");
    const std::string previous = "the previous render";
    std::ofstream(target) << previous;
    const std::string next(150'000'000, 'n');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)host::writeFileAtomically(target.string(), next);
        ::_exit(0);
    }
    ::usleep(30'000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Either the writer was stopped before it renamed, or it finished: never a mix.
    const auto size = fs::file_size(target);
    if (size == next.size()) {
        SUCCEED() << "the writer finished before it was killed";
    } else {
        std::ifstream in(target);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, previous);
    }
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        if (entry.path().filename().string().starts_with(".killed.png.tmp-"))
            fs::remove(entry.path());
}
