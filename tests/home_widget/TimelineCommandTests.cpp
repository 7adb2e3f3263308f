// The timeline command, served for a bundle that holds the home-screen widget.
#include <gtest/gtest.h>

#include <sstream>

#include "home_widget/LiveActivityWidget.hpp"
#include "host/cli/Host.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "tests/support/RunHost.hpp"

using namespace platform;
using testing_support::HostOutcome;
using testing_support::runHost;

namespace {

class TimelineCommand : public ::testing::Test {
  protected:
    static HostOutcome run(std::vector<std::string> arguments) {
        return runHost(arguments, "", [] { return TupleWidget(mavelo::Live_Activity()); });
    }
};

const std::string lifter = "\xF0\x9F\x8F\x8B\xEF\xB8\x8F";

} // namespace

TEST_F(TimelineCommand, PrintsEachEntryAndTheReloadPolicy) {
    const std::string expected = "2026-03-29T00:30:00+01:00\t00:30\t" + lifter +
                                 "\n"
                                 "2026-03-29T01:30:00+01:00\t01:30\t" +
                                 lifter +
                                 "\n"
                                 "2026-03-29T03:30:00+02:00\t03:30\t" +
                                 lifter +
                                 "\n"
                                 "2026-03-29T04:30:00+02:00\t04:30\t" +
                                 lifter +
                                 "\n"
                                 "2026-03-29T05:30:00+02:00\t05:30\t" +
                                 lifter +
                                 "\n"
                                 "reload: atEnd\n";
    // The locale and zone may come before the subcommand or after it.
    const std::vector<std::string> spellings[] = {
        {"--locale", "de_DE", "--time-zone", "Europe/Berlin", "timeline", "--emoji", lifter, "--now",
         "2026-03-29T00:30:00+01:00"},
        {"timeline", "--emoji", lifter, "--now", "2026-03-29T00:30:00+01:00", "--locale", "de_DE",
         "--time-zone", "Europe/Berlin"},
    };
    for (const auto& arguments : spellings) {
        const HostOutcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, expected);
    }
}

TEST_F(TimelineCommand, PlaceholderAndSnapshotPrintTheirOneEntry) {
    const std::vector<std::string> common = {"--locale", "en_US", "--time-zone",          "UTC",
                                             "timeline", "--now", "2026-03-29T13:05:00Z", "--emoji",
                                             lifter};
    auto with = [&](const char* flag) {
        auto arguments = common;
        arguments.push_back(flag);
        return run(arguments);
    };
    const HostOutcome placeholder = with("--placeholder");
    EXPECT_EQ(placeholder.status, 0) << placeholder.err;
    EXPECT_EQ(placeholder.out, "2026-03-29T13:05:00+00:00\t1:05\u202FPM\t\xF0\x9F\x98\x83\n");
    const HostOutcome snapshot = with("--snapshot");
    EXPECT_EQ(snapshot.status, 0) << snapshot.err;
    EXPECT_EQ(snapshot.out, "2026-03-29T13:05:00+00:00\t1:05\u202FPM\t" + lifter + "\n");
}

TEST_F(TimelineCommand, EscapesWhatWouldBreakTheLine) {
    const HostOutcome outcome = run({"--time-zone", "UTC", "--locale", "de_DE", "timeline", "--snapshot",
                                     "--now", "2026-03-29T13:05:00Z", "--emoji", "a\tb\nc\\d"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "2026-03-29T13:05:00+00:00\t13:05\ta\\tb\\nc\\\\d\n");
}

TEST_F(TimelineCommand, RejectsABadRequestAsAUsageError) {
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
    };
    const Case cases[] = {
        {{"timeline", "--now", "2026-03-29T00:30:00"}, "'2026-03-29T00:30:00'"},
        {{"timeline", "--now", "tomorrow"}, "'tomorrow'"},
        {{"timeline", "--now", ""}, "''"},
        {{"timeline", "--placeholder", "--snapshot"}, "--snapshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const HostOutcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 64);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
    }
}

// The locale, zone and clock a request names are the extension's for that request
// only: the thread answers as before once it is served.
TEST_F(TimelineCommand, LeavesTheThreadsLocaleZoneAndClockAsItFoundThem) {
    const Date fixed = *parseISO8601("2026-01-01T12:00:00Z");
    const CurrentScope outer({Locale("fr_FR"), *TimeZone::named("America/Chicago"), fixed, nullptr});
    const HostOutcome outcome = run(
        {"--locale", "ja_JP", "--time-zone", "Asia/Tokyo", "timeline", "--now", "2026-03-29T00:30:00+01:00"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Locale::current().identifier(), "fr_FR");
    EXPECT_EQ(TimeZone::current().identifier(), "America/Chicago");
    EXPECT_EQ(Date::now(), fixed);
}

// Egypt brought daylight saving time back in 2023, after ICU 72's copy of the rules was made:
// the offsets come from the system's database, where 2026's starts on April 24 at 00:00 local
// (22:00 UTC), and ICU's copy kept +02:00 all year.
TEST_F(TimelineCommand, OffsetsComeFromTheSystemsRulesNotICUs) {
    const HostOutcome o = run({"--locale", "en_US", "--time-zone", "Africa/Cairo", "timeline", "--now",
                               "2026-04-23T20:30:00Z", "--emoji", lifter});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string nnbsp = "\xE2\x80\xAF";
    EXPECT_EQ(o.out, "2026-04-23T22:30:00+02:00\t10:30" + nnbsp + "PM\t" + lifter + "\n" +
                         "2026-04-23T23:30:00+02:00\t11:30" + nnbsp + "PM\t" + lifter + "\n" +
                         "2026-04-24T01:30:00+03:00\t1:30" + nnbsp + "AM\t" + lifter + "\n" +
                         "2026-04-24T02:30:00+03:00\t2:30" + nnbsp + "AM\t" + lifter + "\n" +
                         "2026-04-24T03:30:00+03:00\t3:30" + nnbsp + "AM\t" + lifter + "\n" +
                         "reload: atEnd\n");
    // Links of the database name their zone's rules; an unknown name stays a usage error.
    for (const char* link : {"Egypt", "US/Eastern", "Asia/Calcutta"})
        EXPECT_EQ(run({"--time-zone", link, "timeline", "--now", "2026-04-23T20:30:00Z"}).status, 0) << link;
    const HostOutcome unknown = run({"--time-zone", "Africa/Atlantis", "timeline"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(unknown.err, "error: --time-zone: unknown time zone 'Africa/Atlantis'\n");
}
