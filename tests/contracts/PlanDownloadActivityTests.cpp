// The plan-download records: their JSON form, decoding failures, equality, hashing and keys.
#include <gtest/gtest.h>
#include <unordered_set>

#include "contracts/PlanDownloadActivity.hpp"
#include "platform/foundation/Hasher.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "tests/contracts/ContractTestSupport.hpp"

using namespace contract_test;
using mavelo::PlanDownloadActivityAttributes;
using platform::decodeJson;
using platform::encodeJson;
using State = PlanDownloadActivityAttributes::ContentState;
using Kind = platform::DecodingError::Kind;

namespace {

const Fields inProgress = {
    {"progressPercent", "40"}, {"completedCount", "4"}, {"totalCount", "10"}, {"isComplete", "false"}};
const Fields finished = {
    {"progressPercent", "100"}, {"completedCount", "10"}, {"totalCount", "10"}, {"isComplete", "true"}};

} // namespace

TEST(PlanDownloadActivityAttributes, DecodesFromAnyValueAndEncodesToTheEmptyObject) {
    for (const char* text : {"{}", R"({"planId": "p-17", "items": [1, 2]})", "[1, 2]", "[]", "null", "0",
                             R"("plan")", "true", "{\"n\": 100000000000000000000}"}) {
        EXPECT_TRUE(decodeJson<PlanDownloadActivityAttributes>(text)) << text;
    }
    auto encoded = encodeJson(PlanDownloadActivityAttributes{});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, "{}");
}

TEST(PlanDownloadActivityAttributes, HaveNoKeys) {
    using Keys = PlanDownloadActivityAttributes::CodingKeys;
    for (const char* text : {"", "progressPercent", "planId"})
        EXPECT_FALSE(Keys::fromString(text)) << text;
    for (int i : {-1, 0, 1})
        EXPECT_FALSE(Keys::fromInt(i)) << i;
}

TEST(PlanDownloadContentState, ExamplesDecodeInAnyKeyOrderAndEncodeInTableOrder) {
    const std::pair<Fields, State> examples[] = {{inProgress, State{40, 4, 10, false}},
                                                 {finished, State{100, 10, 10, true}}};
    for (const auto& [fields, state] : examples) {
        std::vector<Fields> orders;
        for (size_t shift = 0; shift < fields.size(); ++shift) {
            Fields rotated = fields;
            std::rotate(rotated.begin(), rotated.begin() + shift, rotated.end());
            orders.push_back(rotated);
        }
        orders.emplace_back(fields.rbegin(), fields.rend());
        for (const Fields& order : orders) {
            for (const std::string& text : {object(order), throughFallback(object(order))}) {
                auto decoded = decodeJson<State>(text);
                ASSERT_TRUE(decoded) << text << ": " << decoded.error().describe();
                EXPECT_EQ(*decoded, state) << text;
            }
        }
        auto encoded = encodeJson(state);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(*encoded, object(fields));
    }
}

TEST(PlanDownloadContentState, DecodesWhatTheMappingAllows) {
    const struct Case {
        const char* what;
        Fields fields;
        State expected;
    } cases[] = {
        {"an extra key is ignored", with(inProgress, "planId", R"("p-17")"), State{40, 4, 10, false}},
        {"values outside their meaning",
         with(with(inProgress, "progressPercent", "150"), "completedCount", "12"), State{150, 12, 10, false}},
        {"negative counts and complete below 100",
         with(with(inProgress, "totalCount", "-1"), "isComplete", "true"), State{40, 4, -1, true}},
        {"the 64-bit extremes",
         with(with(inProgress, "progressPercent", "-9223372036854775808"), "totalCount",
              "9223372036854775807"),
         State{INT64_MIN, 4, INT64_MAX, false}},
    };
    for (const Case& c : cases) {
        auto decoded = decodeJson<State>(object(c.fields));
        ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().describe();
        EXPECT_EQ(*decoded, c.expected) << c.what;
        auto encoded = encodeJson(*decoded);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(*encoded, object(with(c.fields, "planId", {}))) << c.what;
    }
}

TEST(PlanDownloadContentState, DecodingFailsForTheFirstBadKeyInPositionOrder) {
    const struct Case {
        Fields fields;
        Kind kind;
        const char* description;
    } cases[] = {
        {with(inProgress, "isComplete", {}), Kind::keyMissing, R"("isComplete": key missing)"},
        {with(with(inProgress, "isComplete", {}), "progressPercent", {}), Kind::keyMissing,
         R"("progressPercent": key missing)"},
        {with(inProgress, "isComplete", "1"), Kind::wrongType,
         R"("isComplete": wrong type (expected true or false, found a number))"},
        {with(inProgress, "isComplete", R"("true")"), Kind::wrongType,
         R"("isComplete": wrong type (expected true or false, found a string))"},
        {with(inProgress, "totalCount", "null"), Kind::valueNull, R"("totalCount": value null)"},
        {with(inProgress, "completedCount", "2.5"), Kind::numberDoesNotFit,
         R"("completedCount": number does not fit (2.5 is not a whole number))"},
        {with(inProgress, "progressPercent", "40.0"), Kind::numberDoesNotFit,
         R"("progressPercent": number does not fit (40.0 is written with a fraction or an exponent))"},
        {with(inProgress, "progressPercent", "18446744073709551616"), Kind::numberDoesNotFit,
         R"("progressPercent": number does not fit (18446744073709551616 is outside the 64-bit range))"},
        {with(with(inProgress, "completedCount", "false"), "totalCount", "true"), Kind::wrongType,
         R"("completedCount": wrong type (expected a whole number, found a boolean))"},
    };
    for (const Case& c : cases) {
        for (const std::string& text : {object(c.fields), throughFallback(object(c.fields))}) {
            auto decoded = decodeJson<State>(text);
            ASSERT_FALSE(decoded) << text;
            EXPECT_EQ(decoded.error().kind, c.kind) << text;
            EXPECT_EQ(decoded.error().describe(), c.description) << text;
        }
    }
    auto array = decodeJson<State>("[40, 4, 10, false]");
    ASSERT_FALSE(array);
    EXPECT_EQ(array.error().describe(), "wrong type (expected an object, found an array)");
}

TEST(PlanDownloadContentState, EqualityAndHashCoverEveryField) {
    const State state{40, 4, 10, false};
    EXPECT_EQ(state, (State{40, 4, 10, false}));
    EXPECT_EQ(state.hashValue(), (State{40, 4, 10, false}).hashValue());
    for (const State& other : {State{40, 4, 10, true}, State{41, 4, 10, false}, State{40, 10, 4, false},
                               State{40, 4, 11, false}}) {
        EXPECT_NE(state, other);
        EXPECT_NE(state.hashValue(), other.hashValue());
    }
    std::unordered_set<State> states{state, State{40, 4, 10, false}, State{40, 4, 10, true}};
    EXPECT_EQ(states.size(), 2u);

    // The feed: three words and one byte.
    for (uint64_t seed : {uint64_t(0), uint64_t(99)}) {
        platform::Hasher expected(seed);
        expected.combine(uint64_t(-3));
        expected.combine(4);
        expected.combine(10);
        expected.combineByte(1);
        const State fed{-3, 4, 10, true};
        EXPECT_EQ(fed.hashValue(seed), expected.finalize()) << seed;
    }
}

TEST(PlanDownloadCodingKeys, LookUpByExactTextOnly) {
    using Keys = State::CodingKeys;
    const struct Case {
        const char* text;
        std::optional<int> position;
    } cases[] = {
        {"progressPercent", 0}, {"completedCount", 1}, {"totalCount", 2}, {"isComplete", 3},
        {"TotalCount", {}},     {"totalcount", {}},    {"total", {}},     {"", {}},
    };
    for (const Case& c : cases) {
        auto key = Keys::fromString(c.text);
        EXPECT_EQ(key ? std::optional<int>(key->position) : std::nullopt, c.position) << c.text;
        if (key) {
            EXPECT_EQ(key->stringValue(), c.text);
            EXPECT_FALSE(key->intValue());
            EXPECT_NE(key->description().find(c.text), std::string::npos);
            EXPECT_NE(key->debugDescription().find(c.text), std::string::npos);
        }
    }
    for (int i : {-1, 0, 2, 3, 4})
        EXPECT_FALSE(Keys::fromInt(i)) << i;
}
