// Push payloads through decode, and an activity's life played from a stream of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/foundation/PushPayload.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/RunHost.hpp"

using testing_support::HostOutcome;
using testing_support::runHost;
using testing_support::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

const std::string state =
    R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": "Bench Press", )"
    R"("currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
    R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})";
const std::string encodedState =
    R"({"elapsedSeconds":754,"restSecondsRemaining":0,"currentExerciseName":"Bench Press",)"
    R"("currentSetInfo":"Set 2 of 4","currentSetTarget":"8 reps, 60 kg",)"
    R"("currentExerciseThumbnailURL":"","progressFraction":0.35})";

std::string withName(const std::string& name) {
    std::string s = state;
    s.replace(s.find("Bench Press"), 11, name);
    return s;
}

std::string envelope(const std::string& apsFields) {
    return R"({"aps": {)" + apsFields + "}}";
}
std::string update(long timestamp, const std::string& contentState = state, const std::string& more = "") {
    return envelope(R"("timestamp": )" + std::to_string(timestamp) +
                    R"(, "event": "update", "content-state": )" + contentState + more);
}

HostOutcome playWorkout(std::vector<std::string> arguments, const std::string& stream) {
    TemporaryFolder dir;
    const fs::path attributes = dir.path / "attributes.json";
    std::ofstream(attributes) << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    arguments.insert(arguments.begin(), {"play", "workout", "--attributes", attributes.string()});
    return runHost(arguments, stream);
}

} // namespace

TEST(Push, EnvelopeRules) {
    struct Case {
        const char* name;
        std::string payload;
        std::string error; // empty: decodes
    } cases[] = {
        {"an update", update(1767225600), ""},
        {"unknown keys are ignored",
         R"({"x": [1, "x"], "aps": {"timestamp": 1, "event": "update", "sound": 3, )"
         R"("content-state": )" +
             state + "}}",
         ""},
        {"an end without a content state", envelope(R"("timestamp": 1, "event": "end", "dismissal-date": 5)"),
         ""},
        {"the last aps counts", R"({"aps": 1, "aps": )" + update(1).substr(8), ""},
        {"over 4096 bytes", update(1, withName(std::string(4000, 'x'))),
         "error: too large (4270 bytes, over the 4096-byte limit of a push payload)\n"},
        {"no aps", R"({"timestamp": 1})", "error: aps: key missing\n"},
        {"aps not an object", R"({"aps": []})",
         "error: aps: wrong type (expected an object, found an array)\n"},
        {"not an object", "[]", "error: wrong type (expected an object, found an array)\n"},
        {"no timestamp", envelope(R"("event": "update", "content-state": {})"),
         "error: aps.timestamp: key missing\n"},
        {"timestamp null", envelope(R"("timestamp": null, "event": "end")"),
         "error: aps.timestamp: value null\n"},
        {"timestamp a string", envelope(R"("timestamp": "1", "event": "end")"),
         "error: aps.timestamp: wrong type (expected a whole number, found a string)\n"},
        {"timestamp not whole", envelope(R"("timestamp": 1.5, "event": "end")"),
         "error: aps.timestamp: number does not fit (1.5 is not a whole number of seconds in the 64-bit "
         "range)\n"},
        {"timestamp past 64 bits", envelope(R"("timestamp": 9223372036854775808, "event": "end")"),
         "error: aps.timestamp: number does not fit (9223372036854775808 is not a whole number of seconds in "
         "the "
         "64-bit range)\n"},
        {"no event", envelope(R"("timestamp": 1)"), "error: aps.event: key missing\n"},
        {"an unknown event", envelope(R"("timestamp": 1, "event": "pause")"),
         "error: aps.event: invalid value (expected \"start\", \"update\" or \"end\", found \"pause\")\n"},
        {"an update without a state", envelope(R"("timestamp": 1, "event": "update")"),
         "error: aps.content-state: key missing\n"},
        {"a start without its attributes",
         envelope(R"("timestamp": 1, "event": "start", "content-state": )" + state),
         "error: aps.attributes-type: key missing\n"},
        {"a dismissal date on an update", update(1, state, R"(, "dismissal-date": 9)"),
         "error: aps.dismissal-date: not allowed (only with the end event)\n"},
        {"a relevance score over 1", update(1, state, R"(, "relevance-score": 1.5)"),
         "error: aps.relevance-score: invalid value (expected a number from 0 to 1)\n"},
        {"an alert without a body", update(1, state, R"(, "alert": {"title": "T"})"),
         "error: aps.alert.body: key missing\n"},
        {"a stale date that is a string", update(1, state, R"(, "stale-date": "soon")"),
         "error: aps.stale-date: wrong type (expected a whole number, found a string)\n"},
        {"the state's own rules", update(1, R"({"elapsedSeconds": "754"})"),
         "error: aps.content-state.elapsedSeconds: wrong type (expected a whole number, found a string)\n"},
        {"malformed", "{\"aps\":\n {", "error: malformed JSON at line 2, column 3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostOutcome o = runHost({"decode", "workout-push"}, c.payload);
        if (c.error.empty()) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out.rfind(R"({"aps":{"timestamp":)", 0), 0u) << o.out;
        } else {
            EXPECT_EQ(o.status, 65);
            EXPECT_EQ(o.err.substr(0, c.error.size()), c.error);
            EXPECT_EQ(o.out, "");
        }
    }
}

// The envelope's key is looked for in blocks of the text: wherever it starts, in a
// block, across two or in the tail, it is found, and letters of it elsewhere are not it.
TEST(Push, EnvelopeKeyWhereverItStands) {
    for (size_t pad = 0; pad < 40; ++pad) {
        SCOPED_TRACE(pad);
        const std::string padding = R"("x": ")" + std::string(pad, 'a') + R"(", )";
        EXPECT_TRUE(platform::push::hasEnvelopeKey("{" + padding + R"("aps": {}})"));
        EXPECT_TRUE(platform::push::hasEnvelopeKey("{" + padding + R"("\u0061ps": {}})"));
        EXPECT_FALSE(platform::push::hasEnvelopeKey("{" + padding + R"("elapsedSeconds": 1})"));
    }
    EXPECT_FALSE(platform::push::hasEnvelopeKey(R"({"name": "aps"})"));
    EXPECT_FALSE(platform::push::hasEnvelopeKey(R"({"inner": {"aps": {}}})"));
    EXPECT_FALSE(platform::push::hasEnvelopeKey(R"("aps")"));
}

TEST(Push, TheOtherFormGetsAHint) {
    HostOutcome o = runHost({"decode", "workout-push"}, state);
    EXPECT_EQ(o.err, "error: aps: key missing\nhint: this looks like a bare content state; its record is "
                     "workout-state\n");
    o = runHost({"decode", "workout-state"}, update(1));
    EXPECT_EQ(o.err,
              "error: \"elapsedSeconds\": key missing\nhint: this looks like a push payload; its record is "
              "workout-push\n");
    o = runHost({"decode", "plan-download-state"}, R"({"aps": {}})");
    EXPECT_NE(o.err.find("its record is plan-download-push"), std::string::npos) << o.err;
    // A payload that fails for its own reasons gets no hint.
    o = runHost({"decode", "workout-push"}, envelope(R"("timestamp": 1)"));
    EXPECT_EQ(o.err, "error: aps.event: key missing\n");
}

TEST(Push, DecodeAsJson) {
    HostOutcome o = runHost({"decode", "workout-push", "--format", "json"}, update(7));
    EXPECT_EQ(o.status, 0);
    auto result = nlohmann::json::parse(o.out);
    EXPECT_EQ(result["record"], "workout-push");
    EXPECT_EQ(result["status"], "decoded");
    EXPECT_EQ(result["value"]["aps"]["content-state"], nlohmann::json::parse(encodedState));
    o = runHost({"decode", "workout-state", "--format", "json"}, "{\n\"a\": }");
    EXPECT_EQ(o.status, 65);
    result = nlohmann::json::parse(o.out);
    EXPECT_EQ(result["status"], "rejected");
    EXPECT_EQ(result["error"]["kind"], "malformed");
    EXPECT_EQ(result["error"]["line"], 2);
    EXPECT_EQ(result["error"]["column"], 6);
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line";
}

TEST(Play, AnActivitysLifeAsJson) {
    const std::string stream = update(100, state, R"(, "stale-date": 150)") + "\n" + // 1 applied
                               update(200, withName("Rest")) + "\n" + // 2 applied; line 1 went stale at 150
                               update(150) + "\n" +                   // 3 older: ignored
                               "\n" +                                 // 4 blank
                               update(200, withName("Rest")) + "\n" + // 5 unchanged
                               "{\"elapsedSeconds\": 1}\n" +          // 6 rejected
                               envelope(R"("timestamp": 50, "event": "end", "dismissal-date": 900)") +
                               "\n" +              // 7 ended, though older
                               update(300) + "\n"; // 8 rejected: ended
    const HostOutcome o = playWorkout({"--format", "json"}, stream);
    EXPECT_EQ(o.status, 65);
    EXPECT_EQ(o.err, "");
    std::vector<nlohmann::json> lines;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 7u) << o.out;
    const std::pair<int, const char*> expected[] = {{1, "applied"},   {2, "applied"},  {3, "ignored"},
                                                    {5, "unchanged"}, {6, "rejected"}, {7, "ended"},
                                                    {8, "rejected"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["line"], expected[i].first);
        EXPECT_EQ(lines[i]["status"], expected[i].second);
    }
    EXPECT_EQ(lines[0]["state"], nlohmann::json::parse(encodedState));
    EXPECT_EQ(lines[1]["stale"], nlohmann::json::parse(R"({"line":1,"staleDate":150})"));
    EXPECT_EQ(lines[2]["lastTimestamp"], 200);
    EXPECT_EQ(lines[2]["lastTimestampLine"], 2);
    EXPECT_FALSE(lines[2].contains("state"));
    EXPECT_EQ(lines[4]["error"],
              nlohmann::json::parse(R"({"path":"restSecondsRemaining","kind":"key missing",)"
                                    R"("message":"\"restSecondsRemaining\": key missing"})"));
    EXPECT_EQ(lines[5]["dismissalDate"], 900);
    EXPECT_EQ(lines[5]["state"]["currentExerciseName"], "Rest") << "an end keeps the state shown";
    EXPECT_EQ(lines[6]["error"]["kind"], "ended");
    EXPECT_EQ(lines[6]["error"]["message"], "the activity has ended (line 7)");
}

TEST(Play, StatusAndSummary) {
    struct Case {
        const char* name;
        std::string stream;
        int status;
        std::string summary;
    } cases[] = {
        {"ignored lines do not fail", update(2) + "\n" + update(1) + "\n", 0,
         "1 updates applied, 0 rejected, 1 ignored\n"},
        {"a line over 4096 bytes", state + "\n" + withName(std::string(5000, 'x')) + "\n", 65,
         "1 updates applied, 1 rejected\n"},
        {"one JSON array over several lines",
         "[\n" + update(1) + ",\n" + update(2, withName("Rest")) + "\n]\n", 0,
         "2 updates applied, 0 rejected\n"},
        {"an array with a bad element", "[" + state + ", 3]", 65, "1 updates applied, 1 rejected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostOutcome o = playWorkout({}, c.stream);
        EXPECT_EQ(o.status, c.status) << o.err;
        ASSERT_GE(o.out.size(), c.summary.size());
        EXPECT_EQ(o.out.substr(o.out.size() - c.summary.size()), c.summary) << o.out;
    }
}

TEST(Play, DrawsAFilmstripWithEscapedTexts) {
    TemporaryFolder dir;
    const fs::path attributes = dir.path / "a.json";
    std::ofstream(attributes) << R"({"workoutTitle": "A", "dayTitle": "B"})";
    const std::string stream = withName("<script>alert('x')</script> & co") + "\nnot json\n" + state + "\n";
    const HostOutcome o = runHost({"play", "workout", "--attributes", attributes.string(), "--presentation",
                                   "lock-screen", "--format", "png", "--out", (dir.path / "strip").string()},
                                  stream);
    EXPECT_EQ(o.status, 65) << o.err;
    EXPECT_TRUE(fs::exists(dir.path / "strip" / "1.png"));
    EXPECT_FALSE(fs::exists(dir.path / "strip" / "2.png"));
    EXPECT_GT(fs::file_size(dir.path / "strip" / "3.png"), 1000u);
    std::ifstream in(dir.path / "strip" / "index.html");
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<img src=\"3.png\""), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; co"), std::string::npos);
    EXPECT_EQ(playWorkout({"--format", "png"}, state).status, 64);
}

TEST(Timeline, AsJsonOneObjectPerEntry) {
    const HostOutcome o = runHost({"--time-zone", "UTC", "--locale", "en_US", "timeline", "--format", "json",
                                   "--emoji", "\"\t", "--now", "2026-03-29T00:30:00+01:00"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<nlohmann::json> lines;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0]["date"], "2026-03-28T23:30:00+00:00");
    EXPECT_EQ(lines[0]["time"].get<std::string>().rfind("11:30", 0), 0u); // ICU chooses the space before PM
    EXPECT_EQ(lines[0]["emoji"], "\"\t");
    EXPECT_EQ(lines.back(), nlohmann::json::parse(R"({"reload":"atEnd"})"));
}
