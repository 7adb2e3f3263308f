// The writer: doubles in the shortest form that reads back to the same value, and
// strings escaped per RFC 8259.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "platform/foundation/JsonWriting.hpp"

using platform::decodeJson;
using State = mavelo::WorkoutActivityAttributes::ContentState;

namespace {

std::string jsonDouble(double value) {
    std::string out;
    platform::appendJsonDouble(out, value);
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out;
    platform::appendJsonString(out, text);
    return out;
}

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The fraction as our reader reads it back from the written literal.
std::optional<double> readBack(const std::string& literal) {
    auto decoded = decodeJson<State>(
        R"({"elapsedSeconds":0,"restSecondsRemaining":0,"currentExerciseName":"","currentSetInfo":"",)"
        R"("currentSetTarget":"","currentExerciseThumbnailURL":"","progressFraction":)" +
        literal + "}");
    if (!decoded)
        return std::nullopt;
    return decoded->progressFraction;
}

// Significant digits of a written number: "1000" has one, "0.0125" three.
size_t significantDigits(const std::string& literal) {
    std::string digits;
    for (char c : literal.substr(0, literal.find_first_of("eE")))
        if (c >= '0' && c <= '9')
            digits += c;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 1;
    return digits.find_last_not_of('0') - first + 1;
}

// The fewest significant digits with which the value reads back, found independently of
// the writer.
size_t fewestDigits(double value) {
    for (int digits = 1; digits < 17; ++digits) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
        if (std::strtod(buffer, nullptr) == value)
            return size_t(digits);
    }
    return 17;
}

} // namespace

TEST(JsonWriter, WritesDoublesInTheShortestFormThatReadsBack) {
    const struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {0.35, "0.35"},
        {-1.5, "-1.5"},
        {1.0, "1"},
        {0.0, "0"},
        {-0.0, "-0.0"}, // "-0" would read back as the integer 0
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        // Between 1e-6 and 1e16, never an exponent; beyond, one without a padding zero.
        {0.0004, "0.0004"},
        {-0.0004, "-0.0004"},
        {0.000001, "0.000001"},
        {0.00012345678901234, "0.00012345678901234"},
        {1e6, "1000000"},
        {1e-7, "1e-7"},
        {1.5e-10, "1.5e-10"},
        {1e15, "1000000000000000"},
        {123456789012345.0, "123456789012345"},
        {9007199254740993.0, "9007199254740992"},
        // From 1e16 on, never a bare run of digits that a reader may take for an
        // integer that does not fit.
        {1e16, "1e+16"},
        {3256937983961036488704.0, "3.2569379839610365e+21"},
        {-3256937983961036488704.0, "-3.2569379839610365e+21"},
        {9223372036854775808.0, "9.223372036854776e+18"},
        {123456789012345680000.0, "1.2345678901234568e+20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonDouble(c.value), c.text) << c.text;
        auto back = readBack(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(bitsOf(*back), bitsOf(c.value)) << c.text;
    }
}

TEST(JsonWriter, RandomDoublesAreShortestAndReadBackExactly) {
    std::mt19937_64 random(1234);
    for (int i = 0; i < 20000; ++i) {
        double value;
        uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const std::string text = jsonDouble(value);
        auto back = readBack(text);
        ASSERT_TRUE(back) << text;
        ASSERT_EQ(bitsOf(*back), bitsOf(value)) << text;
        EXPECT_EQ(significantDigits(text), fewestDigits(value)) << text;
        if (std::fabs(value) >= 1e16) {
            EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
        }
    }
}

TEST(JsonWriter, EscapesStringsPerRfc8259) {
    const struct Case {
        std::string text;
        const char* json;
    } cases[] = {
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\path)", R"("C:\\path")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        // Nothing else is escaped: not DEL, not the solidus, not non-ASCII text.
        {"\x7f/", "\"\x7f/\""},
        {"Café — 😃", "\"Café — 😃\""},
        {"\u2028\u2029\uFEFF", "\"\u2028\u2029\uFEFF\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonString(c.text), c.json);
        auto decoded = decodeJson<State>(
            R"({"elapsedSeconds":0,"restSecondsRemaining":0,"currentExerciseName":)" + jsonString(c.text) +
            R"(,"currentSetInfo":"","currentSetTarget":"","currentExerciseThumbnailURL":"","progressFraction":0})");
        ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().describe();
        EXPECT_EQ(decoded->currentExerciseName, c.text) << c.json;
    }
}

// A record goes out field by field with each text escaped, wherever in it the byte that
// needs the escape falls: in the first eight bytes, in a later word, in the last
// partial word, or in a record longer than the encoder's inline room.
TEST(JsonWriter, WritesEveryFieldOfARecordWithItsTextEscaped) {
    const std::string texts[] = {
        "",          "Bench Press",  "tab\there",           "12345678\"",
        "1234567\\", "Café — 😃\x1f", std::string(200, 'y'), std::string(200, 'x') + "\n",
    };
    for (const std::string& text : texts) {
        const State state{754, -3, text, "Set 2 of 4", text, "", 0.35};
        const auto written = platform::encodeJson(state);
        ASSERT_TRUE(written) << text;
        EXPECT_EQ(*written, R"({"elapsedSeconds":754,"restSecondsRemaining":-3,"currentExerciseName":)" +
                                jsonString(text) + R"(,"currentSetInfo":"Set 2 of 4","currentSetTarget":)" +
                                jsonString(text) +
                                R"(,"currentExerciseThumbnailURL":"","progressFraction":0.35})");
        // The same text into a kept buffer, whatever it held before.
        std::string kept = "{\"stale\":1}";
        ASSERT_TRUE(platform::encodeJson(state, kept)) << text;
        EXPECT_EQ(kept, *written);
    }
}

// Every length a field's text may end a word at, with the byte that needs an escape
// at each place in it (or none): a short text is checked as one gathered word, a
// longer one word by word and then by its last eight bytes.
TEST(JsonWriter, FindsTheByteThatNeedsAnEscapeAtEveryPlaceOfShortTexts) {
    for (size_t length = 0; length <= 20; ++length)
        for (size_t at = 0; at <= length; ++at)
            for (const char special : {'"', '\\', '\n', '\x01', '\x1f', ' ', '\x7f'}) {
                std::string text(length, 'a');
                if (at < length)
                    text[at] = special;
                const State state{1, 2, text, text, "", "", 0.5};
                const auto written = platform::encodeJson(state);
                ASSERT_TRUE(written);
                EXPECT_EQ(
                    *written,
                    R"({"elapsedSeconds":1,"restSecondsRemaining":2,"currentExerciseName":)" +
                        jsonString(text) + R"(,"currentSetInfo":)" + jsonString(text) +
                        R"(,"currentSetTarget":"","currentExerciseThumbnailURL":"","progressFraction":0.5})")
                    << "length " << length << ", byte " << int(special) << " at " << at;
            }
}
