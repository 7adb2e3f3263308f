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

namespace {

// A read text as a list of its values, without offsets or number texts: what the
// two ways of reading must agree on.
std::string valuesOf(const platform::JsonDocument& document) {
    if (document.error())
        return "malformed";
    std::string out;
    auto visit = [&](auto& self, platform::JsonValue value) -> void {
        const platform::JsonNode& n = value.node();
        out += std::to_string(int(n.type)) + "|" + std::string(n.key) + "|" + std::to_string(n.end) + "|";
        if (n.type == platform::JsonType::number) {
            out += std::to_string(int(n.form)) + ":" + std::to_string(n.uint64); // the value's bits
        } else if (n.type == platform::JsonType::string) {
            out += n.text;
        } else if (n.type == platform::JsonType::boolean) {
            out += n.boolean ? "true" : "false";
        }
        out += "\n";
        for (platform::JsonValue child : value.children())
            self(self, child);
    };
    visit(visit, document.root());
    return out;
}

} // namespace

// The fast read (simdjson's DOM parser) and the walk that keeps offsets must give every
// text the same values and the same verdict: each suite text, and numbers at the edges
// of each form.
TEST(JsonTestSuite, TheFastReadAndTheSourceWalkAgree) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "[0,-0]",
                                      R"({"a":"-0","b":0})",
                                      "0.0",
                                      "-0.0",
                                      "0e0",
                                      "1E2",
                                      "1e-400",
                                      "2.47e-324",
                                      "4.9e-324",
                                      "1.7976931348623157e308",
                                      "9223372036854775807",
                                      "-9223372036854775808",
                                      "9223372036854775808",
                                      "-9223372036854775809",
                                      "18446744073709551615",
                                      "18446744073709551616",
                                      "1e400",
                                      "-1e400",
                                      "0.1000000000000000055511151231257827021181583404541015625",
                                      "1.00000000000000011102230246251565404236316680908203125",
                                      "12345678901234567890.123456789",
                                      "3.14159265358979323846264338327950288419716939937510",
                                      R"({"a":1,"a":[true,null,"x\u00e9"],"b":{"c":{}}})",
                                      "[[[[]]]]",
                                      R"("\ud83d\ude00")",
                                      std::string(1025, '[') + std::string(1025, ']'),
                                      std::string(1024, '[') + std::string(1024, ']')};
    for (const auto& entry : std::filesystem::directory_iterator(testdata() / "json-test-suite/test_parsing"))
        if (entry.path().extension() == ".json")
            texts.push_back(readFile(entry.path()));
    for (const std::string& text : texts) {
        const std::string fast = valuesOf(platform::JsonDocument(text, platform::JsonDetail::values));
        const std::string walked = valuesOf(platform::JsonDocument(text, platform::JsonDetail::source));
        EXPECT_EQ(fast, walked) << text.substr(0, 80);
    }
}
