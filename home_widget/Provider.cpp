#include "home_widget/Provider.hpp"

#include <vector>

#include "platform/foundation/Calendar.hpp"

namespace mavelo {

SimpleEntry Provider::placeholder(const platform::TimelineProviderContext&) const {
    return SimpleEntry{platform::Date::now(), ConfigurationAppIntent()};
}

platform::Task<SimpleEntry> Provider::snapshot(const ConfigurationAppIntent& configuration,
                                               const platform::TimelineProviderContext&) const {
    return platform::Task<SimpleEntry>([configuration] {
        return SimpleEntry{platform::Date::now(), configuration};
    });
}

platform::Task<platform::Timeline<SimpleEntry>>
Provider::timeline(const ConfigurationAppIntent& configuration,
                   const platform::TimelineProviderContext&) const {
    return platform::Task<platform::Timeline<SimpleEntry>>([configuration] {
        // The user's calendar is read at each step: a change of time zone between steps counts.
        return hourlyTimeline(platform::Date::now(), configuration, [](int64_t hours, platform::Date from) {
            return platform::Calendar::current().date(platform::CalendarComponent::hour, hours, from, false);
        });
    });
}

platform::Timeline<SimpleEntry> hourlyTimeline(platform::Date now,
                                               const ConfigurationAppIntent& configuration,
                                               const HoursLater& hoursLater) {
    std::vector<SimpleEntry> entries;
    for (int64_t hourOffset = 0; hourOffset < 5; ++hourOffset) {
        std::optional<platform::Date> date = hoursLater(hourOffset, now);
        if (!date)
            break;
        entries.push_back(SimpleEntry{*date, configuration});
    }
    return platform::Timeline<SimpleEntry>(std::move(entries), platform::TimelineReloadPolicy::atEnd);
}

} // namespace mavelo
