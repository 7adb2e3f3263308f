#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "workout/display/WorkoutDisplayValues.hpp"

using namespace mavelo;
namespace values = mavelo::WorkoutDisplayValues;
using State = WorkoutActivityAttributes::ContentState;

namespace {

State workoutState(std::string name, int64_t elapsed, int64_t rest) {
    State state;
    state.elapsedSeconds = elapsed;
    state.restSecondsRemaining = rest;
    state.currentExerciseName = std::move(name);
    state.currentSetInfo = "Set 2 of 4";
    state.currentSetTarget = "8 reps, 60 kg";
    state.progressFraction = 0.35;
    return state;
}

std::string printfClock(long long seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
    return buffer;
}

} // namespace

TEST(WorkoutDisplayValues, OnlyTheExactNameRestSwitchesClockAndAction) {
    struct Case {
        const char* name;
        int64_t elapsed, rest;
        bool resting;
        const char* clock;
        const char* action;
    };
    const Case cases[] = {
        {"Rest", 1234, 90, true, "01:30", "Skip rest"},
        {"Bench Press", 1234, 90, false, "20:34", "Log Set"},
        {"rest", 1234, 90, false, "20:34", "Log Set"},
        {"REST", 1234, 90, false, "20:34", "Log Set"},
        {"Rest ", 1234, 90, false, "20:34", "Log Set"},
        {" Rest", 1234, 90, false, "20:34", "Log Set"},
        {"", 1234, 90, false, "20:34", "Log Set"},
        // The rest seconds never switch the clock by themselves, whatever their value.
        {"Rest", 1234, 0, true, "00:00", "Skip rest"},
        {"Rest", 1234, -5, true, "00:-5", "Skip rest"},
        {"Squat", 754, 0, false, "12:34", "Log Set"},
        {"Squat", 754, -5, false, "12:34", "Log Set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\", rest " + std::to_string(c.rest));
        const State state = workoutState(c.name, c.elapsed, c.rest);
        EXPECT_EQ(values::isResting(state), c.resting);
        EXPECT_EQ(values::clockSeconds(state), c.resting ? c.rest : c.elapsed);
        EXPECT_EQ(values::clockText(values::clockSeconds(state)), c.clock);
        EXPECT_EQ(values::actionTitle(state), c.action);
    }
}

TEST(WorkoutDisplayValues, ClockTextWorkedValues) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00"},     {5, "00:05"},     {61, "01:01"},    {599, "09:59"}, {3599, "59:59"},
        {3600, "60:00"},  {6000, "100:00"}, {-5, "00:-5"},    {-60, "-1:00"}, {-65, "-1:-5"},
        {-600, "-10:00"}, {-59, "00:-59"},  {-3600, "-60:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(values::clockText(seconds), text) << seconds << " seconds";
}

TEST(WorkoutDisplayValues, ClockTextMatchesPrintfWhereMinutesFit32Bits) {
    // Every second around zero, where the sign rules bite...
    for (long long s = -200000; s <= 200000; ++s)
        ASSERT_EQ(values::clockText(s), printfClock(s)) << s << " seconds";
    // ...then a sweep across the whole 32-bit minute range, ends included.
    const long long highest = static_cast<long long>(INT_MAX) * 60 + 59;
    const long long lowest = static_cast<long long>(INT_MIN) * 60 - 59;
    const long long step = 104729; // a prime, so the remainders vary
    for (long long s = lowest; s <= highest - step; s += step)
        ASSERT_EQ(values::clockText(s), printfClock(s)) << s << " seconds";
    for (long long s : {lowest, lowest + 1, highest - 1, highest})
        EXPECT_EQ(values::clockText(s), printfClock(s)) << s << " seconds";
}

TEST(WorkoutDisplayValues, ClockTextBeyond32BitMinutesPrintsThemInFull) {
    const long long firstBeyond = (static_cast<long long>(INT_MAX) + 1) * 60;
    EXPECT_EQ(values::clockText(firstBeyond), "2147483648:00");
    EXPECT_EQ(values::clockText(-firstBeyond - 61), "-2147483649:-1");
    EXPECT_EQ(values::clockText(std::numeric_limits<int64_t>::max()), "153722867280912930:07");
    EXPECT_EQ(values::clockText(std::numeric_limits<int64_t>::min()), "-153722867280912930:-8");
}

TEST(WorkoutDisplayValues, SetInfoAndTargetHideWhenEmptyOrExactlyTheEmDash) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"\xE2\x80\x94", false}, // em dash
        {"\xE2\x80\x94 ", true}, // em dash and a space
        {" \xE2\x80\x94", true},
        {"\xE2\x80\x94\xE2\x80\x94", true},
        {"-", true},            // hyphen-minus
        {"\xE2\x80\x93", true}, // en dash
        {" ", true},            // spaces are content
        {"Set 2 of 4", true},
    };
    for (const auto& [text, shows] : cases) {
        SCOPED_TRACE(std::string("text \"") + text + "\"");
        // Each test looks at its own field only.
        State info = workoutState("Bench Press", 754, 0);
        info.currentSetInfo = text;
        info.currentSetTarget = "";
        EXPECT_EQ(values::showsSetInfo(info), shows);
        EXPECT_FALSE(values::showsSetTarget(info));

        State target = workoutState("Bench Press", 754, 0);
        target.currentSetInfo = "";
        target.currentSetTarget = text;
        EXPECT_EQ(values::showsSetTarget(target), shows);
        EXPECT_FALSE(values::showsSetInfo(target));
    }
}

TEST(WorkoutDisplayValues, ProgressFillWidthOnA200PointTrack) {
    const std::pair<double, double> cases[] = {
        {0, 0},     {-0.5, 0}, {std::nan(""), 0}, {-std::numeric_limits<double>::infinity(), 0},
        {0.5, 100}, {1, 200},  {1.5, 300}};
    for (const auto& [fraction, width] : cases)
        EXPECT_EQ(values::progressFillWidth(200, fraction), width) << "fraction " << fraction;
}
