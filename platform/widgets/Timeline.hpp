#pragma once
// Timelines: the dated entries a home-screen widget shows, and when to ask for the next ones.
#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.hpp"
#include "platform/ui/View.hpp"

namespace platform {

// An entry is shown from its date on. Its relevance is left to the default (none).
template <class E>
concept TimelineEntry = std::copy_constructible<E> && requires(const E& entry) {
    { entry.date } -> std::convertible_to<Date>;
};

// When the platform asks the provider for a new timeline.
class TimelineReloadPolicy {
  public:
    enum class Kind { atEnd, after, never };

    static const TimelineReloadPolicy atEnd; // once the last entry's date has passed
    static const TimelineReloadPolicy never;
    static TimelineReloadPolicy after(Date date) { return TimelineReloadPolicy(Kind::after, date); }

    Kind kind() const { return kind_; }
    std::optional<Date> date() const { return date_; }
    // "atEnd", "never" or "after(<ISO 8601 in UTC>)".
    std::string name() const;

    friend bool operator==(const TimelineReloadPolicy&, const TimelineReloadPolicy&) = default;

  private:
    TimelineReloadPolicy(Kind kind, std::optional<Date> date) : kind_(kind), date_(date) {}
    Kind kind_;
    std::optional<Date> date_;
};

inline const TimelineReloadPolicy TimelineReloadPolicy::atEnd{Kind::atEnd, std::nullopt};
inline const TimelineReloadPolicy TimelineReloadPolicy::never{Kind::never, std::nullopt};

template <TimelineEntry Entry> struct Timeline {
    std::vector<Entry> entries; // in date order
    TimelineReloadPolicy policy;

    Timeline(std::vector<Entry> entries, TimelineReloadPolicy policy)
        : entries(std::move(entries)), policy(policy) {}
};

enum class WidgetFamily { systemSmall, systemMedium, systemLarge };

// What the platform tells a provider about the place it asks for.
struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemSmall;
    Size displaySize{170, 170};
    bool isPreview = false;
};

} // namespace platform
