// Encoding and decoding again gives back every state exactly: integers of the whole
// 64-bit range, texts with anything that needs escaping, and doubles of every magnitude,
// compared bit for bit.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

#include "contracts/PlanDownloadActivity.hpp"
#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "tests/contracts/ContractTestSupport.hpp"

using namespace contract_test;
using platform::decodeJson;
using platform::encodeJson;
using State = mavelo::WorkoutActivityAttributes::ContentState;

namespace {

class Generator {
  public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    int64_t integer() {
        switch (pick(4)) {
        case 0:
            return int64_t(random_());
        case 1:
            return int64_t(pick(2000)) - 1000;
        case 2:
            return pick(2) ? INT64_MIN : INT64_MAX;
        default:
            return int64_t(random_() >> pick(64));
        }
    }

    std::string text() {
        std::string out;
        for (uint64_t n = pick(12); n > 0; --n)
            contract_test::appendUtf8(out, codePoint());
        return out;
    }

    double fraction() {
        static const double special[] = {0.0,
                                         -0.0,
                                         1.0,
                                         0.1,
                                         1.0 / 3,
                                         1.7,
                                         DBL_MIN,
                                         -DBL_MIN,
                                         DBL_MAX,
                                         -DBL_MAX,
                                         std::numeric_limits<double>::denorm_min(),
                                         -std::numeric_limits<double>::denorm_min(),
                                         1e16,
                                         1e-7,
                                         3256937983961036488704.0,
                                         9223372036854775808.0,
                                         -9223372036854775808.0,
                                         18446744073709551616.0,
                                         9007199254740993.0};
        switch (pick(6)) {
        case 0:
            return special[pick(std::size(special))];
        case 1:
            return std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        case 2: // subnormal
            return fromBits((random_() & 0x800FFFFFFFFFFFFFull));
        case 3: // a whole number, around and beyond 2^53
            return std::ldexp(double(random_() >> 11), int(pick(80)));
        default: { // any finite bit pattern
            double value;
            do
                value = fromBits(random_());
            while (!std::isfinite(value));
            return value;
        }
        }
    }

    State state() {
        State s;
        s.elapsedSeconds = integer();
        s.restSecondsRemaining = integer();
        s.currentExerciseName = text();
        s.currentSetInfo = text();
        s.currentSetTarget = text();
        s.currentExerciseThumbnailURL = text();
        s.progressFraction = fraction();
        return s;
    }

  private:
    uint64_t pick(uint64_t n) { return random_() % n; }

    static double fromBits(uint64_t bits) {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    uint32_t codePoint() {
        static const uint32_t special[] = {'"',  '\\', '/',    0,      '\b',   '\f',  '\n',   '\r',   '\t',
                                           0x1F, 0x7F, 0x2028, 0x2029, 0xFEFF, 0x301, 0xFFFD, 0x1F603};
        switch (pick(6)) {
        case 0:
            return special[pick(std::size(special))];
        case 1:
            return uint32_t(pick(0x20));
        case 2:
            return 0x80 + uint32_t(pick(0x800 - 0x80));
        case 3: {
            uint32_t c;
            do
                c = 0x800 + uint32_t(pick(0x10000 - 0x800));
            while (c >= 0xD800 && c <= 0xDFFF);
            return c;
        }
        case 4:
            return 0x10000 + uint32_t(pick(0x110000 - 0x10000));
        default:
            return 0x20 + uint32_t(pick(0x5F));
        }
    }

    std::mt19937_64 random_;
};

} // namespace

TEST(RoundTrip, RandomStatesComeBackExactlyThroughBothReaders) {
    Generator generate(20240611);
    for (int i = 0; i < 20000; ++i) {
        const State state = generate.state();
        auto encoded = encodeJson(state);
        ASSERT_TRUE(encoded) << i;
        for (const std::string& text : {*encoded, throughFallback(*encoded)}) {
            auto decoded = decodeJson<State>(text);
            ASSERT_TRUE(decoded) << text << ": " << decoded.error().describe();
            EXPECT_EQ(decoded->elapsedSeconds, state.elapsedSeconds) << text;
            EXPECT_EQ(decoded->restSecondsRemaining, state.restSecondsRemaining) << text;
            // Byte for byte, not merely canonically equivalent.
            EXPECT_EQ(decoded->currentExerciseName, state.currentExerciseName) << text;
            EXPECT_EQ(decoded->currentSetInfo, state.currentSetInfo) << text;
            EXPECT_EQ(decoded->currentSetTarget, state.currentSetTarget) << text;
            EXPECT_EQ(decoded->currentExerciseThumbnailURL, state.currentExerciseThumbnailURL) << text;
            ASSERT_EQ(bitsOf(decoded->progressFraction), bitsOf(state.progressFraction))
                << text << " gave " << decoded->progressFraction;
            EXPECT_EQ(encodeJson(*decoded).value(), *encoded);
        }
    }
}

TEST(RoundTrip, RandomPlanDownloadStatesComeBackExactly) {
    using PlanState = mavelo::PlanDownloadActivityAttributes::ContentState;
    Generator generate(7);
    for (int i = 0; i < 2000; ++i) {
        const PlanState state{generate.integer(), generate.integer(), generate.integer(), i % 2 == 0};
        auto encoded = encodeJson(state);
        ASSERT_TRUE(encoded);
        auto decoded = decodeJson<PlanState>(*encoded);
        ASSERT_TRUE(decoded) << *encoded << ": " << decoded.error().describe();
        EXPECT_EQ(*decoded, state) << *encoded;
    }
}
