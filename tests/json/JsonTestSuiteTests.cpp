// A public conformance suite for JSON readers: each y_ text must be accepted, each n_
// text rejected as malformed, and each i_ text answered either way without a crash.
// Every text is decoded as the plan-download attributes, which read nothing, so the
// answer is the reader's alone.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// A field as a record would see it: its type, its number's form, bits and sign of
// zero, or its string.
std::string fieldOf(const platform::JsonScalar& field) {
    std::string out = std::to_string(int(field.type));
    if (field.type == platform::JsonType::number) {
        const bool negativeZero =
            field.form == platform::NumberForm::integer && field.int64 == 0 && field.text.starts_with('-');
        out += ":" + std::to_string(int(field.form)) + ":" + std::to_string(field.uint64) +
               (negativeZero ? ":-0" : "");
    } else if (field.type == platform::JsonType::string) {
        out += ":" + std::string(field.text);
    } else if (field.type == platform::JsonType::boolean) {
        out += field.boolean ? ":true" : ":false";
    }
    return out;
}

// Every value of an accepted text as the walk reads it, written as it stands in the text.
void collectValues(const platform::JsonDocument& document, platform::JsonValue value,
                   std::vector<std::string>& raws) {
    raws.emplace_back(document.raw(value));
    for (platform::JsonValue child : value.children())
        collectValues(document, child, raws);
}

} // namespace

// The fast read (simdjson's DOM parser, fields straight from its values) and the walk
// that keeps offsets must read every value alike wherever the fast read answers, and
// the fast read accepts nothing the walk refuses: each suite text, and numbers at the
// edges of each form.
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
    // The fast read accepts no text the walk refuses; whether the walk accepts it.
    auto accepted = [](const std::string& text) {
        const bool walked = !platform::JsonDocument(text).error();
        EXPECT_TRUE(walked || !platform::JsonFieldRead(text).parsed()) << text.substr(0, 80);
        return walked;
    };
    for (const std::string& text : texts) {
        if (!accepted(text))
            continue;
        const platform::JsonDocument walked(text);
        // Each of its values, as the fields of one object (64 at most, which a record
        // finds by the bits of one word), must read alike both ways wherever the fast
        // read answers.
        std::vector<std::string> raws;
        collectValues(walked, walked.root(), raws);
        for (size_t first = 0; first < raws.size(); first += 64) {
            const size_t count = std::min<size_t>(64, raws.size() - first);
            std::vector<std::string> names;
            std::string object = "{";
            for (size_t i = 0; i < count; ++i) {
                names.push_back("k" + std::to_string(i));
                object += (i ? ",\"" : "\"") + names.back() + "\":" + raws[first + i];
            }
            object += "}";
            std::vector<std::string_view> views(names.begin(), names.end());
            std::vector<platform::json_detail::KeyPrint> prints(views.begin(), views.end());
            prints.emplace_back().size = SIZE_MAX;
            const platform::json_detail::KeyList keys{prints.data(), views.data(), count};
            std::vector<platform::JsonScalar> fast(count), slow(count);
            uint64_t fastFound = 0, slowFound = 0;
            if (!accepted(object)) // one level too deep
                continue;
            const platform::JsonDocument document(object);
            platform::json_detail::readFields(document.root(), keys, slow.data(), slowFound);
            const platform::JsonFieldRead read(object);
            if (!read.parsed() || !read.readFields(keys, fast.data(), fastFound))
                continue; // left to the walk
            ASSERT_EQ(fastFound, slowFound) << object.substr(0, 80);
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(fieldOf(fast[i]), fieldOf(slow[i])) << raws[first + i].substr(0, 80);
        }
    }
}
