#pragma once
// The workout Live Activity's records: the attributes the host app fixes when it
// starts the activity, and the content state that every update replaces whole.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/CodingNames.hpp"

namespace mavelo {

struct WorkoutActivityAttributes {
    std::string workoutTitle;
    std::string dayTitle;

    struct CodingKeys {
        enum Case : uint8_t { workoutTitle, dayTitle };
        static constexpr std::string_view allStringValues[] = {"workoutTitle", "dayTitle"};
        Case position;
        constexpr CodingKeys(Case c) : position(c) {}

        std::string_view stringValue() const;
        static std::optional<CodingKeys> fromString(std::string_view text);
        std::optional<int> intValue() const { return std::nullopt; }
        static std::optional<CodingKeys> fromInt(int) { return std::nullopt; }
        std::string description() const;
        std::string debugDescription() const;
        void hashInto(platform::Hasher& hasher) const;
        friend bool operator==(CodingKeys a, CodingKeys b) { return a.position == b.position; }
    };

    struct ContentState {
        int64_t elapsedSeconds = 0;
        int64_t restSecondsRemaining = 0;
        std::string currentExerciseName;
        std::string currentSetInfo;
        std::string currentSetTarget;
        std::string currentExerciseThumbnailURL;
        double progressFraction = 0;

        struct CodingKeys {
            enum Case : uint8_t {
                elapsedSeconds,
                restSecondsRemaining,
                currentExerciseName,
                currentSetInfo,
                currentSetTarget,
                currentExerciseThumbnailURL,
                progressFraction
            };
            static constexpr std::string_view allStringValues[] = {
                "elapsedSeconds",   "restSecondsRemaining",        "currentExerciseName", "currentSetInfo",
                "currentSetTarget", "currentExerciseThumbnailURL", "progressFraction"};
            Case position;
            constexpr CodingKeys(Case c) : position(c) {}

            std::string_view stringValue() const;
            static std::optional<CodingKeys> fromString(std::string_view text);
            std::optional<int> intValue() const { return std::nullopt; }
            static std::optional<CodingKeys> fromInt(int) { return std::nullopt; }
            std::string description() const;
            std::string debugDescription() const;
            void hashInto(platform::Hasher& hasher) const;
            friend bool operator==(CodingKeys a, CodingKeys b) { return a.position == b.position; }
        };

        // Texts by canonical equivalence, progressFraction by IEEE equality (0.0 == -0.0, NaN != NaN).
        friend bool operator==(const ContentState& a, const ContentState& b);

        void hashInto(platform::Hasher& hasher) const;
        uint64_t hashValue() const;
        uint64_t hashValue(uint64_t seed) const;

        static platform::Result<ContentState, platform::DecodingError>
        decode(const platform::JsonDecoder& decoder);
        platform::Status<platform::EncodingError> encode(platform::JsonEncoder& encoder) const;
    };

    static platform::Result<WorkoutActivityAttributes, platform::DecodingError>
    decode(const platform::JsonDecoder& decoder);
    platform::Status<platform::EncodingError> encode(platform::JsonEncoder& encoder) const;
};

} // namespace mavelo

template <> struct std::hash<mavelo::WorkoutActivityAttributes::ContentState> {
    size_t operator()(const mavelo::WorkoutActivityAttributes::ContentState& state) const {
        return static_cast<size_t>(state.hashValue());
    }
};
