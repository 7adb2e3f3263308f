// The reader: where a malformed text goes wrong, the nesting limit, long texts and
// string escapes, with numbers simdjson keeps and numbers it leaves to us alike.
#include <gtest/gtest.h>
#include <string>

#include "contracts/PlanDownloadActivity.hpp"
#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/JsonCoding.hpp"

using platform::decodeJson;
using State = mavelo::WorkoutActivityAttributes::ContentState;
using Kind = platform::DecodingError::Kind;

namespace {

std::string stateWithName(const std::string& nameLiteral) {
    return R"({"elapsedSeconds":754,"restSecondsRemaining":0,"currentExerciseName":)" + nameLiteral +
           R"(,"currentSetInfo":"","currentSetTarget":"","currentExerciseThumbnailURL":"","progressFraction":0.35})";
}

// An unread integer literal beyond 64 bits hands the text to the fallback reader.
std::string throughFallback(const std::string& object) {
    return "{\"beyond64Bits\":100000000000000000000," + object.substr(1);
}

std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(JsonReader, SaysWhereAMalformedTextGoesWrong) {
    const struct Case {
        std::string text;
        const char* description;
    } cases[] = {
        {"[1,]", "malformed JSON at line 1, column 4: unexpected ']'; expected '[', '{', or a literal"},
        {R"({"a" 1})", "malformed JSON at line 1, column 6: unexpected number literal; expected ':'"},
        {"{}x", "malformed JSON at line 1, column 3: invalid literal; expected end of input"},
        {"", "malformed JSON at line 1, column 1: unexpected end of input; expected '[', '{', or a literal"},
        {"[01]", "malformed JSON at line 1, column 3: unexpected number literal; expected ']'"},
        // A number beyond a double is valid JSON: the position is that of the real mistake.
        {"[1e400, x]", "malformed JSON at line 1, column 9: invalid literal"},
        // Lines count from 1, and columns count characters, not bytes.
        {"\n\n  {\"é\":x}", "malformed JSON at line 3, column 8: invalid literal"},
        {"[\"😃\", x]", "malformed JSON at line 1, column 7: invalid literal"},
        // A key that no record reads must still be valid JSON.
        {"{\n  \"elapsedSeconds\": 754,\n  \"note\": [1, 2,],\n}",
         "malformed JSON at line 3, column 17: unexpected ']'; expected '[', '{', or a literal"},
        {"[100000000000000000000, 1.5e]",
         "malformed JSON at line 1, column 29: invalid number; expected '+', '-', or digit after exponent"},
        // Strings: control characters, escapes, UTF-8 and surrogates.
        {"[\"a\tb\"]",
         R"(malformed JSON at line 1, column 4: invalid string: control character U+0009 (HT) must be escaped to \u0009 or \t)"},
        {R"(["\x"])",
         "malformed JSON at line 1, column 4: invalid string: forbidden character after backslash"},
        {"[\"a\xff\"]", "malformed JSON at line 1, column 4: invalid string: ill-formed UTF-8 byte"},
        {"[\"\xed\xa0\x80\"]", "malformed JSON at line 1, column 4: invalid string: ill-formed UTF-8 byte"},
        {"[\"\xc0\xaf\"]", "malformed JSON at line 1, column 3: invalid string: ill-formed UTF-8 byte"},
        {R"(["\uD800"])", "malformed JSON at line 1, column 9: invalid string: surrogate U+D800..U+DBFF must "
                          "be followed by U+DC00..U+DFFF"},
        {R"(["\uD83D\u0041"])", "malformed JSON at line 1, column 14: invalid string: surrogate "
                                "U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        {R"(["\uDC00"])", "malformed JSON at line 1, column 8: invalid string: surrogate U+DC00..U+DFFF must "
                          "follow U+D800..U+DBFF"},
        {R"({"\uDFAA":0})", "malformed JSON at line 1, column 8: invalid string: surrogate U+DC00..U+DFFF "
                            "must follow U+D800..U+DBFF; expected string literal"},
        {R"([100000000000000000000,"\uDC00"])", "malformed JSON at line 1, column 30: invalid string: "
                                                "surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
        // Bytes that may stand nowhere in a JSON text.
        {"\xEF\xBB\xBF{}", "malformed JSON at line 1, column 1: byte-order mark before the JSON text"},
        {std::string("{\"a\":1}\0", 8), "malformed JSON at line 1, column 8: NUL byte"},
        {std::string("[\"a\0\"]", 6), "malformed JSON at line 1, column 4: NUL byte"},
    };
    for (const Case& c : cases) {
        auto decoded = decodeJson<State>(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error().kind, Kind::malformed) << c.text;
        EXPECT_EQ(decoded.error().describe(), c.description) << c.text;
    }
}

TEST(JsonReader, AcceptsNestingUpTo1024Levels) {
    for (const std::string& text : {
             repeated("[", 1024) + repeated("]", 1024),
             repeated(R"({"a":)", 1024) + "1" + repeated("}", 1024),
             "[100000000000000000000," + repeated("[", 1023) + repeated("]", 1023) + "]",
         }) {
        auto decoded = decodeJson<mavelo::PlanDownloadActivityAttributes>(text);
        EXPECT_TRUE(decoded) << text.substr(0, 40) << ": " << decoded.error().describe();
    }
}

TEST(JsonReader, RejectsDeeperNestingWithoutExhaustingTheStack) {
    const struct Case {
        const char* what;
        std::string text;
        size_t column;
    } cases[] = {
        {"1025 arrays", repeated("[", 1025) + repeated("]", 1025), 1025},
        {"1025 objects", repeated(R"({"a":)", 1025) + "1" + repeated("}", 1025), 5 * 1024 + 1},
        {"1025 levels in the fallback reader",
         "[100000000000000000000," + repeated("[", 1024) + repeated("]", 1024) + "]", 23 + 1024},
        {"a million arrays", repeated("[", 1000000) + repeated("]", 1000000), 1025},
        {"a million arrays, never closed", repeated("[", 1000000), 1025},
        {"a million objects, never closed", repeated(R"({"a":)", 1000000), 5 * 1024 + 1},
        {"a million arrays in the fallback reader", "[100000000000000000000," + repeated("[", 1000000),
         23 + 1024},
    };
    for (const Case& c : cases) {
        auto decoded = decodeJson<mavelo::PlanDownloadActivityAttributes>(c.text);
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error().describe(), "malformed JSON at line 1, column " + std::to_string(c.column) +
                                                  ": nesting deeper than 1024 levels")
            << c.what;
    }
    // A mistake before the bracket that goes too deep is the one reported.
    auto early = decodeJson<mavelo::PlanDownloadActivityAttributes>("[1,," + repeated("[", 2000));
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().describe(),
              "malformed JSON at line 1, column 4: unexpected ','; expected '[', '{', or a literal");
}

TEST(JsonReader, ReadsLongTexts) {
    const std::string name(1 << 20, 'x');
    std::string text = stateWithName('"' + name + '"');
    // Many fields, and the key read among them twice: the last occurrence counts.
    text.insert(1, R"("currentExerciseName":1,)" + repeated(R"("unread":[1,2,3],)", 10000));
    for (const std::string& t : {text, throughFallback(text)}) {
        auto decoded = decodeJson<State>(t);
        ASSERT_TRUE(decoded) << decoded.error().describe();
        EXPECT_EQ(decoded->currentExerciseName, name);
    }
}

TEST(JsonReader, UnescapesStrings) {
    const struct Case {
        const char* literal;
        std::string text;
    } cases[] = {
        {R"("Caf\u00e9")", "Café"},          {R"("\ud83d\ude03")", "😃"},
        {R"("\uD834\uDD1E")", "\U0001D11E"}, {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("\uFEFF")", "\xEF\xBB\xBF"},     {R"("\/\b\f\n\r\t\"\\")", "/\b\f\n\r\t\"\\"},
        {R"("\\u0041")", "\\u0041"},
    };
    for (const Case& c : cases) {
        const std::string text = stateWithName(c.literal);
        for (const std::string& t : {text, throughFallback(text)}) {
            auto decoded = decodeJson<State>(t);
            ASSERT_TRUE(decoded) << c.literal << ": " << decoded.error().describe();
            EXPECT_EQ(decoded->currentExerciseName, c.text) << c.literal;
        }
    }
}

// The thread's parser grows for a large text and gives that capacity back when the parse ends.
TEST(JsonReader, TheThreadsParserKeepsAtMostOneMebibyteAfterALargeText) {
    const size_t kept = size_t(1) << 20;
    {
        const platform::JsonParse large(stateWithName(R"(")" + std::string(5'000'000, 'y') + R"(")"));
        ASSERT_FALSE(large.error());
        EXPECT_GT(platform::json_detail::threadReaderCapacity(), kept); // the text is in the thread's reader
    }
    EXPECT_LE(platform::json_detail::threadReaderCapacity(), kept);
    auto after = decodeJson<State>(stateWithName(R"("Squat")"));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->currentExerciseName, "Squat");
}

TEST(JsonReader, TwoLiveParsesOnOneThreadKeepTheirOwnValues) {
    // The first parse uses the thread's parser; a second made while it lives must not
    // overwrite the strings the first one's decoder reads.
    const platform::JsonParse first(stateWithName(R"("Bench Press")"));
    const platform::JsonParse second(stateWithName(R"(")" + std::string(5'000'000, 'y') + R"(")"));
    ASSERT_FALSE(first.error());
    ASSERT_FALSE(second.error());
    auto a = State::decode(first.decoder());
    auto b = State::decode(second.decoder());
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a->currentExerciseName, "Bench Press");
    EXPECT_EQ(b->currentExerciseName.size(), 5'000'000u);
    // After both, a parse on this thread still reads correctly.
    auto c = decodeJson<State>(stateWithName(R"("Squat")"));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->currentExerciseName, "Squat");
}

// A whole text that is one number simdjson cannot hold is still a number, read from its
// text, not a malformed text: a record refuses it as the wrong type, attributes that take
// any value take it. Anything after it but space is malformed.
TEST(JsonReader, ReadsAWholeTextThatIsANumberPastTheFastReader) {
    for (const std::string number :
         {"-9223372036854775809", "18446744073709551616", "1e400", "-1e400", "100000000000000000000",
          "1.00000000000000011102230246251565404236316680908203125"}) {
        for (const std::string& text : {number, " " + number + " \n"}) {
            const platform::JsonDocument document(text);
            ASSERT_FALSE(document.error()) << text << ": " << document.error()->reason;
            EXPECT_EQ(document.root().type(), platform::JsonType::number) << text;
            auto decoded = decodeJson<State>(text);
            ASSERT_FALSE(decoded) << text;
            EXPECT_EQ(decoded.error().kind, Kind::wrongType) << text;
            EXPECT_TRUE(decodeJson<mavelo::PlanDownloadActivityAttributes>(text)) << text;
        }
        for (const std::string& text : {number + " x", number + "]", number + " 1"})
            EXPECT_TRUE(platform::JsonDocument(text).error()) << text;
    }
}
