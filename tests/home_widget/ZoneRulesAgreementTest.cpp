// The timeline against Python's zoneinfo, which reads the system's tz database on its own: every
// zone and link of the database, every change of offset in 2026 and 2027 (gaps and overlaps),
// each entry's date, offset and time of day as the `timeline` command prints them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MaveloBuildPaths.hpp"
#include "home_widget/LiveActivityWidget.hpp"
#include "host/cli/Host.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "tests/support/RunHost.hpp"

using namespace platform;
using testing_support::HostOutcome;
using testing_support::runHost;

namespace {

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

// All of the script's standard output, and its exit status.
std::pair<std::string, int> runPython(const std::string& script) {
    const std::string command = "python3 '" + script + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return {"", -1};
    std::string out;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe.release());
    return {out, status};
}

// Under a sanitizer the question is memory, not rules: the optimised build compares every
// timeline, a sanitizer build the first of each zone, which still reads every zone's rules
// (and takes a minute, where all of them take ten).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool everyTimeline = false;
#else
constexpr bool everyTimeline = true;
#endif

} // namespace

TEST(ZoneRulesAgreement, EveryZoneOfTheSystemDatabaseMatchesPythonsZoneinfoOver2026And2027) {
    const auto [output, status] = runPython(MAVELO_SOURCE_DIR "/tests/home_widget/zoneinfo_timelines.py");
    ASSERT_EQ(status, 0) << "python3 tests/home_widget/zoneinfo_timelines.py failed";
    std::istringstream lines(output);
    std::string line;

    ASSERT_TRUE(std::getline(lines, line));
    const auto version = split(line, '\t');
    ASSERT_EQ(version.size(), 2u);
    EXPECT_EQ(version[0], "version");
    EXPECT_EQ(TimeZone::databaseVersion().value_or("none"), version[1]) << "the version we name for tzdata";
    ASSERT_TRUE(std::getline(lines, line));
    const auto zones = split(line, '\t');
    ASSERT_EQ(zones.size(), 2u);
    const size_t zoneCount = std::stoul(zones[1]);
    EXPECT_GT(zoneCount, 400u) << "the database lists too few zones to be the system's";

    size_t timelines = 0, entries = 0, differences = 0;
    std::vector<std::string> seen;
    std::ostringstream report;
    while (std::getline(lines, line)) {
        const auto expected = split(line, '\t');
        ASSERT_EQ(expected.size(), 12u) << line;
        const std::string& zone = expected[0];
        const std::string& now = expected[1];
        if (seen.empty() || seen.back() != zone)
            seen.push_back(zone);
        else if (!everyTimeline)
            continue;
        ++timelines;
        const HostOutcome o = runHost({"--locale", "en_US", "--time-zone", zone, "timeline", "--now", now},
                                      "", [] { return TupleWidget(mavelo::Live_Activity()); });
        if (o.status != 0) {
            if (++differences <= 20)
                report << zone << " --now " << now << ": exit " << o.status << ": " << o.err;
            continue;
        }
        const auto printed = split(o.out, '\n');
        for (size_t i = 0; i < 5; ++i) {
            ++entries;
            const std::vector<std::string> fields =
                i < printed.size() ? split(printed[i], '\t') : std::vector<std::string>{};
            const std::string date = fields.size() > 0 ? fields[0] : "(none)";
            const std::string time = fields.size() > 1 ? fields[1] : "(none)";
            if (date != expected[2 + 2 * i] || time != expected[3 + 2 * i])
                if (++differences <= 20)
                    report << zone << " --now " << now << ", entry " << i + 1 << ": " << date << " " << time
                           << ", zoneinfo: " << expected[2 + 2 * i] << " " << expected[3 + 2 * i] << "\n";
        }
    }
    EXPECT_EQ(seen.size(), zoneCount) << "every zone of the database has its timelines";
    if (everyTimeline) {
        EXPECT_GT(timelines, 3 * zoneCount);
    }
    EXPECT_EQ(differences, 0u) << differences << " of " << entries << " entries (" << timelines
                               << " timelines) differ from zoneinfo; the first:\n"
                               << report.str();
    std::printf("compared %zu entries of %zu timelines in %zu zones with zoneinfo\n", entries, timelines,
                seen.size());
}
