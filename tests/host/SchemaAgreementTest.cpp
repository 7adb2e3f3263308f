// The printed schemas agree with decode: Debian's python3-jsonschema validates a corpus
// of valid records and mutants, and must reach decode's verdict on every one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/Files.hpp"
#include "tests/support/RunHost.hpp"

using nlohmann::ordered_json;
using testing_support::runHost;
using testing_support::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

const ordered_json workoutState = ordered_json::parse(
    R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": "Bench Press",
        "currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg",
        "currentExerciseThumbnailURL": "", "progressFraction": 0.35})");
const ordered_json planState = ordered_json::parse(
    R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": false})");
const ordered_json workoutAttributes = ordered_json::parse(R"({"workoutTitle": "A", "dayTitle": "B"})");

// The record and its mutants: each key missing, null, of another type, an integer
// just outside the 64-bit range; and extra keys.
std::vector<std::string> mutants(const ordered_json& valid) {
    std::vector<std::string> out{valid.dump()};
    for (const auto& [key, value] : valid.items()) {
        ordered_json m = valid;
        m.erase(key);
        out.push_back(m.dump());
        for (const char* replacement : {"null", "\"x\"", "[]", "{}", "true", "1.5", "9223372036854775808",
                                        "-9223372036854775809", "9223372036854775807"}) {
            std::string text = valid.dump();
            const std::string field = "\"" + key + "\":" + value.dump();
            text.replace(text.find(field), field.size(), "\"" + key + "\":" + replacement);
            out.push_back(text);
        }
    }
    ordered_json extra = valid;
    extra["unknownKey"] = {{"nested", ordered_json::array({1, "x"})}};
    out.push_back(extra.dump());
    out.push_back("[]");
    out.push_back("\"text\"");
    return out;
}

std::vector<std::string> envelopes(const ordered_json& state, const ordered_json& attributes) {
    const ordered_json update = {
        {"aps", {{"timestamp", 1767225600}, {"event", "update"}, {"content-state", state}}}};
    std::vector<std::string> out;
    auto with = [&](const std::function<void(ordered_json&)>& change) {
        ordered_json e = update;
        change(e["aps"]);
        out.push_back(e.dump());
    };
    with([](ordered_json&) {});
    with([&](ordered_json& a) {
        a["event"] = "start";
        a["attributes-type"] = "T";
        a["attributes"] = attributes;
    });
    with([](ordered_json& a) {
        a["event"] = "start";
        a["attributes-type"] = "T";
    });
    with([&](ordered_json& a) {
        a["event"] = "start";
        a["attributes"] = attributes;
    });
    with([](ordered_json& a) {
        a["event"] = "end";
        a.erase("content-state");
        a["dismissal-date"] = 5;
    });
    with([](ordered_json& a) { a["dismissal-date"] = 5; });
    with([](ordered_json& a) { a["event"] = "pause"; });
    with([](ordered_json& a) { a["event"] = 1; });
    with([](ordered_json& a) { a.erase("event"); });
    with([](ordered_json& a) { a.erase("timestamp"); });
    with([](ordered_json& a) { a.erase("content-state"); });
    with([](ordered_json& a) { a["timestamp"] = "1"; });
    with([](ordered_json& a) { a["timestamp"] = 1.5; });
    with([](ordered_json& a) { a["timestamp"] = nullptr; });
    with([](ordered_json& a) { a["stale-date"] = 1767226200; });
    with([](ordered_json& a) { a["stale-date"] = "later"; });
    with([](ordered_json& a) { a["relevance-score"] = 0.5; });
    with([](ordered_json& a) { a["relevance-score"] = 1.5; });
    with([](ordered_json& a) { a["relevance-score"] = -0.1; });
    with([](ordered_json& a) { a["alert"] = {{"title", "T"}, {"body", "B"}, {"sound", "x"}}; });
    with([](ordered_json& a) { a["alert"] = {{"title", "T"}}; });
    with([](ordered_json& a) { a["alert"] = "T"; });
    with([](ordered_json& a) { a["content-state"] = ordered_json::array(); });
    with([](ordered_json& a) { a["extra"] = {{"x", 1}}; });
    // Attributes are read on a start only, and take what the attributes' decoder takes.
    with([](ordered_json& a) { a["attributes"] = 0; });
    with([](ordered_json& a) {
        a["event"] = "start";
        a["attributes-type"] = "T";
        a["attributes"] = 0;
    });
    with([](ordered_json& a) {
        a["event"] = "end";
        a["attributes-type"] = 1;
    });
    // Each of the state's mutants as the content state, its text kept as written.
    ordered_json placeholder = update;
    placeholder["aps"]["content-state"] = "@state@";
    const std::string outer = placeholder.dump();
    for (const std::string& s : mutants(state)) {
        std::string text = outer;
        text.replace(text.find("\"@state@\""), 9, s);
        out.push_back(text);
    }
    out.push_back(R"({"aps": []})");
    out.push_back(R"({"other": 1})");
    out.push_back(R"([])");
    return out;
}

} // namespace

TEST(Schema, AgreesWithDecodeUnderPythonJsonschema) {
    if (std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0) {
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
            FAIL() << "python3-jsonschema is not installed (tools/setup.sh installs it)";
        GTEST_SKIP() << "python3-jsonschema is not installed: run tools/setup.sh";
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> corpus{
        {"workout-state", mutants(workoutState)},
        {"workout-attributes", mutants(workoutAttributes)},
        {"plan-download-state", mutants(planState)},
        {"plan-download-attributes", mutants(planState)},
        {"workout-push", envelopes(workoutState, workoutAttributes)},
        {"plan-download-push", envelopes(planState, planState)},
    };
    TemporaryFolder dir;
    ordered_json cases = ordered_json::array();
    size_t valid = 0, invalid = 0;
    for (const auto& [record, texts] : corpus) {
        const auto schema = runHost({"schema", record});
        ASSERT_EQ(schema.status, 0) << schema.err;
        std::ofstream(dir.path / (record + ".json")) << schema.out;
        for (const std::string& text : texts) {
            const bool decodes = runHost({"decode", record}, text).status == 0;
            (decodes ? valid : invalid) += 1;
            cases.push_back({{"record", record}, {"text", text}, {"decodes", decodes}});
        }
    }
    EXPECT_GT(valid, 20u);
    EXPECT_GT(invalid, 100u);
    std::ofstream(dir.path / "cases.json") << cases.dump();
    std::ofstream(dir.path / "check.py") << R"(import json, sys, jsonschema
folder = sys.argv[1]
cases = json.load(open(folder + "/cases.json"))
validators = {}
for c in cases:
    if c["record"] not in validators:
        schema = json.load(open(folder + "/" + c["record"] + ".json"))
        jsonschema.Draft202012Validator.check_schema(schema)
        validators[c["record"]] = jsonschema.Draft202012Validator(schema)
    valid = validators[c["record"]].is_valid(json.loads(c["text"]))
    if valid != c["decodes"]:
        print("%s: schema says %s, decode says %s: %s" % (c["record"], valid, c["decodes"], c["text"]))
)";
    const std::string command = "python3 " + (dir.path / "check.py").string() + " " + dir.path.string() +
                                " > " + (dir.path / "disagreements.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.path / "disagreements.txt");
    const std::string disagreements((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(disagreements, "");
}
