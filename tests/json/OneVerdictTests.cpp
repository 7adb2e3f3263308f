// One reader, one verdict: the same bytes get the same kind, path and message whatever
// else the text holds, and a push payload's envelope follows the README's rules.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "contracts/PlanDownloadActivity.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "platform/foundation/PushPayload.hpp"

using platform::ErrorKind;
using PlanState = mavelo::PlanDownloadActivityAttributes::ContentState;

// A zero written with a fraction or an exponent is no whole number, whether or not the
// text also holds a number simdjson keeps no value of (once read by a second reader).
TEST(OneVerdict, AZeroWithAFractionDoesNotFitAWholeNumberWhateverElseTheTextHolds) {
    const std::string zeros[] = {"0.0", "-0.0", "0e0", "1e-400", "2.47e-324"};
    const std::string others[] = {"", R"(,"x":18446744073709551616)", R"(,"x":1e400)", R"(,"x":[-1e400])"};
    for (const std::string& zero : zeros) {
        for (const std::string& other : others) {
            const std::string text = R"({"progressPercent":50,"completedCount":)" + zero +
                                     R"(,"totalCount":1,"isComplete":true)" + other + "}";
            auto decoded = platform::decodeJson<PlanState>(text);
            ASSERT_FALSE(decoded) << text;
            EXPECT_EQ(decoded.error().describe(), "\"completedCount\": number does not fit (" + zero +
                                                      " is written with a fraction or an exponent)")
                << text;
        }
    }
    // "-0" is a whole literal.
    auto negativeZero = platform::decodeJson<PlanState>(
        R"({"progressPercent":50,"completedCount":-0,"totalCount":1,"isComplete":true,"x":1e400})");
    ASSERT_TRUE(negativeZero) << negativeZero.error().describe();
    EXPECT_EQ(negativeZero->completedCount, 0);
}

TEST(OneVerdict, ASyntaxErrorAfterANumberBeyondADoubleIsMalformedJsonAtItsPlace) {
    const struct Case {
        const char* text;
        const char* description;
    } cases[] = {
        {R"({"x":1e400x})", "malformed JSON at line 1, column 11: invalid literal; expected '}'"},
        {R"({"x":1e400.5})", "malformed JSON at line 1, column 11: invalid literal; expected '}'"},
        {"{\"x\":\n 18446744073709551616 1}",
         "malformed JSON at line 2, column 23: unexpected number literal; expected '}'"},
        {R"({"x":1e400e1})", "malformed JSON at line 1, column 11: invalid literal; expected '}'"},
    };
    for (const Case& c : cases) {
        auto decoded = platform::decodeJson<PlanState>(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error().kind, ErrorKind::malformed) << c.text;
        EXPECT_EQ(decoded.error().describe(), c.description) << c.text;
    }
}

TEST(OneVerdict, EveryKindHasOnePrintedName) {
    const std::pair<ErrorKind, const char*> names[] = {
        {ErrorKind::keyMissing, "key missing"},
        {ErrorKind::valueNull, "value null"},
        {ErrorKind::wrongType, "wrong type"},
        {ErrorKind::numberDoesNotFit, "number does not fit"},
        {ErrorKind::malformed, "malformed"},
        {ErrorKind::tooLarge, "too large"},
        {ErrorKind::invalidValue, "invalid value"},
        {ErrorKind::notAllowed, "not allowed"},
        {ErrorKind::cannotBeEncoded, "cannot be encoded"},
        {ErrorKind::ended, "ended"},
    };
    for (const auto& [kind, name] : names)
        EXPECT_STREQ(platform::errorKindName(kind), name);
}

namespace {
const std::string state = R"({"progressPercent":50,"completedCount":1,"totalCount":2,"isComplete":false})";

std::string payload(const std::string& aps) {
    return R"({"aps":{)" + aps + "}}";
}
} // namespace

// Bytes in, exact path, kind and message out (empty path and kind: accepted).
TEST(OneVerdict, EnvelopesGetTheirRulesVerdict) {
    const struct Case {
        std::string text;
        const char* path;
        const char* message; // empty when accepted
    } cases[] = {
        // Attributes are read on a start only; elsewhere they are a key like any other.
        {payload(R"("timestamp":1,"event":"update","attributes":0,"content-state":)" + state), "", ""},
        {payload(R"("timestamp":1,"event":"end","attributes":[],"attributes-type":7)"), "", ""},
        {payload(R"("timestamp":1,"event":"start","attributes-type":"A","attributes":0,"content-state":)" +
                 state),
         "", ""},
        {payload(R"("timestamp":1,"event":"start","attributes-type":"A","content-state":)" + state),
         "aps.attributes", "aps.attributes: key missing"},
        {payload(R"("timestamp":1,"event":"start","attributes":{},"content-state":)" + state),
         "aps.attributes-type", "aps.attributes-type: key missing"},
        // The payload's real fault comes before anything about attributes.
        {payload(R"("timestamp":1,"event":"update","attributes":0)"), "aps.content-state",
         "aps.content-state: key missing"},
        {payload(R"("timestamp":"1","event":"start","attributes":0)"), "aps.timestamp",
         "aps.timestamp: wrong type (expected a whole number, found a string)"},
        // A number beyond a double does not fit, in the score as everywhere.
        {payload(R"("timestamp":1,"event":"end","relevance-score":1e400)"), "aps.relevance-score",
         "aps.relevance-score: number does not fit (beyond the largest double)"},
        {payload(R"("timestamp":1,"event":"end","relevance-score":-1e400)"), "aps.relevance-score",
         "aps.relevance-score: number does not fit (beyond the largest double)"},
        {payload(R"("timestamp":1,"event":"end","relevance-score":1.5)"), "aps.relevance-score",
         "aps.relevance-score: invalid value (expected a number from 0 to 1)"},
        {payload(R"("timestamp":0.0,"event":"end")"), "aps.timestamp",
         "aps.timestamp: number does not fit (0.0 is not a whole number of seconds in the 64-bit range)"},
    };
    for (const Case& c : cases) {
        auto envelope = platform::push::readEnvelope(c.text);
        if (*c.message == '\0') {
            EXPECT_TRUE(envelope) << c.text << ": " << envelope.error().message;
            continue;
        }
        ASSERT_FALSE(envelope) << c.text;
        EXPECT_EQ(envelope.error().path, c.path) << c.text;
        EXPECT_EQ(envelope.error().message, c.message) << c.text;
    }
}

TEST(OneVerdict, AStartsAttributesComeBackAsOneLineOfJson) {
    auto envelope =
        platform::push::readEnvelope(payload("\"timestamp\":1,\"event\":\"start\",\"attributes-type\":\"A\","
                                             "\"attributes\":{\n \"workoutTitle\": \"A\",\n "
                                             "\"x\": 1e400},\"content-state\":" +
                                             state));
    ASSERT_TRUE(envelope) << envelope.error().message;
    EXPECT_EQ(envelope->attributes, R"({"workoutTitle":"A","x":1e400})");
}

// The JSON text counts toward the limit, not the line ending a saved file has after it.
TEST(OneVerdict, APayloadsFinalLineEndingDoesNotCountTowardItsSize) {
    std::string text = payload(R"("timestamp":1,"event":"end","pad":")");
    text.insert(text.size() - 2, std::string(platform::push::maxPayloadBytes - text.size() - 1, 'x') + "\"");
    ASSERT_EQ(text.size(), platform::push::maxPayloadBytes);
    for (const char* ending : {"", "\n", "\r\n"})
        EXPECT_TRUE(platform::push::readEnvelope(text + ending)) << "ending of " << std::strlen(ending);
    auto over = platform::push::readEnvelope(" " + text + "\n");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "too large (4097 bytes, over the 4096-byte limit of a push payload)");
}
