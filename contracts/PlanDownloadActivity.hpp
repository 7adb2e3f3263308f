#pragma once
// The plan-download Live Activity's records: attributes with no fields, and the
// content state that carries the whole progress and is replaced by every update.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/CodingNames.hpp"

namespace mavelo {

struct PlanDownloadActivityAttributes {
    // No cases at all: every lookup gives no key.
    struct CodingKeys {
        enum Case : uint8_t {};
        static std::optional<CodingKeys> fromString(std::string_view) { return std::nullopt; }
        static std::optional<CodingKeys> fromInt(int) { return std::nullopt; }
        std::string_view stringValue() const { return {}; }
        std::optional<int> intValue() const { return std::nullopt; }

      private:
        CodingKeys() = default;
    };

    struct ContentState {
        int64_t progressPercent = 0;
        int64_t completedCount = 0;
        int64_t totalCount = 0;
        bool isComplete = false;

        struct CodingKeys {
            enum Case : uint8_t { progressPercent, completedCount, totalCount, isComplete };
            static constexpr std::string_view allStringValues[] = {"progressPercent", "completedCount",
                                                                   "totalCount", "isComplete"};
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

        friend bool operator==(const ContentState&, const ContentState&) = default;

        void hashInto(platform::Hasher& hasher) const;
        uint64_t hashValue() const;
        uint64_t hashValue(uint64_t seed) const;

        static platform::Result<ContentState, platform::DecodingError>
        decode(const platform::JsonDecoder& decoder);
        platform::Status<platform::EncodingError> encode(platform::JsonEncoder& encoder) const;
    };

    // Reads nothing: any JSON value decodes to the one value of this type.
    static platform::Result<PlanDownloadActivityAttributes, platform::DecodingError>
    decode(const platform::JsonDecoder& decoder);
    // Always the empty object.
    platform::Status<platform::EncodingError> encode(platform::JsonEncoder& encoder) const;
};

} // namespace mavelo

template <> struct std::hash<mavelo::PlanDownloadActivityAttributes::ContentState> {
    size_t operator()(const mavelo::PlanDownloadActivityAttributes::ContentState& state) const {
        return static_cast<size_t>(state.hashValue());
    }
};
