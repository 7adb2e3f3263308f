#pragma once
// The home-screen widget's entries: a placeholder, a snapshot and hourly timelines.
#include <cstdint>
#include <functional>
#include <optional>

#include "home_widget/ConfigurationAppIntent.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/widgets/Executor.hpp"
#include "platform/widgets/Timeline.hpp"

namespace mavelo {

struct SimpleEntry {
    platform::Date date;
    ConfigurationAppIntent configuration;
};

struct Provider {
    using Intent = ConfigurationAppIntent;
    using Entry = SimpleEntry;

    // At once, dated now, with a fresh intent: always the default emoji.
    SimpleEntry placeholder(const platform::TimelineProviderContext& context) const;
    // Dated now, with the placed widget's intent.
    platform::Task<SimpleEntry> snapshot(const ConfigurationAppIntent& configuration,
                                         const platform::TimelineProviderContext& context) const;
    // Five entries an hour apart from now, all with the placed widget's intent; asks again at the end.
    platform::Task<platform::Timeline<SimpleEntry>>
    timeline(const ConfigurationAppIntent& configuration,
             const platform::TimelineProviderContext& context) const;
};

// The date `hours` hours after `from`, or none when the calendar cannot give one.
using HoursLater = std::function<std::optional<platform::Date>(int64_t hours, platform::Date from)>;

// The timeline's entries at hour offsets 0 to 4 from `now`. An entry is never made from a missing
// date: the timeline ends at the last date the calendar gave, so the platform asks again once that
// entry's date has passed.
platform::Timeline<SimpleEntry>
hourlyTimeline(platform::Date now, const ConfigurationAppIntent& configuration, const HoursLater& hoursLater);

} // namespace mavelo
