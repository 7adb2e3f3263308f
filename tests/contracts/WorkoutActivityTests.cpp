// The workout records: their JSON form, decoding failures, equality, hashing and keys.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/Hasher.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "tests/contracts/ContractTestSupport.hpp"

using namespace contract_test;
using mavelo::WorkoutActivityAttributes;
using platform::decodeJson;
using platform::encodeJson;
using State = WorkoutActivityAttributes::ContentState;
using Kind = platform::DecodingError::Kind;

namespace {

const Fields exercise = {{"elapsedSeconds", "754"},
                         {"restSecondsRemaining", "0"},
                         {"currentExerciseName", "\"Bench Press\""},
                         {"currentSetInfo", "\"Set 2 of 4\""},
                         {"currentSetTarget", "\"8 reps, 60 kg\""},
                         {"currentExerciseThumbnailURL", "\"\""},
                         {"progressFraction", "0.35"}};
const State exerciseState{754, 0, "Bench Press", "Set 2 of 4", "8 reps, 60 kg", "", 0.35};

const Fields resting = {{"elapsedSeconds", "812"},           {"restSecondsRemaining", "45"},
                        {"currentExerciseName", "\"Rest\""}, {"currentSetInfo", "\"—\""},
                        {"currentSetTarget", "\"—\""},       {"currentExerciseThumbnailURL", "\"\""},
                        {"progressFraction", "0.4"}};
const State restingState{812, 45, "Rest", "—", "—", "", 0.4};

State exerciseWith(double progressFraction) {
    State state = exerciseState;
    state.progressFraction = progressFraction;
    return state;
}

// Fields with one more occurrence of a key, at the end.
Fields appended(Fields fields, std::string key, std::string literal) {
    fields.emplace_back(std::move(key), std::move(literal));
    return fields;
}

// Every text is read by both readers: simdjson, and the fallback that takes over when
// an integer literal anywhere goes beyond 64 bits.
std::vector<std::string> bothReaders(const std::string& object) {
    return {object, throughFallback(object)};
}

} // namespace

TEST(WorkoutContentState, ExamplesDecodeInAnyKeyOrderAndEncodeInTableOrder) {
    const std::pair<Fields, State> examples[] = {{exercise, exerciseState}, {resting, restingState}};
    for (const auto& [fields, state] : examples) {
        std::vector<Fields> orders;
        for (size_t shift = 0; shift < fields.size(); ++shift) {
            Fields rotated = fields;
            std::rotate(rotated.begin(), rotated.begin() + shift, rotated.end());
            orders.push_back(rotated);
        }
        orders.emplace_back(fields.rbegin(), fields.rend());
        for (const Fields& order : orders) {
            auto decoded = decodeJson<State>(object(order));
            ASSERT_TRUE(decoded) << object(order) << ": " << decoded.error().describe();
            EXPECT_EQ(*decoded, state) << object(order);
        }
        auto encoded = encodeJson(state);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(*encoded, object(fields));
        auto again = decodeJson<State>(*encoded);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, state);
    }
    // As the host app may write it, with spaces.
    auto spaced = decodeJson<State>(
        R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": "Bench Press", )"
        R"("currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
        R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, exerciseState);
}

TEST(WorkoutContentState, DecodingFailsForTheFirstBadKeyInPositionOrder) {
    Fields progressFirst = exercise;
    std::rotate(progressFirst.begin(), progressFirst.end() - 1, progressFirst.end());
    const struct Case {
        const char* what;
        Fields fields;
        Kind kind;
        const char* key;
        const char* description;
    } cases[] = {
        {"no progressFraction", with(exercise, "progressFraction", {}), Kind::keyMissing, "progressFraction",
         R"("progressFraction": key missing)"},
        {"no elapsedSeconds, no progressFraction",
         with(with(exercise, "progressFraction", {}), "elapsedSeconds", {}), Kind::keyMissing,
         "elapsedSeconds", R"("elapsedSeconds": key missing)"},
        {"null", with(exercise, "elapsedSeconds", "null"), Kind::valueNull, "elapsedSeconds",
         R"("elapsedSeconds": value null)"},
        {"string for an integer", with(exercise, "elapsedSeconds", "\"754\""), Kind::wrongType,
         "elapsedSeconds", R"("elapsedSeconds": wrong type (expected a whole number, found a string))"},
        {"array for an integer", with(exercise, "elapsedSeconds", "[754]"), Kind::wrongType, "elapsedSeconds",
         R"("elapsedSeconds": wrong type (expected a whole number, found an array))"},
        {"fraction", with(exercise, "elapsedSeconds", "1.5"), Kind::numberDoesNotFit, "elapsedSeconds",
         R"("elapsedSeconds": number does not fit (1.5 is not a whole number))"},
        {"exponent", with(exercise, "elapsedSeconds", "1e2"), Kind::numberDoesNotFit, "elapsedSeconds",
         R"("elapsedSeconds": number does not fit (1e2 is written with a fraction or an exponent))"},
        {"whole with a fraction part", with(exercise, "restSecondsRemaining", "3.0"), Kind::numberDoesNotFit,
         "restSecondsRemaining",
         R"("restSecondsRemaining": number does not fit (3.0 is written with a fraction or an exponent))"},
        {"2^63", with(exercise, "elapsedSeconds", "9223372036854775808"), Kind::numberDoesNotFit,
         "elapsedSeconds",
         R"("elapsedSeconds": number does not fit (9223372036854775808 is outside the 64-bit range))"},
        {"beyond 64 bits", with(exercise, "elapsedSeconds", "100000000000000000000"), Kind::numberDoesNotFit,
         "elapsedSeconds",
         R"("elapsedSeconds": number does not fit (100000000000000000000 is outside the 64-bit range))"},
        {"just below -2^63", with(exercise, "restSecondsRemaining", "-9223372036854775809"),
         Kind::numberDoesNotFit, "restSecondsRemaining",
         R"("restSecondsRemaining": number does not fit (-9223372036854775809 is outside the 64-bit range))"},
        {"number for a text", with(exercise, "currentExerciseName", "5"), Kind::wrongType,
         "currentExerciseName", R"("currentExerciseName": wrong type (expected a string, found a number))"},
        {"object for a text", with(exercise, "currentSetTarget", "{}"), Kind::wrongType, "currentSetTarget",
         R"("currentSetTarget": wrong type (expected a string, found an object))"},
        {"string for the fraction", with(exercise, "progressFraction", "\"0.35\""), Kind::wrongType,
         "progressFraction", R"("progressFraction": wrong type (expected a number, found a string))"},
        {"boolean for the fraction", with(exercise, "progressFraction", "false"), Kind::wrongType,
         "progressFraction", R"("progressFraction": wrong type (expected a number, found a boolean))"},
        {"null fraction", with(exercise, "progressFraction", "null"), Kind::valueNull, "progressFraction",
         R"("progressFraction": value null)"},
        {"two bad keys", with(with(exercise, "progressFraction", "\"x\""), "currentSetInfo", "null"),
         Kind::valueNull, "currentSetInfo", R"("currentSetInfo": value null)"},
        {"the bad key written first is not the first bad key",
         with(with(progressFirst, "progressFraction", "\"x\""), "restSecondsRemaining", {}), Kind::keyMissing,
         "restSecondsRemaining", R"("restSecondsRemaining": key missing)"},
        {"duplicate key, the last occurrence bad", appended(exercise, "elapsedSeconds", "\"754\""),
         Kind::wrongType, "elapsedSeconds",
         R"("elapsedSeconds": wrong type (expected a whole number, found a string))"},
    };
    for (const Case& c : cases) {
        for (const std::string& text : bothReaders(object(c.fields))) {
            auto decoded = decodeJson<State>(text);
            ASSERT_FALSE(decoded) << c.what << ": " << text;
            const platform::DecodingError& e = decoded.error();
            EXPECT_EQ(e.kind, c.kind) << c.what;
            EXPECT_EQ(e.key, c.key) << c.what;
            EXPECT_EQ(e.codingPath, std::vector<std::string>{c.key}) << c.what;
            EXPECT_EQ(e.describe(), c.description) << c.what << ": " << text;
        }
    }
}

TEST(WorkoutContentState, AValueThatIsNotAnObjectIsTheWrongType) {
    const struct Case {
        const char* text;
        const char* description;
    } cases[] = {
        {"[]", "wrong type (expected an object, found an array)"},
        {"[100000000000000000000]", "wrong type (expected an object, found an array)"},
        {"null", "wrong type (expected an object, found null)"},
        {R"("Bench Press")", "wrong type (expected an object, found a string)"},
        {"754", "wrong type (expected an object, found a number)"},
    };
    for (const Case& c : cases) {
        auto decoded = decodeJson<State>(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error().kind, Kind::wrongType) << c.text;
        EXPECT_EQ(decoded.error().key, "") << c.text;
        EXPECT_EQ(decoded.error().describe(), c.description) << c.text;
    }
}

TEST(WorkoutContentState, DecodesWhatTheMappingAllows) {
    State named = exerciseState;
    named.currentExerciseName = "Café 😃";
    const struct Case {
        const char* what;
        Fields fields;
        State expected;
    } cases[] = {
        {"an extra key is ignored", with(exercise, "heartRate", "[128, {\"zone\": 3}]"), exerciseState},
        {"a key spelled with an escape is the same key",
         appended(with(exercise, "elapsedSeconds", {}), "elapsed\\u0053econds", "754"), exerciseState},
        {"the last occurrence of a key counts",
         appended(with(exercise, "elapsedSeconds", "\"x\""), "elapsedSeconds", "754"), exerciseState},
        {"the last occurrence of a long key counts",
         appended(with(exercise, "currentExerciseThumbnailURL", "1"), "currentExerciseThumbnailURL", "\"\""),
         exerciseState},
        {"a key that differs from a read key only in its middle is another key",
         [] {
             Fields fields = exercise;
             fields.insert(fields.begin(), {"currentExxxxxxxxxxxbnailURL", "1"});
             return fields;
         }(),
         exerciseState},
        {"a long key that differs from a read key only past its second word is another key",
         [] {
             Fields fields = exercise;
             fields.insert(fields.begin() + 6, {"currentExerciseTxxxbnailURL", "1"});
             return fields;
         }(),
         exerciseState},
        {"escapes in a text", with(exercise, "currentExerciseName", R"("Caf\u00e9 \ud83d\ude03")"), named},
        {"a whole number for the fraction", with(exercise, "progressFraction", "1"), exerciseWith(1.0)},
        {"a fraction beyond 64 bits", with(exercise, "progressFraction", "100000000000000000000"),
         exerciseWith(1e20)},
        {"a fraction of 2^63", with(exercise, "progressFraction", "9223372036854775808"),
         exerciseWith(9223372036854775808.0)},
        {"a negative zero fraction", with(exercise, "progressFraction", "-0.0"), exerciseWith(-0.0)},
        {"a fraction written -0 keeps its sign", with(exercise, "progressFraction", "-0"),
         exerciseWith(-0.0)},
        {"the sign of the last occurrence counts",
         appended(with(exercise, "progressFraction", "-0"), "progressFraction", "0"), exerciseWith(0.0)},
        {"a -0 elsewhere leaves a zero fraction positive",
         appended(with(exercise, "progressFraction", "0"), "laps", "[-0, {\"progressFraction\": -0}]"),
         exerciseWith(0.0)},
        {"a fraction correctly rounded",
         with(exercise, "progressFraction", "0.1000000000000000055511151231257827"), exerciseWith(0.1)},
    };
    for (const Case& c : cases) {
        for (const std::string& text : bothReaders(object(c.fields))) {
            auto decoded = decodeJson<State>(text);
            ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().describe();
            EXPECT_EQ(*decoded, c.expected) << c.what << ": " << text;
            EXPECT_EQ(bitsOf(decoded->progressFraction), bitsOf(c.expected.progressFraction)) << c.what;
        }
    }
}

TEST(WorkoutContentState, ValuesOutsideTheirMeaningDecodeAndEncodeUnchanged) {
    for (const char* text : {
             R"({"elapsedSeconds":0,"restSecondsRemaining":-30,"currentExerciseName":"","currentSetInfo":"",)"
             R"("currentSetTarget":"","currentExerciseThumbnailURL":"","progressFraction":1.7})",
             R"({"elapsedSeconds":-9223372036854775808,"restSecondsRemaining":9223372036854775807,)"
             R"("currentExerciseName":"rest","currentSetInfo":"-","currentSetTarget":" ",)"
             R"("currentExerciseThumbnailURL":"not a url","progressFraction":-1e-300})",
         }) {
        auto decoded = decodeJson<State>(text);
        ASSERT_TRUE(decoded) << text << ": " << decoded.error().describe();
        auto encoded = encodeJson(*decoded);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(*encoded, text);
    }
}

TEST(WorkoutContentState, ANonFiniteFractionFailsToEncodeNamingTheKey) {
    const struct Case {
        double value;
        const char* description;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(),
         R"("progressFraction": cannot be encoded (NaN has no JSON form))"},
        {std::numeric_limits<double>::infinity(),
         R"("progressFraction": cannot be encoded (infinity has no JSON form))"},
        {-std::numeric_limits<double>::infinity(),
         R"("progressFraction": cannot be encoded (infinity has no JSON form))"},
    };
    for (const Case& c : cases) {
        auto encoded = encodeJson(exerciseWith(c.value));
        ASSERT_FALSE(encoded) << c.value;
        EXPECT_EQ(encoded.error().key, "progressFraction");
        EXPECT_EQ(encoded.error().describe(), c.description);
        // Into a kept buffer: the failure leaves what it held.
        std::string kept = "{\"shown\":1}";
        EXPECT_FALSE(encodeJson(exerciseWith(c.value), kept)) << c.value;
        EXPECT_EQ(kept, "{\"shown\":1}");
    }
}

TEST(WorkoutContentState, EqualStatesAreEqualAndHashAlike) {
    auto named = [](std::string name) {
        State state = exerciseState;
        state.currentExerciseName = std::move(name);
        return state;
    };
    State angstromSign = restingState, angstromLetter = restingState;
    angstromSign.currentSetInfo = "\u212B";   // ANGSTROM SIGN, a singleton decomposition
    angstromLetter.currentSetInfo = "\u00C5"; // its NFC form
    State splitAB = exerciseState, splitA = exerciseState;
    splitAB.currentSetInfo = "ab", splitAB.currentSetTarget = "c";
    splitA.currentSetInfo = "a", splitA.currentSetTarget = "bc";
    const struct Case {
        const char* what;
        State a, b;
        bool equal;
    } cases[] = {
        {"zeros of both signs", exerciseWith(0.0), exerciseWith(-0.0), true},
        {"precomposed and decomposed é", named("Caf\u00e9"), named("Cafe\u0301"), true},
        {"Å as a sign and as a letter", angstromSign, angstromLetter, true},
        {"texts differ in case", named("Rest"), named("rest"), false},
        {"é and e", named("Caf\u00e9"), named("Cafe"), false},
        {"texts split differently over two fields", splitAB, splitA, false},
        {"fractions one step apart", exerciseWith(0.35), exerciseWith(std::nextafter(0.35, 1.0)), false},
        {"elapsed seconds differ", exerciseState,
         [] {
             State s = exerciseState;
             s.elapsedSeconds = -754;
             return s;
         }(),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
        EXPECT_EQ(c.a.hashValue() == c.b.hashValue(), c.equal) << c.what;
        EXPECT_EQ(c.a.hashValue(42) == c.b.hashValue(42), c.equal) << c.what;
        EXPECT_EQ(std::hash<State>{}(c.a) == std::hash<State>{}(c.b), c.equal) << c.what;
    }
    std::unordered_set<State> states{named("Caf\u00e9"), named("Cafe\u0301"), named("Rest")};
    EXPECT_EQ(states.size(), 2u);
}

TEST(WorkoutContentState, ANaNFractionIsUnequalEvenToItself) {
    const State state = exerciseWith(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(state == state);
    EXPECT_TRUE(state != state);
    EXPECT_EQ(state.hashValue(), state.hashValue());
}

TEST(WorkoutContentState, HashValueIsTheFeedFinalisedWithTheSeed) {
    State state = exerciseWith(-0.0);
    state.currentExerciseName = "Cafe\u0301";
    state.restSecondsRemaining = -1;
    for (uint64_t seed : {uint64_t(0), uint64_t(7), ~uint64_t(0)}) {
        platform::Hasher expected(seed);
        expected.combine(754);
        expected.combine(~uint64_t(0));
        expected.combineText("Caf\u00e9");
        expected.combineText("Set 2 of 4");
        expected.combineText("8 reps, 60 kg");
        expected.combineText("");
        expected.combine(0); // +0.0 in place of -0.0
        platform::Hasher fed(seed);
        state.hashInto(fed);
        const uint64_t value = expected.finalize();
        EXPECT_EQ(fed.finalize(), value) << seed;
        EXPECT_EQ(state.hashValue(seed), value) << seed;
    }
    EXPECT_EQ(state.hashValue(), state.hashValue(0));
    EXPECT_NE(state.hashValue(), state.hashValue(1));
}

TEST(WorkoutActivityAttributes, DecodesAndEncodesTheExample) {
    auto decoded = decodeJson<WorkoutActivityAttributes>(
        R"({"dayTitle": "Week 2, Day 3", "workoutTitle": "Upper Body A", "weekIndex": 2})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->workoutTitle, "Upper Body A");
    EXPECT_EQ(decoded->dayTitle, "Week 2, Day 3");
    auto encoded = encodeJson(*decoded);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, R"({"workoutTitle":"Upper Body A","dayTitle":"Week 2, Day 3"})");
}

TEST(WorkoutActivityAttributes, DecodingFailsForTheFirstBadKey) {
    const struct Case {
        const char* text;
        const char* description;
    } cases[] = {
        {R"({"workoutTitle": "Upper Body A"})", R"("dayTitle": key missing)"},
        {R"({"dayTitle": 3})", R"("workoutTitle": key missing)"},
        {R"({"workoutTitle": null, "dayTitle": 3})", R"("workoutTitle": value null)"},
        {R"({"workoutTitle": "Upper Body A", "dayTitle": ["Week 2"]})",
         R"("dayTitle": wrong type (expected a string, found an array))"},
        {R"(["Upper Body A", "Week 2, Day 3"])", "wrong type (expected an object, found an array)"},
    };
    for (const Case& c : cases) {
        auto decoded = decodeJson<WorkoutActivityAttributes>(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error().describe(), c.description) << c.text;
    }
}

TEST(WorkoutCodingKeys, LookUpByExactTextOnly) {
    using AttributeKeys = WorkoutActivityAttributes::CodingKeys;
    using StateKeys = State::CodingKeys;
    const struct Case {
        const char* text;
        std::optional<int> attributePosition, statePosition;
    } cases[] = {
        {"workoutTitle", 0, {}},
        {"dayTitle", 1, {}},
        {"WorkoutTitle", {}, {}},
        {"title", {}, {}},
        {"elapsedSeconds", {}, 0},
        {"currentExerciseThumbnailURL", {}, 5},
        {"currentExerciseThumbnailUrl", {}, {}},
        {"progressFraction", {}, 6},
        {"progressFraction ", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        auto attributeKey = AttributeKeys::fromString(c.text);
        auto stateKey = StateKeys::fromString(c.text);
        EXPECT_EQ(attributeKey ? std::optional<int>(attributeKey->position) : std::nullopt,
                  c.attributePosition)
            << c.text;
        EXPECT_EQ(stateKey ? std::optional<int>(stateKey->position) : std::nullopt, c.statePosition)
            << c.text;
    }
    for (int i : {-1, 0, 1, 6, 7}) {
        EXPECT_FALSE(AttributeKeys::fromInt(i)) << i;
        EXPECT_FALSE(StateKeys::fromInt(i)) << i;
    }
    for (int position = 0; position <= StateKeys::progressFraction; ++position) {
        const StateKeys key(static_cast<StateKeys::Case>(position));
        EXPECT_FALSE(key.intValue());
        EXPECT_EQ(StateKeys::fromString(key.stringValue()), key);
        EXPECT_NE(key.description().find(key.stringValue()), std::string::npos);
        EXPECT_NE(key.debugDescription().find(key.stringValue()), std::string::npos);
    }
    EXPECT_FALSE(AttributeKeys(AttributeKeys::dayTitle).intValue());
    EXPECT_EQ(AttributeKeys(AttributeKeys::dayTitle).stringValue(), "dayTitle");
}
