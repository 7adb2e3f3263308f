#pragma once
// Time zones by their IANA names, with the rules of the system's tz database
// (/usr/share/zoneinfo, or $TZDIR): never the copy frozen into ICU, which only formats.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Date;
struct TimeZoneReading;
class ZoneRules;

class TimeZone {
  public:
    // The zone of this thread's CurrentScope, else the process's: fromEnvironment() as it
    // was when first asked.
    static TimeZone current();
    // TZ as it is now, else ICU's default zone; UTC when neither names a known zone.
    static TimeZone fromEnvironment();

    // A zone of the system's database, by its name or one of its links ("Europe/Berlin",
    // "US/Eastern", "UTC"), or a fixed offset written as ICU writes one ("GMT+01:00",
    // "GMT-3"); nullopt for anything else. A zone's file is read once per process.
    static std::optional<TimeZone> named(std::string_view identifier);
    static TimeZone utc();

    // TZ as the C library reads it: a zone name, with or without a leading colon, a
    // path into the tz database, or a POSIX rule such as "JST-9". `exact` is false when
    // the zone stands in for a rule with daylight saving it cannot follow, or is absent.
    static TimeZoneReading read(std::string_view tz);
    // The system's zone (as ICU finds its name: TZ, /etc/localtime), else UTC.
    static TimeZone systemDefault();

    // Where the zones are read from: $TZDIR when set, else /usr/share/zoneinfo.
    static std::string databaseDirectory();
    // The release of that database, "2025b" (the "# version" line of its tzdata.zi, which
    // Debian's tzdata ships, else its +VERSION file); nullopt when it names none.
    static std::optional<std::string> databaseVersion();

    const std::string& identifier() const { return identifier_; }
    // The zone's offset from UTC at that moment, daylight saving included, from the rules
    // read when the zone was named: asking costs a binary search, and is safe from any thread.
    int32_t secondsFromGMT(Date date) const;

    friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.identifier_ == b.identifier_; }

  private:
    TimeZone(std::string identifier, std::shared_ptr<const ZoneRules> rules)
        : identifier_(std::move(identifier)), rules_(std::move(rules)) {}
    std::string identifier_;
    std::shared_ptr<const ZoneRules> rules_; // immutable, shared with the database's cache
};

struct TimeZoneReading {
    std::optional<TimeZone> zone;
    bool exact = false;
};

} // namespace platform
