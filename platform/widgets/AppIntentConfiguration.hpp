#pragma once
// The configuration of a home-screen widget that the user edits through an intent: a kind, a
// timeline provider and the content that turns each entry into a view.
#include <concepts>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/View.hpp"
#include "platform/widgets/Executor.hpp"
#include "platform/widgets/Intent.hpp"
#include "platform/widgets/Timeline.hpp"
#include "platform/widgets/Widget.hpp"

namespace platform {

// Answers the platform's requests for a widget's entries. The placeholder comes at once, for
// display before real data exists; the snapshot (one entry, for a quick preview) and the
// timeline are asynchronous and get the intent of the placed widget. Recommendations and
// relevance are left to the platform's defaults (none).
template <class P>
concept AppIntentTimelineProvider = AppIntentConfigurationIntent<typename P::Intent> &&
    TimelineEntry<typename P::Entry> &&
    requires(const P& provider, const typename P::Intent& intent, const TimelineProviderContext& context) {
    { provider.placeholder(context) } -> std::same_as<typename P::Entry>;
    { provider.snapshot(intent, context) } -> std::same_as<Task<typename P::Entry>>;
    { provider.timeline(intent, context) } -> std::same_as<Task<Timeline<typename P::Entry>>>;
};

// Applies the user's stored choices to a fresh intent's parameters. A value for a name the
// intent no longer has is dropped, as it would be after the intent lost that parameter.
template <AppIntentConfigurationIntent Intent> Intent intentWithValues(const IntentParameterValues& values) {
    Intent intent;
    for (const NamedIntentParameter& named : intent.parameters())
        if (auto value = values.find(named.name); value != values.end())
            named.parameter.setUserValue(value->second);
    return intent;
}

template <AppIntentConfigurationIntent Intent, AppIntentTimelineProvider Provider>
requires std::same_as<Intent, typename Provider::Intent>
class AppIntentConfiguration {
  public:
    using Entry = typename Provider::Entry;
    using Content = std::function<View(const Entry&)>;

    AppIntentConfiguration(std::string kind, Provider provider, Content content)
        : kind_(std::move(kind)), provider_(std::move(provider)), content_(std::move(content)) {}

    const std::string& kind() const { return kind_; }
    const Provider& provider() const { return provider_; }
    View content(const Entry& entry) const { return content_(entry); }

    AnyAppIntentConfiguration erased() const {
        AnyAppIntentConfiguration any;
        any.kind = kind_;
        any.intentTitle = Intent::title.key;
        for (const NamedIntentParameter& named : Intent().parameters())
            any.parameters.push_back(
                {named.name, named.parameter.title().key, named.parameter.defaultValue()});
        // Views are built on the caller's thread once the provider has answered.
        auto show = [content = content_](const Entry& entry) {
            return AnyTimelineEntry{entry.date, content(entry)};
        };
        any.placeholder = [provider = provider_, show] {
            return show(provider.placeholder(TimelineProviderContext{}));
        };
        any.snapshot = [provider = provider_, show](const IntentParameterValues& values) {
            return show(
                provider.snapshot(intentWithValues<Intent>(values), TimelineProviderContext{}).value());
        };
        any.timeline = [provider = provider_, show](const IntentParameterValues& values) {
            Timeline<Entry> timeline =
                provider.timeline(intentWithValues<Intent>(values), TimelineProviderContext{}).value();
            AnyTimeline result;
            result.policy = timeline.policy.name();
            for (const Entry& entry : timeline.entries)
                result.entries.push_back(show(entry));
            return result;
        };
        return any;
    }

  private:
    std::string kind_;
    Provider provider_;
    Content content_;
};

} // namespace platform
