// Hostile inputs through the command line: each is answered with a clear error or
// a correct result, never a crash, a hang or a partial file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "MaveloBuildPaths.hpp"
#include "extension/LiveActivityBundle.hpp"
#include "host/cli/Host.hpp"
#include "host/io/Files.hpp"
#include "platform/foundation/JsonWriting.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/Files.hpp"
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

using testing_support::readFile;
using testing_support::TemporaryFolder;

// The built command in a process of its own, for what only a process has: its
// standard streams closed, a folder or a device on them, its environment.
struct StreamSetup {
    enum class In { empty, closed, folder, file } in = In::empty;
    enum class Out { captured, closed, full } out = Out::captured;
    std::string inFile;                   // for In::file
    std::vector<std::string> environment; // NAME=value pairs set for the command
};

HostOutcome runProcess(const std::vector<std::string>& arguments, const StreamSetup& setup,
                       const TemporaryFolder& scratch) {
    const fs::path outPath = scratch("process.out"), errPath = scratch("process.err");
    const pid_t child = ::fork();
    if (child == 0) {
        const auto onto = [](const char* path, int flags, int fd) {
            const int opened = ::open(path, flags, 0600);
            if (opened < 0 || ::dup2(opened, fd) < 0)
                ::_exit(120);
            ::close(opened);
        };
        switch (setup.in) {
        case StreamSetup::In::empty:
            onto("/dev/null", O_RDONLY, 0);
            break;
        case StreamSetup::In::closed:
            ::close(0);
            break;
        case StreamSetup::In::folder:
            onto(scratch.path.c_str(), O_RDONLY, 0);
            break;
        case StreamSetup::In::file:
            onto(setup.inFile.c_str(), O_RDONLY, 0);
            break;
        }
        switch (setup.out) {
        case StreamSetup::Out::captured:
            onto(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
            break;
        case StreamSetup::Out::closed:
            ::close(1);
            break;
        case StreamSetup::Out::full:
            onto("/dev/full", O_WRONLY, 1);
            break;
        }
        onto(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
        for (const char* variable : {"LC_ALL", "LC_TIME", "LANG", "TZ"})
            ::unsetenv(variable);
        // Under the leak checker, its summary of suppressed library caches is no part of
        // what the command says.
        if (const char* lsan = std::getenv("LSAN_OPTIONS"))
            ::setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
        for (const std::string& assignment : setup.environment)
            ::putenv(const_cast<char*>(assignment.c_str()));
        // A command that blocks (on a FIFO, say) ends rather than hang the suite; the
        // alarm outlives exec.
        ::alarm(120);
        std::vector<char*> argv;
        const std::string program = std::string(MAVELO_BINARY_DIR) + "/mavelo-widgets";
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(outPath),
            readFile(errPath)};
}

} // namespace

TEST(HostileInput, RecordsAreAnsweredWithAClearErrorOrACorrectResult) {
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string hugeString = std::string(50'000'000, 'x');
    const std::string hugeNumber = "1" + std::string(100'000, '0');
    const std::string millionDigits = "1" + std::string(1'000'000, '0');
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::string errStart; // for failures
        std::string outPart;  // for successes
        const char* record = "workout-state";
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
        // Numbers beyond a double: the failure of the key that holds one, if a record reads it.
        {"a number of 100,000 digits under a key no record reads",
         workoutState("\"Squat\"", ", \"x\": " + hugeNumber), 0, "", R"("currentExerciseName":"Squat")"},
        {"1e400 under a key no record reads", workoutState("\"Squat\"", ", \"x\": [1e400, {\"y\": -1E999}]"),
         0, "", R"("progressFraction":0.35)"},
        {"-2e+308 in a number field", workoutState("\"Squat\"", ", \"progressFraction\": -2e+308"), 65,
         "error: \"progressFraction\": number does not fit (beyond the largest double)\n", ""},
        {"1e400 in a whole-number field", workoutState("\"Squat\"", ", \"elapsedSeconds\": 1e400"), 65,
         "error: \"elapsedSeconds\": number does not fit (1e400 is outside the 64-bit range)\n", ""},
        {"a number of 100,000 digits in a whole-number field: named as written, cut short",
         workoutState("\"Squat\"", ", \"elapsedSeconds\": " + hugeNumber), 65,
         "error: \"elapsedSeconds\": number does not fit (1" + std::string(39, '0') +
             "\u2026 (100001 characters) is outside the 64-bit range)\n",
         ""},
        {"1e400 then a later value: the last counts",
         workoutState("\"Squat\"", ", \"progressFraction\": 1e400, \"progressFraction\": 0.5"), 0, "",
         R"("progressFraction":0.5)"},
        {"-0 keeps its sign", workoutState("\"Squat\"", ", \"progressFraction\": -0"), 0, "",
         R"("progressFraction":-0.0})"},
        {"-0 in a whole-number field is 0", workoutState("\"Squat\"", ", \"elapsedSeconds\": -0"), 0, "",
         R"({"elapsedSeconds":0,)"},
        {"plan-download attributes take any JSON text", R"({"a":"1e400","b":1e400,"c":[-0,1e999]})", 0, "",
         "{}", "plan-download-attributes"},
        {"a position from the parser, not a search for the literal", R"({"a":"1e400","b":1e400 "c":1})", 65,
         "error: malformed JSON at line 1, column 24: ", "", "plan-download-attributes"},
        {"a long literal is not quoted whole", "{\"x\": " + millionDigits + "x}", 65,
         "error: malformed JSON at line 1, column ", ""},
        {"duplicate keys: the last counts",
         workoutState("\"Squat\"", ", \"currentExerciseName\": \"Deadlift\""), 0, "",
         R"("currentExerciseName":"Deadlift")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostOutcome o = runHost({"decode", c.record}, c.input);
        EXPECT_EQ(o.status, c.status) << o.err.substr(0, 200);
        EXPECT_LT(o.err.size(), 300u);
        if (c.status == 0) {
            EXPECT_NE(o.out.find(c.outPart), std::string::npos);
        } else {
            EXPECT_EQ(o.err.substr(0, c.errStart.size()), c.errStart) << o.err.substr(0, 200);
            EXPECT_EQ(o.out, "");
        }
    }
}

TEST(HostileInput, StrangeExerciseNamesRenderInEveryPresentation) {
    const TemporaryFolder scratch;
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
    const TemporaryFolder scratch;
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
    const TemporaryFolder scratch;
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
    // Kill the writer once its temporary file holds part of the new contents: it has
    // begun, and it renames only after the last byte.
    bool midway = false;
    for (int wait = 0; wait < 20'000 && !midway; ++wait) {
        for (const auto& entry : fs::directory_iterator(scratch.path)) {
            std::error_code ec;
            const auto size = fs::file_size(entry.path(), ec);
            if (entry.path().filename().string().starts_with(".killed.png.tmp-") && !ec && size > 0 &&
                size < next.size())
                midway = true;
        }
        if (!midway)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(midway) << "the writer was never seen midway";
    EXPECT_EQ(readFile(target), previous);
}

TEST(HostileInput, OutputIntoLinksAndSpecialFilesGoesWhereTheyLead) {
    const TemporaryFolder scratch;
    const fs::path state = scratch("plan.json");
    std::ofstream(state)
        << R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": false})";
    const auto render = [&](const fs::path& out) {
        return runHost({"render", "plan-download", "minimal", "--state", state.string(), "--format", "layout",
                        "--out", out.string()});
    };
    const HostOutcome reference =
        runHost({"render", "plan-download", "minimal", "--state", state.string(), "--format", "layout"});
    ASSERT_EQ(reference.status, 0);

    // A symbolic link stays a link; the file it names is replaced and keeps its mode.
    std::ofstream(scratch("real.svg")) << "old";
    fs::permissions(scratch("real.svg"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.svg", scratch("link.svg"));
    fs::create_symlink("made-by-link.svg", scratch("dangling.svg"));
    for (const char* link : {"link.svg", "dangling.svg"})
        ASSERT_EQ(render(scratch(link)).status, 0) << link;
    EXPECT_TRUE(fs::is_symlink(scratch("link.svg")));
    EXPECT_EQ(readFile(scratch("real.svg")), reference.out);
    EXPECT_EQ(fs::status(scratch("real.svg")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(scratch("dangling.svg")));
    EXPECT_EQ(readFile(scratch("made-by-link.svg")), reference.out);

    // A new file gets the mode the umask allows, and the umask is left alone.
    const mode_t mask = ::umask(027);
    ASSERT_EQ(render(scratch("new.svg")).status, 0);
    EXPECT_EQ(::umask(mask), 027);
    EXPECT_EQ(fs::status(scratch("new.svg")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A FIFO (as a device would) takes the bytes; it is not replaced by a file.
    ASSERT_EQ(::mkfifo(scratch("fifo").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(scratch("fifo")); });
    const HostOutcome o = render(scratch("fifo"));
    reader.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_fifo(scratch("fifo")));
    EXPECT_EQ(received, reference.out);
}

TEST(HostileInput, StandardStreamsLocalesAndSizesThatFailAreNamed) {
    const TemporaryFolder scratch;
    const fs::path valid = scratch("valid.json");
    std::ofstream(valid) << workoutState("\"Squat\"");
    using In = StreamSetup::In;
    using Out = StreamSetup::Out;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        StreamSetup setup;
        int status;
        std::string err; // exactly, or its start when it ends with "..."
    } cases[] = {
        {"decode from a folder",
         {"decode", "workout-state"},
         {In::folder},
         66,
         "error: cannot read standard input: Is a directory\n"},
        {"decode from a closed input",
         {"decode", "workout-state"},
         {In::closed},
         66,
         "error: cannot read standard input: Bad file descriptor\n"},
        {"decode without end",
         {"decode", "workout-state", "/dev/zero"},
         {},
         65,
         "error: '/dev/zero' holds more than 64 MiB, the most one input may hold\n"},
        {"list into a full disk",
         {"list"},
         {In::empty, Out::full},
         74,
         "error: cannot write to standard output: No space left on device\n"},
        {"decode into a full disk",
         {"decode", "workout-state", valid.string()},
         {In::empty, Out::full},
         74,
         "error: cannot write to standard output: No space left on device\n"},
        {"timeline into a full disk",
         {"timeline", "--placeholder"},
         {In::empty, Out::full},
         74,
         "error: cannot write to standard output: No space left on device\n"},
        {"svg into a closed output",
         {"render", "home", "--format", "svg"},
         {In::empty, Out::closed},
         74,
         "error: cannot write to standard output: Bad file descriptor\n"},
        {"a long locale name",
         {"--locale", "aaaaaaaaaaaa", "timeline", "--placeholder"},
         {},
         64,
         "error: --locale: no locale data for 'aaaaaaaaaaaa'\n"},
        {"escape sequences in a locale name",
         {"--locale", "\x1b]0;owned\x07\xff", "render", "home"},
         {},
         64,
         "error: --locale: no locale data for '\\e]0;owned\\x07\\xff'\n"},
        {"a long locale from the environment",
         {"render", "home"},
         {In::empty, Out::captured, "", {"LANG=abcdefghijklmnopqrstuvwxyz"}},
         0,
         "warning: no locale data for LANG=abcdefghijklmnopqrstuvwxyz; using the root locale\n"},
        {"bytes as a locale from the environment",
         {"timeline", "--placeholder"},
         {In::empty, Out::captured, "", {"LC_TIME=\x1b[2J\xc3", "LC_ALL="}},
         0,
         "warning: no locale data for LC_TIME=\\e[2J\\xc3; using the root locale\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup.out == Out::full && !fs::exists("/dev/full"))
            continue;
        const HostOutcome o = runProcess(c.arguments, c.setup, scratch);
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.err.ends_with("..."))
            EXPECT_EQ(o.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3));
        else
            EXPECT_EQ(o.err, c.err);
    }
}

TEST(HostileInput, AHugeProgressFillsTheTrackFromItsLeadingEdge) {
    const TemporaryFolder scratch;
    const fs::path attributes = scratch("attributes.json");
    std::ofstream(attributes) << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    const struct Case {
        const char* fraction;
        int scale;
    } cases[] = {{"1e6", 1}, {"1e20", 3}, {"1e308", 1}, {"1.7976931348623157e308", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        const fs::path state = scratch("state.json"), png = scratch("lock-screen.png");
        std::ofstream(state) << workoutState("\"Squat\"",
                                             std::string(", \"progressFraction\": ") + c.fraction);
        const std::vector<std::string> common{"render",       "workout",           "lock-screen",
                                              "--attributes", attributes.string(), "--state",
                                              state.string()};
        auto withFormat = common;
        withFormat.insert(withFormat.end(), {"--format", "layout"});
        const HostOutcome layout = runHost(withFormat);
        ASSERT_EQ(layout.status, 0) << layout.err;
        EXPECT_EQ(layout.out.find("nan"), std::string::npos) << layout.out;
        // The track: "GeometryReader(proxy: 332x6) @(16, 136) 332x6".
        const size_t reader = layout.out.find("GeometryReader(proxy: ");
        ASSERT_NE(reader, std::string::npos);
        double x = 0, y = 0, width = 0, height = 0;
        ASSERT_EQ(std::sscanf(layout.out.c_str() + layout.out.find(") @(", reader), ") @(%lf, %lf) %lfx%lf",
                              &x, &y, &width, &height),
                  4);

        auto withPng = common;
        withPng.insert(withPng.end(),
                       {"--format", "png", "--scale", std::to_string(c.scale), "--out", png.string()});
        const HostOutcome drawn = runHost(withPng);
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        auto image = render::decodePng(readFile(png));
        ASSERT_TRUE(image.ok());
        // The accent colour (1, 0.42, 0.21) near both ends of the track, and nowhere left of it.
        const auto pixel = [&](double px, double py) {
            const size_t at = (size_t(py * c.scale) * size_t(image->width) + size_t(px * c.scale)) * 4;
            return std::array<int, 3>{static_cast<unsigned char>(image->pixels[at]),
                                      static_cast<unsigned char>(image->pixels[at + 1]),
                                      static_cast<unsigned char>(image->pixels[at + 2])};
        };
        const double middle = y + height / 2;
        for (const double px : {x + 3, x + width / 2, x + width - 3}) {
            const auto rgb = pixel(px, middle);
            EXPECT_GT(rgb[0], 200) << "at x " << px;
            EXPECT_LT(rgb[2], 120) << "at x " << px;
        }
        const auto left = pixel(x - 3, middle);
        EXPECT_FALSE(left[0] > 200 && left[2] < 120) << "the fill reaches left of the track";
    }
}

TEST(HostileInput, TimeZonesAreReadAsTheCLibraryReadsThemOrTheZoneUsedIsNamed) {
    const TemporaryFolder scratch;
    const struct Case {
        const char* tz;
        const char* firstDate; // of the timeline from 2026-07-01T12:00:00Z
        std::string err;
    } cases[] = {
        {":Asia/Tokyo", "2026-07-01T21:00:00+09:00", ""},
        {"/usr/share/zoneinfo/Asia/Tokyo", "2026-07-01T21:00:00+09:00", ""},
        {"JST-9", "2026-07-01T21:00:00+09:00", ""},
        {"<+0530>-5:30", "2026-07-01T17:30:00+05:30", ""},
        {"EST5EDT,M3.2.0,M11.1.0", "2026-07-01T08:00:00-04:00", ""},
        {"XYZ3ABC,M4.1.0,M9.5.0", "2026-07-01T09:00:00-03:00",
         "warning: TZ='XYZ3ABC,M4.1.0,M9.5.0' is not a time zone we can follow; using GMT-03:00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        StreamSetup setup;
        setup.environment = {std::string("TZ=") + c.tz};
        const HostOutcome o = runProcess({"timeline", "--now", "2026-07-01T12:00:00Z"}, setup, scratch);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.substr(0, o.out.find('\t')), c.firstDate);
        EXPECT_EQ(o.err, c.err);
    }
    // An empty zone is no more a zone than a blank one.
    for (const char* zone : {"", " "}) {
        const HostOutcome o = runHost({"--time-zone", zone, "timeline", "--placeholder"});
        EXPECT_EQ(o.status, 64);
        EXPECT_EQ(o.err, std::string("error: --time-zone: unknown time zone '") + zone + "'\n");
    }
}

// ISO 8601 as written has four-digit years: a timeline, placeholder or snapshot whose date
// falls outside them in the zone is refused whole, naming the limit, rather than shortened.
TEST(HostileInput, ATimelinePastTheLastWritableDateIsRefusedNamingTheLimit) {
    struct Case {
        const char* zone;
        std::vector<std::string> arguments;
        std::string err; // after "error: "; empty when the timeline fits
    };
    const std::string after = " falls after 9999-12-31T23:59:59+00:00, the last date that can be written\n";
    const std::vector<Case> cases = {
        {"UTC", {"--now", "9999-12-31T19:00:00Z"}, ""},
        {"UTC",
         {"--now", "9999-12-31T23:59:59Z"},
         "--now 9999-12-31T23:59:59Z: the timeline's entry 2 of 5" + after},
        {"UTC",
         {"--now", "9999-12-31T23:59:59Z", "--format", "json"},
         "--now 9999-12-31T23:59:59Z: the timeline's entry 2 of 5" + after},
        {"UTC",
         {"--now", "9999-12-31T20:30:00-12:00"},
         "--now 9999-12-31T20:30:00-12:00: the timeline's entry 1 of 5" + after},
        {"UTC",
         {"--snapshot", "--now", "9999-12-31T20:30:00-12:00"},
         "--now 9999-12-31T20:30:00-12:00: the snapshot" + after},
        {"Pacific/Kiritimati",
         {"--now", "9999-12-31T08:00:00Z"},
         "--now 9999-12-31T08:00:00Z: the timeline's entry 3 of 5 falls after 9999-12-31T23:59:59+14:00, the "
         "last date that can be written\n"},
        {"UTC",
         {"--placeholder", "--now", "0000-01-01T00:30:00+01:00"},
         "--now 0000-01-01T00:30:00+01:00: the placeholder falls before 0000-01-01T00:00:00+00:00, the first "
         "date that can be written\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--time-zone", c.zone, "timeline"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.zone + (" " + c.arguments[1]));
        const HostOutcome o = runHost(arguments);
        if (c.err.empty()) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 6) << o.out;
            EXPECT_NE(o.out.find("\n9999-12-31T23:00:00+00:00\t"), std::string::npos) << o.out;
        } else {
            EXPECT_EQ(o.status, 65);
            EXPECT_EQ(o.err, "error: " + c.err);
            EXPECT_EQ(o.out, "");
        }
    }
    // The gallery says the same of the home widget's built-in timeline.
    const TemporaryFolder scratch;
    const HostOutcome gallery = runHost({"--time-zone", "UTC", "preview", "--now", "9999-12-31T23:59:59Z",
                                         "--out", scratch("gallery").string()});
    EXPECT_EQ(gallery.status, 65);
    EXPECT_FALSE(fs::exists(scratch("gallery")));
    EXPECT_EQ(gallery.err, "error: --now: home timeline entry 2" + after);
}

TEST(HostileInput, ControlCharactersNeverReachTheTerminal) {
    const HostOutcome o =
        runHost({"--time-zone", "UTC", "timeline", "--snapshot", "--emoji", "\x1b[2J\x9b\xc2\x9b\xff\t"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\t\\e[2J\\x9b\\u009b\\xff\\t\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
    const HostOutcome e = runHost({"decode", "\x1b]0;title\x07"});
    EXPECT_EQ(e.err.find('\x1b'), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("\\e]0;title\\x07"), std::string::npos) << e.err;
}

namespace {

// Everything below `root` as it stands, by relative path: each entry's kind and, for a
// file, its bytes, for a link, where it leads. Links are not followed, and nothing but
// a regular file is opened. The folder `skip` (a run's own) is left out.
std::map<std::string, std::string> standing(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (path == skip) {
            it.disable_recursion_pending();
            continue;
        }
        std::string& entry = entries[path.lexically_relative(root).string()];
        switch (it->symlink_status().type()) {
        case fs::file_type::regular:
            entry = "file " + readFile(path);
            break;
        case fs::file_type::symlink:
            entry = "link to " + fs::read_symlink(path).string();
            break;
        case fs::file_type::directory:
            entry = "folder";
            break;
        default:
            entry = "special " + std::to_string(int(it->symlink_status().type()));
        }
    }
    return entries;
}

// A world for a run to behave in: a cases folder of one workout state and one home
// entry, and files outside any folder a run is given.
struct World {
    TemporaryFolder folder;
    World() {
        testing_support::writeFile(folder("cases/workout/attributes.json"),
                                   R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})");
        testing_support::writeFile(folder("cases/workout/lifting.json"), workoutState("\"Squat\""));
        testing_support::writeFile(folder("cases/home/night.json"),
                                   R"({"date": "2026-03-29T00:30:00+01:00", "favoriteEmoji": "x"})");
        testing_support::writeFile(folder("victim/precious.txt"), "precious");
        testing_support::writeFile(folder("victim/old.png"), "an old picture of someone else's");
        testing_support::writeFile(folder("secret.txt"), "the secret");
    }
    // "@" stands for the world's path.
    std::string operator[](const std::string& text) const {
        std::string expanded;
        for (char c : text)
            expanded += c == '@' ? folder.path.string() : std::string(1, c);
        return expanded;
    }
    std::vector<std::string> arguments(const std::vector<std::string>& given) const {
        std::vector<std::string> expanded;
        for (const std::string& argument : given)
            expanded.push_back((*this)[argument]);
        return expanded;
    }
    void record() const {
        ASSERT_EQ(runHost(arguments({"snapshot", "record", "--cases", "@/cases", "--out", "@/S", "--scale",
                                     "1", "--jobs", "1"}))
                      .status,
                  0);
    }
    // Puts something else in a file's place.
    void replace(const std::string& relative, const std::function<void(const fs::path&)>& make) const {
        fs::remove_all(folder(relative));
        make(folder(relative));
    }
};

void fifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

} // namespace

TEST(HostileInput, ARunChangesNothingButRegularFilesInsideItsOwnFolder) {
    const std::vector<std::string> record{"snapshot", "record",  "--cases", "@/cases", "--out",
                                          "@/S",      "--scale", "1",       "--jobs",  "1"};
    const std::vector<std::string> verify{"snapshot", "verify", "--cases", "@/cases", "--against", "@/S",
                                          "--report", "@/R",    "--scale", "1",       "--jobs",    "1"};
    const std::vector<std::string> preview{"preview", "--cases", "@/cases", "--out", "@/P",
                                           "--scale", "1",       "--jobs",  "1"};
    auto with = [](std::vector<std::string> arguments, const std::string& option, const std::string& value) {
        *(std::find(arguments.begin(), arguments.end(), option) + 1) = value;
        return arguments;
    };
    const std::string header =
        "# written by mavelo-widgets; files listed here are replaced or removed by its next run\n";
    const std::string apart = ": a run never writes among the files it reads\n";
    const std::string picture = "@/S/workout/lifting-lock-screen.png";
    // A device node needs privileges; without them a socket stands in for one.
    const World probe;
    const bool devices = ::mknod(probe.folder("null").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    const struct Case {
        const char* name;
        std::function<void(const World&)> prepare;
        std::vector<std::string> arguments;
        int status;
        std::string err;               // exactly, for a failure
        std::string line;              // a line standard output holds
        std::string folder;            // the one folder the run may change, if any
        std::vector<std::string> kept; // what in that folder it may not
    } cases[] = {
        {"a report into its references", [](const World& w) { w.record(); }, with(verify, "--report", "@/S"),
         64, "error: --report '@/S' is the same folder as --against '@/S'" + apart},
        {"a report inside its references", [](const World& w) { w.record(); },
         with(verify, "--report", "@/S/report"), 64,
         "error: --report '@/S/report' is inside --against '@/S'" + apart},
        {"a report holding its references", [](const World& w) { w.record(); }, with(verify, "--report", "@"),
         64, "error: --report '@' holds --against '@/S'" + apart},
        {"a gallery among its cases", [](const World&) {}, with(preview, "--out", "@/cases/workout"), 64,
         "error: --out '@/cases/workout' is inside --cases '@/cases'" + apart},
        {"a manifest someone else wrote",
         [](const World& w) {
             testing_support::writeFile(w.folder("P/notes.txt"), "notes");
             testing_support::writeFile(w.folder("P/manifest.txt"), "notes.txt\n");
         },
         preview, 73,
         "error: cannot write '@/P/manifest.txt': the file there is not a manifest of mavelo-widgets; move "
         "it "
         "away or choose another folder\n"},
        {"a manifest of another kind of run", [](const World& w) { w.record(); },
         with(preview, "--out", "@/S"), 73,
         "error: cannot write '@/S/manifest.txt': the manifest there is of a record run, not a preview run; "
         "choose another folder\n"},
        {"a manifest naming what such a run never writes",
         [&](const World& w) {
             testing_support::writeFile(w.folder("P/notes.txt"), "notes");
             testing_support::writeFile(w.folder("P/manifest.txt"), header + "# kind: preview\nnotes.txt\n");
         },
         preview,
         0,
         "",
         "@/P/index.html",
         "P",
         {"P/notes.txt"}},
        {"a manifest naming a picture through a link",
         [](const World& w) {
             w.record();
             fs::create_symlink("../victim", w.folder("S/linked"));
             std::ofstream(w.folder("S/manifest.txt"), std::ios::app) << "linked/old.png\n";
         },
         record,
         0,
         "",
         "recorded 6 snapshots in @/S",
         "S",
         {"S/linked"}},
        {"a widget's folder linked elsewhere",
         [](const World& w) {
             w.record();
             std::ofstream(w.folder("S/manifest.txt"), std::ios::app) << "workout/old.png\n";
             w.replace("S/workout", [](const fs::path& p) { fs::create_symlink("../victim", p); });
         },
         record,
         73,
         "error: cannot write '" + picture + "': '@/S/workout' is a symbolic link, not a folder\n",
         "",
         "S",
         {"S/workout"}},
        {"a picture linked elsewhere",
         [](const World& w) {
             w.record();
             w.replace("S/workout/lifting-lock-screen.png",
                       [](const fs::path& p) { fs::create_symlink("../../victim/precious.txt", p); });
         },
         record,
         73,
         "error: cannot write '" + picture + "': it is a symbolic link, not a regular file\n",
         "",
         "S",
         {"S/workout/lifting-lock-screen.png"}},
        {"a reference linked to a secret",
         [](const World& w) {
             w.record();
             w.replace("S/workout/lifting-minimal.png",
                       [](const fs::path& p) { fs::create_symlink("../../secret.txt", p); });
         },
         verify, 1, "",
         "workout/lifting-minimal.png: unreadable: '@/S/workout/lifting-minimal.png' is a symbolic link, not "
         "a "
         "regular file",
         "R"},
        {"a filmstrip frame linked elsewhere",
         [](const World& w) {
             testing_support::writeFile(w.folder("stream.jsonl"),
                                        R"({"aps": {"timestamp": 1, "event": "update", "content-state": )" +
                                            workoutState("\"Squat\"") + "}}\n");
             fs::create_directories(w.folder("F"));
             fs::create_symlink("../victim/precious.txt", w.folder("F/1.png"));
         },
         {"play", "workout", "@/stream.jsonl", "--attributes", "@/cases/workout/attributes.json",
          "--presentation", "lock-screen", "--format", "png", "--out", "@/F"},
         73,
         "error: cannot write '@/F/1.png': it is a symbolic link, not a regular file\n",
         "",
         "F",
         {"F/1.png"}},
        {"a FIFO as a case", [](const World& w) { fifo(w.folder("cases/workout/more.json")); }, record, 66,
         "error: '@/cases/workout/more.json' is a FIFO, not a regular file\n"},
        {"a FIFO as the attributes", [](const World& w) { w.replace("cases/workout/attributes.json", fifo); },
         preview, 66, "error: '@/cases/workout/attributes.json' is a FIFO, not a regular file\n"},
        {"a FIFO as a reference",
         [](const World& w) {
             w.record();
             w.replace("S/workout/lifting-minimal.png", fifo);
         },
         verify, 1, "",
         "workout/lifting-minimal.png: unreadable: '@/S/workout/lifting-minimal.png' is a FIFO, not a "
         "regular "
         "file",
         "R"},
        {"a FIFO in a picture's place",
         [](const World& w) {
             w.record();
             w.replace("S/workout/lifting-lock-screen.png", fifo);
         },
         record,
         73,
         "error: cannot write '" + picture + "': it is a FIFO, not a regular file\n",
         "",
         "S",
         {"S/workout/lifting-lock-screen.png"}},
        {"a FIFO as the manifest",
         [](const World& w) {
             fs::create_directories(w.folder("S"));
             fifo(w.folder("S/manifest.txt"));
         },
         record, 73, "error: '@/S/manifest.txt' is a FIFO, not a regular file\n"},
        {"a device in a picture's place",
         [&](const World& w) {
             w.record();
             w.replace("S/workout/lifting-lock-screen.png", [&](const fs::path& p) {
                 if (devices) {
                     ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
                     return;
                 }
                 const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 ASSERT_LT(p.string().size(), sizeof address.sun_path);
                 std::strcpy(address.sun_path, p.c_str());
                 ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                 ::close(s);
             });
         },
         record,
         73,
         "error: cannot write '" + picture + "': it is " + (devices ? "a device" : "a socket") +
             ", not a regular file\n",
         "",
         "S",
         {"S/workout/lifting-lock-screen.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const World w;
        c.prepare(w);
        const fs::path own = c.folder.empty() ? fs::path() : w.folder(c.folder);
        auto surroundings = [&] {
            auto entries = standing(w.folder.path, own);
            for (const std::string& kept : c.kept)
                entries[kept] =
                    standing(w.folder(kept).parent_path(), {})[w.folder(kept).filename().string()];
            return entries;
        };
        const auto before = surroundings();
        const TemporaryFolder logs;
        const HostOutcome o = runProcess(w.arguments(c.arguments), {}, logs);
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.status >= 64) {
            // What a picture loses (play says it as it draws) is no part of the error.
            std::string errors;
            std::istringstream lines(o.err);
            for (std::string line; std::getline(lines, line);)
                if (line.find(": warning: ") == std::string::npos)
                    errors += line + "\n";
            EXPECT_EQ(errors, w[c.err]);
        } else {
            EXPECT_EQ(o.err.find("error"), std::string::npos) << o.err;
        }
        if (!c.line.empty()) {
            EXPECT_NE(o.out.find(w[c.line] + "\n"), std::string::npos) << o.out;
        }
        EXPECT_EQ(surroundings(), before);
        // Nothing from outside was copied in.
        if (!own.empty() && fs::exists(own)) {
            for (const auto& [name, entry] : standing(own, {}))
                EXPECT_EQ(entry.find("secret"), std::string::npos) << name;
        }
    }
}
