// Push payloads through decode, and an activity's life played from a stream of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/stream/ActivityStream.hpp"
#include "platform/foundation/PushPayload.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/RunHost.hpp"

using testing_support::HostOutcome;
using testing_support::readFile;
using testing_support::runHost;
using testing_support::TemporaryFolder;
using testing_support::writeFile;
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
                               envelope(R"("timestamp": 250, "event": "end", "dismissal-date": 900)") +
                               "\n" +              // 7 ended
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

// Of payloads sharing a timestamp, an older one is told of the last one applied.
TEST(Play, AnIgnoredPayloadNamesTheLastLineThatAppliedTheNewerTimestamp) {
    const HostOutcome o = playWorkout(
        {"--format", "json"}, update(100) + "\n" + update(100, withName("Rest")) + "\n" + update(50) + "\n");
    std::istringstream in(o.out);
    std::string line;
    for (int i = 0; i < 3; ++i)
        std::getline(in, line);
    const nlohmann::json third = nlohmann::json::parse(line);
    EXPECT_EQ(third["status"], "ignored");
    EXPECT_EQ(third["lastTimestamp"], 100);
    EXPECT_EQ(third["lastTimestampLine"], 2);
}

TEST(Play, StatusAndSummary) {
    struct Case {
        const char* name;
        std::string stream;
        int status;
        std::string summary;
    } cases[] = {
        {"ignored lines do not fail", update(2) + "\n" + update(1) + "\n", 0,
         "1 applied, 0 unchanged, 1 ignored, 0 rejected, 0 stale, not ended\n"},
        {"a line over 4096 bytes", state + "\n" + withName(std::string(5000, 'x')) + "\n", 65,
         "1 applied, 0 unchanged, 0 ignored, 1 rejected, 0 stale, not ended\n"},
        {"one JSON array over several lines",
         "[\n" + update(1) + ",\n" + update(2, withName("Rest")) + "\n]\n", 0,
         "2 applied, 0 unchanged, 0 ignored, 0 rejected, 0 stale, not ended\n"},
        {"an array with a bad element", "[" + state + ", 3]", 65,
         "1 applied, 0 unchanged, 0 ignored, 1 rejected, 0 stale, not ended\n"},
        {"an end older than the last payload applied is ignored",
         update(200) + "\n" + envelope(R"("timestamp": 100, "event": "end")") + "\n" +
             update(300, withName("Rest")) + "\n",
         0, "2 applied, 0 unchanged, 1 ignored, 0 rejected, 0 stale, not ended\n"},
        {"a stale-date equal to the next timestamp has passed",
         update(100, state, R"(, "stale-date": 150)") + "\n" + update(150, withName("Rest")) + "\n", 0,
         "2 applied, 0 unchanged, 0 ignored, 0 rejected, 1 stale, not ended\n"},
        {"an unchanged update without a stale-date clears it",
         update(100, state, R"(, "stale-date": 150)") + "\n" + update(120) + "\n" +
             update(200, withName("Rest")) + "\n",
         0, "2 applied, 1 unchanged, 0 ignored, 0 rejected, 0 stale, not ended\n"},
        {"a first line that opens an array makes the whole input one array", "[1]\n" + update(1) + "\n", 65,
         "0 applied, 0 unchanged, 0 ignored, 1 rejected, 0 stale, not ended\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostOutcome o = playWorkout({}, c.stream);
        EXPECT_EQ(o.status, c.status) << o.err;
        ASSERT_GE(o.out.size(), c.summary.size());
        EXPECT_EQ(o.out.substr(o.out.size() - c.summary.size()), c.summary) << o.out;
    }
}

// Each line says what changed since the state shown before; the summary counts each verdict apart.
TEST(Play, TextSaysWhatChanged) {
    const std::string stream = update(100, state, R"(, "stale-date": 100)") + "\n" + // 1
                               update(101, withName("Rest")) + "\n" +                // 2 stale 1
                               update(102, withName("Rest")) + "\n" +                // 3
                               update(99) + "\n" +                                   // 4
                               "{\"elapsedSeconds\": 1}\n" +                         // 5
                               envelope(R"("timestamp": 103, "event": "end", "content-state": )" +
                                        withName("Done") + R"(, "dismissal-date": 900)") + // 6
                               "\n";
    const HostOutcome o = playWorkout({}, stream);
    EXPECT_EQ(o.status, 65);
    EXPECT_EQ(o.out, "line 1 applied: " + encodedState + "\n" +
                         "line 2 stale: the state of line 1 went stale at 100\n"
                         "line 2 applied: currentExerciseName \"Bench Press\" → \"Rest\"\n"
                         "line 3 unchanged\n"
                         "line 4 ignored: timestamp 99 is older than 102 of line 3\n"
                         "line 6 ended at 103, dismissed at 900: currentExerciseName \"Rest\" → \"Done\"\n"
                         "2 applied, 1 unchanged, 1 ignored, 1 rejected, 1 stale, ended at line 6\n");
    EXPECT_EQ(o.err, "line 5: error: \"restSecondsRemaining\": key missing\n");

    // --verbose shows every state whole.
    const HostOutcome verbose =
        playWorkout({"--verbose"}, update(1) + "\n" + update(2, withName("Rest")) + "\n");
    EXPECT_NE(verbose.out.find("line 2 applied: " + encodedState.substr(0, 40)), std::string::npos)
        << verbose.out;
}

// Keys that come and go, nested values and escapes, as the diff names them.
TEST(Play, StateChangesKeyByKey) {
    const struct Case {
        const char* before;
        const char* after;
        const char* changes;
    } cases[] = {
        {R"({"a":1,"b":"x"})", R"({"a":1,"b":"x"})", ""},
        {R"({"a":1,"b":"x, y"})", R"({"a":2,"b":"x, y"})", "a 1 → 2"},
        {R"({"a":{"c":[1,"}"]},"b":0.5})", R"({"a":{"c":[1,"]"]},"b":0.5})",
         R"(a {"c":[1,"}"]} → {"c":[1,"]"]})"},
        {R"({"a":1})", R"({"b":"q\"}"})", R"(b - → "q\"}", a 1 → -)"},
    };
    host::StateMembers scratch;
    for (const Case& c : cases) {
        std::string out;
        host::appendStateChanges(out, c.before, c.after, scratch);
        EXPECT_EQ(out, c.changes) << c.before << " " << c.after;
    }
}

// Without --attributes, a stream that begins with a start brings them.
TEST(Play, AttributesFromTheStreamsStart) {
    const std::string start = envelope(R"("timestamp": 1, "event": "start", "attributes-type": "A", )"
                                       R"("attributes": {"workoutTitle": "Legs", "dayTitle": "Day 1"}, )"
                                       R"("content-state": )" +
                                       state);
    const std::string badStart = envelope(R"("timestamp": 1, "event": "start", "attributes-type": "A", )"
                                          R"("attributes": {"workoutTitle": "Legs"}, "content-state": )" +
                                          state);
    const struct Case {
        const char* name;
        std::string stream;
        int status;
        const char* said;
    } cases[] = {
        {"a start first", "\n" + start + "\n" + update(2, withName("Rest")) + "\n", 0, "line 3 applied: "},
        {"an update first", update(1) + "\n" + start + "\n", 64, "the stream begins with a start"},
        {"a bare state first", state + "\n", 64, "(line 1 is not one)"},
        {"nothing", "", 64, "(it is empty)"},
        {"a start that does not decode", badStart + "\n" + update(2) + "\n", 65,
         "aps.attributes.dayTitle: key missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostOutcome o = runHost({"play", "workout"}, c.stream);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE((o.out + o.err).find(c.said), std::string::npos) << o.out << o.err;
    }
    // With a presentation, the start's attributes are drawn.
    const HostOutcome tree = runHost({"play", "workout", "--presentation", "lock-screen"}, start + "\n");
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_NE(tree.out.find("Text(verbatim: \"Day 1\")"), std::string::npos) << tree.out;
}

// What a picture loses is said once, at the first line it happened on.
TEST(Play, FindingsOncePerDistinctFinding) {
    const std::string longName = withName(std::string(400, 'W'));
    std::string stream;
    for (int i = 0; i < 3; ++i) {
        std::string next = longName;
        next.replace(next.find("754"), 3, std::to_string(754 + i));
        stream += update(i, next) + "\n";
    }
    const HostOutcome o = playWorkout({"--presentation", "lock-screen", "--audit", "none"}, stream);
    EXPECT_EQ(o.status, 0) << o.err;
    // Cut off at the bottom, and the name truncated: each said at line 1 alone.
    EXPECT_EQ(o.err.rfind("line 1: warning: overflow: workout lock-screen: content is ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("\nline 1: warning: truncated: workout lock-screen: Text \"WWW"), std::string::npos)
        << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
}

// Play says of each picture what render says of the same state, the audits included, each
// line at the first line of the stream it happens on; --audit and --strict as for render.
TEST(Play, FindingsAsRenderSaysThem) {
    TemporaryFolder dir;
    const fs::path attributes = dir.path / "attributes.json";
    writeFile(attributes, R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})");
    std::string ticked = state, target = state;
    ticked.replace(ticked.find("754"), 3, "755"); // the clock a fixed-size text shows changes
    target.replace(target.find("8 reps, 60 kg"), 13, "10 reps, 50 kg");
    // The sample's link is cut by the Lock Screen's edge and too small; its fainter texts are
    // low in contrast; the clock keeps its size.
    const std::string stream = update(1, state) + "\n" + update(2, ticked) + "\n" + update(3, target) + "\n";
    const auto warnings = [](const std::string& err, const std::string& prefix) {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    };
    // What render says of a state, each line as play would say it at `line`.
    const auto rendered = [&](const std::string& shown, std::vector<std::string> arguments, size_t line) {
        writeFile(dir.path / "state.json", shown);
        arguments.insert(arguments.begin(),
                         {"--locale", "en_US", "render", "workout", "lock-screen", "--attributes",
                          attributes.string(), "--state", (dir.path / "state.json").string()});
        const HostOutcome r = runHost(arguments);
        std::vector<std::string> lines = warnings(r.err, "warning: ");
        for (std::string& l : lines)
            l.insert(0, "line " + std::to_string(line) + ": ");
        return lines;
    };
    const std::string png = (dir.path / "render.png").string(), strip = (dir.path / "strip").string();
    const struct Case {
        const char* name;
        std::vector<std::string> play, render;
        int status;
    } cases[] = {
        {"text", {}, {}, 0},
        {"png: the contrast read off the frames",
         {"--format", "png", "--out", strip},
         {"--format", "png", "--scale", "2", "--out", png},
         0},
        {"--audit none: what is lost alone", {"--audit", "none"}, {"--audit", "none"}, 0},
        {"--audit contrast,targets", {"--audit", "contrast,targets"}, {"--audit", "contrast,targets"}, 0},
        {"--strict", {"--strict"}, {"--strict"}, 1},
        {"--strict=all", {"--strict=all"}, {"--strict=all"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--locale",       "en_US",        "play",
                                              "workout",        "--attributes", attributes.string(),
                                              "--presentation", "lock-screen"};
        arguments.insert(arguments.end(), c.play.begin(), c.play.end());
        const HostOutcome o = runHost(arguments, stream);
        EXPECT_EQ(o.status, c.status) << o.err;
        std::vector<std::string> expected = rendered(state, c.render, 1);
        ASSERT_FALSE(expected.empty());
        // Line 2 says nothing new; line 3 only the contrast of the new text, if that audit runs.
        for (std::string& l : rendered(target, c.render, 3))
            if (l.find("10 reps, 50 kg") != std::string::npos)
                expected.push_back(l);
        EXPECT_EQ(warnings(o.err, "line "), expected) << o.err;
    }
    const std::string contrast =
        "line 3: warning: low contrast: workout lock-screen: element 8, Text \"10 reps";
    EXPECT_NE(runHost({"--locale", "en_US", "play", "workout", "--attributes", attributes.string(),
                       "--presentation", "lock-screen"},
                      stream)
                  .err.find(contrast),
              std::string::npos);

    // --strict counts the findings of what is drawn (none here), and a rejected line still
    // ends the play with 65; the options' values are checked as render checks them.
    const std::string plan =
        R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": false})";
    const struct Exit {
        std::vector<std::string> arguments;
        std::string stream;
        int status;
        std::string said;
    } exits[] = {
        {{"play", "plan-download", "--presentation", "compact-leading", "--strict"}, plan, 0, ""},
        {{"play", "plan-download", "--presentation", "lock-screen", "--strict"}, plan, 1, "low contrast"},
        {{"play", "plan-download", "--presentation", "lock-screen", "--strict"},
         plan + "\n{}\n",
         65,
         "line 2: error: "},
        {{"play", "plan-download", "--presentation", "lock-screen", "--strict", "--audit", "none"},
         plan,
         0,
         ""},
        {{"play", "plan-download", "--audit", "sizes"}, plan, 64, "--audit: 'sizes' is not an audit"},
        {{"play", "plan-download", "--strict=some"}, plan, 64, "--strict: 'some' is not all"},
    };
    for (const Exit& e : exits) {
        std::vector<std::string> arguments = e.arguments;
        arguments.insert(arguments.begin(), {"--locale", "en_US"});
        const HostOutcome o = runHost(arguments, e.stream);
        EXPECT_EQ(o.status, e.status) << e.arguments.back() << ": " << o.err;
        if (e.said.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_NE(o.err.find(e.said), std::string::npos) << o.err;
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
    EXPECT_NE(html.find("line 2, rejected: "), std::string::npos) << "a rejected line is a caption";
    EXPECT_EQ(playWorkout({"--format", "png"}, state).status, 64);
}

// The filmstrip as a browser's parser reads it: a wrapping grid of pictures at their size
// in points, one state in N drawn with --every N, every ignored and stale line captioned.
TEST(Play, FilmstripKeepsOneFrameInN) {
    TemporaryFolder dir;
    std::string stream = update(0, state, R"(, "stale-date": 3)") + "\n";
    for (int i = 1; i <= 6; ++i)
        stream += update(i * 10L, withName("Set " + std::to_string(i))) + "\n";
    stream += update(5) + "\n"; // line 8, ignored
    const fs::path strip = dir.path / "strip";
    const HostOutcome o = playWorkout(
        {"--presentation", "lock-screen", "--format", "png", "--every", "3", "--out", strip.string()},
        stream);
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<std::string> pngs;
    for (const auto& entry : fs::directory_iterator(strip))
        if (entry.path().extension() == ".png")
            pngs.push_back(entry.path().filename().string());
    std::sort(pngs.begin(), pngs.end());
    EXPECT_EQ(pngs, (std::vector<std::string>{"1.png", "4.png", "7.png"}));

    const fs::path parsed = dir.path / "parsed.txt";
    const std::string script =
        "import html.parser, sys\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(s):\n"
        "        super().__init__(); s.out = []; s.caption = False\n"
        "    def handle_starttag(s, tag, attrs):\n"
        "        a = dict(attrs)\n"
        "        if tag == 'img': s.out.append('img %s %s %s' % (a['src'], a['width'], a['height']))\n"
        "        if tag == 'figcaption': s.caption = True; s.out.append('')\n"
        "    def handle_endtag(s, tag):\n"
        "        if tag == 'figcaption': s.caption = False\n"
        "    def handle_data(s, data):\n"
        "        if s.caption: s.out[-1] += data\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
        "open(sys.argv[2], 'w').write('\\n'.join(p.out))\n";
    writeFile(dir.path / "parse.py", script);
    ASSERT_EQ(std::system(("python3 '" + (dir.path / "parse.py").string() + "' '" +
                           (strip / "index.html").string() + "' '" + parsed.string() + "'")
                              .c_str()),
              0);
    const std::string read = readFile(parsed);
    EXPECT_NE(read.find("img 1.png 3"), std::string::npos) << read; // a width in points, not pixels
    EXPECT_NE(read.find("line 2: the state of line 1 went stale at 1970-01-01T00:00:03+00:00"),
              std::string::npos)
        << read;
    EXPECT_NE(read.find("line 4, applied, 1970-01-01T00:00:30+00:00 (since line 1)"), std::string::npos)
        << read;
    EXPECT_NE(read.find("currentExerciseName \"Bench Press\" → \"Set 3\""), std::string::npos) << read;
    EXPECT_NE(read.find("line 8, ignored: "), std::string::npos) << read;
    const std::string page = readFile(strip / "index.html");
    EXPECT_NE(page.find("flex-wrap:wrap"), std::string::npos);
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
