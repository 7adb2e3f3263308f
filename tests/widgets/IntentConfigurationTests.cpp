// Tasks on the general executor, intent parameters and an intent configuration as the platform
// drives it, with an intent and provider of the test's own.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/ui/RenderEnvironment.hpp"
#include "platform/widgets/AppIntentConfiguration.hpp"

using namespace platform;

namespace {

struct TwoTextsIntent : WidgetConfigurationIntent<TwoTextsIntent> {
    static inline const LocalizedStringResource title{"Two texts"};
    IntentParameter<std::string> first{"First", std::nullopt, "a"};
    IntentParameter<std::string> second{"Second", LocalizedStringResource("The other one"), "b"};
    std::vector<NamedIntentParameter> parameters() const { return {{"first", first}, {"second", second}}; }
};

struct Entry {
    Date date;
    TwoTextsIntent intent;
    bool madeOnExecutor = false;
};

struct TwoEntryProvider {
    using Intent = TwoTextsIntent;
    using Entry = ::Entry;
    Entry placeholder(const TimelineProviderContext&) const { return {Date{0}, TwoTextsIntent()}; }
    Task<Entry> snapshot(const TwoTextsIntent& intent, const TimelineProviderContext&) const {
        return Task<Entry>([intent] { return Entry{Date{1}, intent, isGeneralExecutorThread()}; });
    }
    Task<Timeline<Entry>> timeline(const TwoTextsIntent& intent, const TimelineProviderContext&) const {
        return Task<Timeline<Entry>>([intent] {
            return Timeline<Entry>({{Date{10}, intent}, {Date{20}, intent}}, TimelineReloadPolicy::atEnd);
        });
    }
};

// What the content made of an entry: the two values and whether the provider ran on the executor.
std::string shown(const View& view) {
    const auto* text = std::get_if<TextNode>(unwrap(view).element);
    return text ? displayedText(*text, RenderEnvironment::current()) : "<no text>";
}

template <class I>
concept CanPerform = requires(const I& intent) {
    intent.perform();
};

AnyAppIntentConfiguration twoTexts() {
    return AppIntentConfiguration<TwoTextsIntent, TwoEntryProvider>(
               "two", TwoEntryProvider(),
               [](const Entry& entry) {
                   return Text(entry.intent.first.wrappedValue() + "|" + entry.intent.second.wrappedValue() +
                               (entry.madeOnExecutor ? "|executor" : ""));
               })
        .erased();
}

} // namespace

TEST(Task, RunsOnAWorkerAndHandsBackItsValueOrItsFailure) {
    Task<std::thread::id> where([] { return std::this_thread::get_id(); });
    const Task<std::thread::id> copy = where;
    EXPECT_NE(where.value(), std::this_thread::get_id());
    EXPECT_EQ(copy.value(), where.value());
    EXPECT_EQ(where.workerThread(), where.value());
    EXPECT_TRUE(Task<bool>([] { return isGeneralExecutorThread(); }).value());

    Task<int> failing([]() -> int { throw std::runtime_error("no date"); });
    EXPECT_THROW(failing.value(), std::runtime_error);
}

TEST(IntentParameter, CopiesShareTheUsersValue) {
    TwoTextsIntent intent;
    const TwoTextsIntent copy = intent;
    EXPECT_EQ(copy.first.wrappedValue(), "a");
    intent.first.setUserValue("");
    EXPECT_EQ(copy.first.wrappedValue(), ""); // an empty choice is a choice, not the default
    EXPECT_TRUE(copy.first.sharesStorageWith(intent.first));
    EXPECT_FALSE(TwoTextsIntent().first.sharesStorageWith(intent.first));
}

TEST(AppIntentConfiguration, ErasedKeepsParametersInOrderAndAppliesTheUsersValues) {
    const AnyAppIntentConfiguration any = twoTexts();
    EXPECT_EQ(any.kind, "two");
    EXPECT_EQ(any.intentTitle, "Two texts");
    ASSERT_EQ(any.parameters.size(), 2u);
    EXPECT_EQ(any.parameters[0].name, "first");
    EXPECT_EQ(any.parameters[1].name, "second");
    EXPECT_EQ(any.parameters[1].title, "Second");
    EXPECT_EQ(any.parameters[1].defaultValue, "b");

    EXPECT_EQ(shown(any.placeholder().view), "a|b");
    // A value for a parameter the intent does not have is dropped.
    const AnyTimelineEntry snapshot = any.snapshot({{"second", "x"}, {"third", "y"}});
    EXPECT_EQ(snapshot.date, Date{1});
    EXPECT_EQ(shown(snapshot.view), "a|x|executor");

    const AnyTimeline timeline = any.timeline({{"first", "z"}});
    ASSERT_EQ(timeline.entries.size(), 2u);
    EXPECT_EQ(timeline.entries[1].date, Date{20});
    EXPECT_EQ(shown(timeline.entries[1].view), "z|b");
    EXPECT_EQ(timeline.policy, "atEnd");
}

TEST(TimelineReloadPolicy, NamesThePolicy) {
    EXPECT_EQ(TimelineReloadPolicy::atEnd.name(), "atEnd");
    EXPECT_EQ(TimelineReloadPolicy::never.name(), "never");
    EXPECT_EQ(TimelineReloadPolicy::after(Date{3600}).name(), "after(1970-01-01T01:00:00+00:00)");
}

TEST(WidgetConfigurationIntent, DefaultsOfAConfigurationIntent) {
    EXPECT_FALSE(TwoTextsIntent::description());
    EXPECT_FALSE(TwoTextsIntent::openAppWhenRun);
    EXPECT_TRUE(TwoTextsIntent::isDiscoverable);
    EXPECT_EQ(TwoTextsIntent::supportedModes, IntentModes::background);
    EXPECT_EQ(TwoTextsIntent::authenticationPolicy, IntentAuthenticationPolicy::alwaysAllowed);
    EXPECT_FALSE(TwoTextsIntent::parameterSummary());
    EXPECT_EQ(TwoTextsIntent::persistentIdentifier(), "TwoTextsIntent");
    static_assert(!CanPerform<TwoTextsIntent>, "a configuration intent is never run as an action");
}
