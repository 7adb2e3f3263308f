#pragma once
// What every workout presentation shows, derived from the content state alone. Pure functions: no
// clock, no locale, no platform; the views call them anew on every render and only place the results.
#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/WorkoutActivity.hpp"

namespace mavelo::WorkoutDisplayValues {

using State = WorkoutActivityAttributes::ContentState;

// An exercise name equal to this marks a rest period.
inline constexpr std::string_view restMarker = "Rest";
// A set info or set target equal to this (U+2014 EM DASH) counts as nothing to show.
inline constexpr std::string_view dashPlaceholder = "\xE2\x80\x94";

// True exactly when the exercise name is "Rest" (canonical equivalence, case-sensitive, no trimming).
bool isResting(const State& state);

// The seconds every clock shows: the rest left while resting, else the elapsed time.
int64_t clockSeconds(const State& state);

// Minutes and seconds as "%02d:%02d" gives them, both truncated toward zero, so negative
// values keep their sign in each field: -5 is "00:-5", -65 is "-1:-5", 6000 is "100:00".
std::string clockText(int64_t seconds);

// The action button's localization key: "Skip rest" while resting, else "Log Set".
std::string actionTitle(const State& state);

// False for an empty set info or one equal to the dash placeholder.
bool showsSetInfo(const State& state);
// The same test on the set target, independent of the set info.
bool showsSetTarget(const State& state);

// trackWidth × fraction, with a negative or NaN product giving 0. No upper clamp.
double progressFillWidth(double trackWidth, double fraction);

} // namespace mavelo::WorkoutDisplayValues
