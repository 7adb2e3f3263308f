// The home-screen widget: its intent, its provider's entries and the entry view, through the same
// erased configuration the system drives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "home_widget/LiveActivityWidget.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/ui/Dump.hpp"
#include "platform/ui/TreeWalk.hpp"
#include "tests/support/Goldens.hpp"

using namespace platform;
using mavelo::ConfigurationAppIntent;
using mavelo::SimpleEntry;

namespace {

const std::string defaultEmoji = "\xF0\x9F\x98\x83"; // U+1F603

// The provider reads the current clock, locale and time zone, as the extension does on
// the phone: a test opens a scope that pins them, closed with the test.
class HomeWidget : public ::testing::Test {
  protected:
    void at(const char* iso, const char* zone = "UTC", const char* locale = "en_US") {
        auto date = parseISO8601(iso);
        ASSERT_TRUE(date) << iso;
        scope_.reset();
        scope_.emplace(CurrentValues{Locale(locale), *TimeZone::named(zone), *date, nullptr});
    }

  private:
    std::optional<CurrentScope> scope_;
};

// The four texts of an entry view, as displayed.
std::vector<std::string> shownTexts(const View& view) {
    if (!std::get_if<TupleNode>(unwrap(view).element))
        return {};
    std::vector<std::string> texts;
    walkTree(view, [&](const Unwrapped& u, int depth) {
        if (const auto* text = std::get_if<TextNode>(u.element); text && depth == 1)
            texts.push_back(displayedText(*text, RenderEnvironment::current()));
    });
    return texts;
}

std::string emojiShown(const View& view) {
    auto texts = shownTexts(view);
    return texts.size() == 4 ? texts[3] : "<not four texts>";
}

ConfigurationAppIntent intentChoosing(const std::string& emoji) {
    ConfigurationAppIntent intent;
    intent.favoriteEmoji.setUserValue(emoji);
    return intent;
}

} // namespace

TEST_F(HomeWidget, IntentOffersTheFavoriteEmojiWithItsDefault) {
    const AnyAppIntentConfiguration home = mavelo::Live_Activity().body().erased();
    EXPECT_EQ(home.kind, "Live_Activity");
    EXPECT_EQ(home.intentTitle, "Configuration");
    ASSERT_EQ(home.parameters.size(), 1u);
    EXPECT_EQ(home.parameters[0].name, "favoriteEmoji");
    EXPECT_EQ(home.parameters[0].title, "Favorite Emoji");
    EXPECT_EQ(home.parameters[0].defaultValue, defaultEmoji);

    EXPECT_EQ(ConfigurationAppIntent().favoriteEmoji.wrappedValue(), defaultEmoji);
    EXPECT_EQ(ConfigurationAppIntent::persistentIdentifier(), "ConfigurationAppIntent");
    EXPECT_EQ(ConfigurationAppIntent().favoriteEmoji.inputConnectionBehavior(),
              InputConnectionBehavior::default_);
    EXPECT_FALSE(ConfigurationAppIntent().favoriteEmoji.description());
}

TEST_F(HomeWidget, TimelineHasFiveHourlyEntriesFromTheRequestSharingOneIntent) {
    at("2026-06-01T10:15:30+00:00");
    const ConfigurationAppIntent intent = intentChoosing("\xF0\x9F\x8F\x8B\xEF\xB8\x8F");
    const Timeline<SimpleEntry> timeline = mavelo::Provider().timeline(intent, {}).value();

    ASSERT_EQ(timeline.entries.size(), 5u);
    EXPECT_EQ(timeline.entries[0].date, *parseISO8601("2026-06-01T10:15:30Z"));
    for (size_t i = 0; i < timeline.entries.size(); ++i) {
        EXPECT_EQ(timeline.entries[i].date.timeIntervalSince1970 -
                      timeline.entries[0].date.timeIntervalSince1970,
                  3600.0 * double(i));
        EXPECT_TRUE(timeline.entries[i].configuration.favoriteEmoji.sharesStorageWith(intent.favoriteEmoji));
    }
    EXPECT_EQ(timeline.policy, TimelineReloadPolicy::atEnd);
}

TEST_F(HomeWidget, HourOffsetsAcrossDaylightSavingChangesAreWholeAbsoluteHours) {
    struct Case {
        const char* zone;
        const char* now;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Europe/Berlin",
         "2026-03-29T00:30:00+01:00",
         {"2026-03-29T00:30:00+01:00", "2026-03-29T01:30:00+01:00", "2026-03-29T03:30:00+02:00",
          "2026-03-29T04:30:00+02:00", "2026-03-29T05:30:00+02:00"}},
        {"Europe/Berlin",
         "2026-10-25T01:30:00+02:00",
         {"2026-10-25T01:30:00+02:00", "2026-10-25T02:30:00+02:00", "2026-10-25T02:30:00+01:00",
          "2026-10-25T03:30:00+01:00", "2026-10-25T04:30:00+01:00"}},
        {"America/New_York",
         "2026-03-08T00:30:00-05:00",
         {"2026-03-08T00:30:00-05:00", "2026-03-08T01:30:00-05:00", "2026-03-08T03:30:00-04:00",
          "2026-03-08T04:30:00-04:00", "2026-03-08T05:30:00-04:00"}},
        {"America/New_York",
         "2026-11-01T00:30:00-04:00",
         {"2026-11-01T00:30:00-04:00", "2026-11-01T01:30:00-04:00", "2026-11-01T01:30:00-05:00",
          "2026-11-01T02:30:00-05:00", "2026-11-01T03:30:00-05:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " from " + c.now);
        at(c.now, c.zone);
        const auto timeline = mavelo::Provider().timeline(ConfigurationAppIntent(), {}).value();
        std::vector<std::string> dates;
        for (const SimpleEntry& entry : timeline.entries)
            dates.push_back(formatISO8601(entry.date, TimeZone::current()));
        EXPECT_EQ(dates, c.expected);
    }
}

TEST_F(HomeWidget, TimelineEndsAtTheLastDateTheCalendarGave) {
    const Date now{1'780'000'000};
    const ConfigurationAppIntent intent;
    for (int64_t missingFrom : {0, 1, 4}) {
        SCOPED_TRACE(missingFrom);
        auto timeline =
            mavelo::hourlyTimeline(now, intent, [&](int64_t hours, Date from) -> std::optional<Date> {
                if (hours >= missingFrom)
                    return std::nullopt;
                return from.addingTimeInterval(3600.0 * double(hours));
            });
        ASSERT_EQ(timeline.entries.size(), size_t(missingFrom));
        for (size_t i = 0; i < timeline.entries.size(); ++i)
            EXPECT_EQ(timeline.entries[i].date, now.addingTimeInterval(3600.0 * double(i)));
        EXPECT_EQ(timeline.policy, TimelineReloadPolicy::atEnd);
    }
}

TEST_F(HomeWidget, SnapshotAndTimelineRunOffTheCallersThread) {
    const mavelo::Provider provider;
    auto snapshot = provider.snapshot(ConfigurationAppIntent(), {});
    auto timeline = provider.timeline(ConfigurationAppIntent(), {});
    EXPECT_NE(snapshot.workerThread(), std::this_thread::get_id());
    EXPECT_NE(timeline.workerThread(), std::this_thread::get_id());
}

TEST_F(HomeWidget, PlaceholderShowsTheDefaultAndSnapshotTheUsersChoice) {
    at("2026-06-01T10:15:30Z");
    const AnyAppIntentConfiguration home = mavelo::Live_Activity().body().erased();
    const IntentParameterValues chosen{{"favoriteEmoji", "\xF0\x9F\x8F\x8B\xEF\xB8\x8F"}};

    const AnyTimelineEntry placeholder = home.placeholder();
    EXPECT_EQ(placeholder.date, Date::now());
    EXPECT_EQ(emojiShown(placeholder.view), defaultEmoji);

    const AnyTimelineEntry snapshot = home.snapshot(chosen);
    EXPECT_EQ(snapshot.date, Date::now());
    EXPECT_EQ(emojiShown(snapshot.view), "\xF0\x9F\x8F\x8B\xEF\xB8\x8F");
    EXPECT_EQ(emojiShown(home.snapshot({}).view), defaultEmoji);

    for (const AnyTimelineEntry& entry : home.timeline(chosen).entries)
        EXPECT_EQ(emojiShown(entry.view), "\xF0\x9F\x8F\x8B\xEF\xB8\x8F");
}

TEST_F(HomeWidget, TheEmojiReachesTheViewUnchanged) {
    // Germany's flag (two regional indicators), a family joined by zero-width joiners, a text that
    // is also a label key, and one of many characters.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
        "\xF0\x9F\x91\xA6";
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "Ab " + family + " ";
    const std::string cases[] = {"", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", family, "Time:", longText};

    at("2026-06-01T10:15:30Z", "UTC", "de_DE");
    const AnyAppIntentConfiguration home = mavelo::Live_Activity().body().erased();
    for (const std::string& emoji : cases) {
        SCOPED_TRACE(emoji);
        EXPECT_EQ(emojiShown(home.snapshot({{"favoriteEmoji", emoji}}).view), emoji);
    }
}

TEST_F(HomeWidget, TimeTextFollowsTheLocale) {
    struct Case {
        const char* locale;
        const char* shown;
    };
    // ICU 72 and later put U+202F NARROW NO-BREAK SPACE before the day period.
    const Case cases[] = {{"en_US", "1:05\u202FPM"}, {"de_DE", "13:05"}, {"ja_JP", "13:05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        at("2026-03-29T13:05:00+02:00", "Europe/Berlin", c.locale);
        const SimpleEntry entry{Date::now(), ConfigurationAppIntent()};
        const auto texts = shownTexts(mavelo::Live_ActivityEntryView{entry});
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[1], c.shown);
    }
}

TEST_F(HomeWidget, EntryViewTreeMatchesTheGoldenDump) {
    at("2026-03-29T00:30:00+01:00", "Europe/Berlin", "en_US");
    const SimpleEntry entry{Date::now(), intentChoosing("\xF0\x9F\x8F\x8B\xEF\xB8\x8F")};
    const std::string dump = dumpTree(mavelo::Live_Activity().body().content(entry));

    goldens::expectText(goldens::inCheckout("tests/home_widget/golden/entry-view.txt"), dump);
}
