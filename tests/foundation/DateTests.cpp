// Dates, ISO 8601, time zones and hour arithmetic.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

#include "platform/foundation/Calendar.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/TimeZone.hpp"

using namespace platform;

namespace {

Date iso(const char* text) {
    auto date = parseISO8601(text);
    EXPECT_TRUE(date) << text;
    return date.value_or(Date{});
}

TimeZone zone(const char* name) {
    auto found = TimeZone::named(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(TimeZone::utc());
}

} // namespace

TEST(ISO8601, ParsesMomentsWithAnOffset) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"2026-03-29T00:30:00+01:00", 1774740600}, {"2026-03-28T23:30:00Z", 1774740600},
        {"2026-03-28T18:30:00-0500", 1774740600},  {"2026-03-28T23:30:00.250Z", 1774740600.25},
        {"1970-01-01T00:00:00+00:00", 0},          {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T12:00:00+05:30", 1709188200},
    };
    for (const auto& c : cases) {
        auto date = parseISO8601(c.text);
        ASSERT_TRUE(date) << c.text;
        EXPECT_DOUBLE_EQ(date->timeIntervalSince1970, c.expected) << c.text;
    }
}

TEST(ISO8601, RejectsTextsThatNameNoSingleMoment) {
    for (const char* text :
         {"", "2026-03-29T00:30:00", "2026-03-29 00:30:00+01:00", "2026-03-29t00:30:00Z", "2026-03-29T00:30Z",
          "2026-03-29T00:30:00+01", "2026-03-29T00:30:00+1:00", "2026-03-29T00:30:00+01:00 ",
          "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-03-29T24:00:00Z",
          "2026-03-29T00:60:00Z", "2026-03-29T00:00:60Z", "2026-03-29T00:00:00+24:00",
          "2026-03-29T00:00:00.Z", "26-03-29T00:00:00Z", "+2026-03-29T00:00:00Z", "2026-03-29T00:00:00z"})
        EXPECT_FALSE(parseISO8601(text)) << '"' << text << '"';
}

TEST(ISO8601, FormatsInTheOffsetOfTheZoneAtThatMoment) {
    struct Case {
        const char* zone;
        double seconds;
        const char* expected;
    } cases[] = {
        {"Europe/Berlin", 1774740600, "2026-03-29T00:30:00+01:00"},
        {"Europe/Berlin", 1774740600 + 2 * 3600, "2026-03-29T03:30:00+02:00"},
        {"UTC", 1774740600, "2026-03-28T23:30:00+00:00"},
        {"Asia/Kolkata", 0, "1970-01-01T05:30:00+05:30"},
        {"America/New_York", 1774740600.75, "2026-03-28T19:30:00-04:00"},
        {"UTC", -0.5, "1969-12-31T23:59:59+00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatISO8601(Date{c.seconds}, zone(c.zone)), c.expected) << c.zone << ' ' << c.seconds;
}

TEST(ISO8601, FormattedMomentsReadBackUnchanged) {
    // Includes a zone whose historic offset has seconds (Berlin's local mean time before 1893).
    for (const char* name : {"Europe/Berlin", "America/New_York", "Asia/Kathmandu", "Pacific/Chatham"})
        for (double seconds : {-3000000000.0, -1.0, 0.0, 1774740600.0, 4102444800.0}) {
            std::string text = formatISO8601(Date{seconds}, zone(name));
            auto back = parseISO8601(text);
            ASSERT_TRUE(back) << text;
            EXPECT_EQ(back->timeIntervalSince1970, seconds) << text;
        }
}

TEST(TimeZoneTest, NamedAcceptsOnlyZonesTheSystemDatabaseHas) {
    for (const char* known :
         {"Europe/Berlin", "America/New_York", "UTC", "Etc/GMT+5", "US/Eastern", "Asia/Calcutta"})
        EXPECT_TRUE(TimeZone::named(known)) << known;
    for (const char* unknown : {"", "Mars/Olympus_Mons", "Europe/Berlin ", "Etc/Unknown", "berlin", "Europe",
                                "zone.tab", "../zoneinfo/UTC", "/etc/localtime"})
        EXPECT_FALSE(TimeZone::named(unknown)) << '"' << unknown << '"';
}

TEST(TimeZoneTest, FromEnvironmentReadsTZElseAKnownZone) {
    const char* saved = std::getenv("TZ");
    std::string savedValue = saved ? saved : "";

    setenv("TZ", ":America/New_York", 1);
    EXPECT_EQ(TimeZone::fromEnvironment().identifier(), "America/New_York");
    setenv("TZ", "Nowhere/Special", 1);
    EXPECT_TRUE(TimeZone::named(TimeZone::fromEnvironment().identifier())); // never a bogus one

    if (saved)
        setenv("TZ", savedValue.c_str(), 1);
    else
        unsetenv("TZ");
}

// Adding hours moves exactly that many hours of elapsed time, whatever the wall clock does.
TEST(CalendarTest, AddsAbsoluteHoursAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        const char* start;
        int64_t hours;
        const char* expected;
    } cases[] = {
        {"Europe/Berlin", "2026-03-29T01:30:00+01:00", 1, "2026-03-29T03:30:00+02:00"},
        {"Europe/Berlin", "2026-03-29T00:30:00+01:00", 4, "2026-03-29T05:30:00+02:00"},
        {"Europe/Berlin", "2026-10-25T02:30:00+02:00", 1, "2026-10-25T02:30:00+01:00"},
        {"Europe/Berlin", "2026-10-25T03:30:00+01:00", -2, "2026-10-25T02:30:00+02:00"},
        {"America/New_York", "2026-03-08T01:30:00-05:00", 1, "2026-03-08T03:30:00-04:00"},
        {"America/New_York", "2026-11-01T00:30:00-04:00", 2, "2026-11-01T01:30:00-05:00"},
        {"America/New_York", "2026-11-01T01:30:00-04:00", 1, "2026-11-01T01:30:00-05:00"},
    };
    for (const auto& c : cases) {
        Calendar calendar(Locale("en_US"), zone(c.zone));
        Date start = iso(c.start);
        auto result = calendar.date(CalendarComponent::hour, c.hours, start, false);
        ASSERT_TRUE(result) << c.zone << ' ' << c.start;
        EXPECT_EQ(result->timeIntervalSince1970 - start.timeIntervalSince1970, 3600.0 * c.hours) << c.start;
        EXPECT_EQ(formatISO8601(*result, calendar.timeZone()), c.expected) << c.zone << ' ' << c.start;
    }
}

TEST(CalendarTest, WrappingRollsTheHourWithinItsDay) {
    Calendar calendar(Locale("en_US"), zone("UTC"));
    auto result = calendar.date(CalendarComponent::hour, 3, iso("2026-03-29T22:15:00Z"), true);
    ASSERT_TRUE(result);
    EXPECT_EQ(formatISO8601(*result, calendar.timeZone()), "2026-03-29T01:15:00+00:00");
}

TEST(CalendarTest, GivesNoDateWhenTheArithmeticCannotBeDone) {
    Calendar calendar(Locale("en_US"), zone("UTC"));
    Date start = iso("2026-03-29T00:00:00Z");
    EXPECT_FALSE(calendar.date(CalendarComponent::hour, INT64_MAX, start, false));
    EXPECT_FALSE(calendar.date(CalendarComponent::hour, 1, Date{std::nan("")}, false));
}
