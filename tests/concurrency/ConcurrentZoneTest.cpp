// Zones named, read and used on several threads at once: the database's cache is filled by
// whichever thread comes first and shared, and every answer is the one a lone thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DateFormat.hpp"
#include "platform/foundation/TimeZone.hpp"

using namespace platform;

namespace {

const char* const zones[] = {"Africa/Cairo",  "America/Nuuk",        "Europe/Berlin",   "US/Eastern",
                             "Asia/Calcutta", "Australia/Lord_Howe", "Pacific/Chatham", "UTC"};

// Every zone's offsets and times of day over a year, in one text.
std::string readings(int from) {
    std::string out;
    for (int i = 0; i < 8; ++i) {
        const char* name = zones[(i + from) % 8];
        const auto zone = TimeZone::named(name);
        if (!zone)
            return std::string("no zone ") + name;
        for (double t = 1767225600; t < 1798761600; t += 86400 * 3 + 3600)
            out += std::to_string(zone->secondsFromGMT(Date{t})) +
                   formatTimeOfDay(Date{t}, Locale("en_US"), *zone);
    }
    return out;
}

} // namespace

TEST(ConcurrentZones, NamingAndReadingZonesOnSeveralThreadsGivesWhatOneThreadGets) {
    std::vector<std::string> results(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = readings(static_cast<int>(i)); });
    for (std::thread& thread : threads)
        thread.join();
    const std::string alone = readings(0);
    // Each thread starts at another zone, so the texts are the same zones in another order:
    // compare each against the lone thread's reading in the same order.
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], readings(static_cast<int>(i))) << "thread " << i;
    EXPECT_FALSE(alone.empty());
}
