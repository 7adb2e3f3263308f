#pragma once
// Time zones by their IANA names, with the tz database that ICU carries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Date;
struct TimeZoneReading;

class TimeZone {
  public:
    // The zone of this thread's CurrentScope, else the process's: fromEnvironment() as it
    // was when first asked.
    static TimeZone current();
    // TZ as it is now, else ICU's default zone; UTC when neither names a known zone.
    static TimeZone fromEnvironment();

    // A zone known to ICU ("Europe/Berlin", "UTC", "GMT+01:00"); nullopt for an unknown name.
    static std::optional<TimeZone> named(std::string_view identifier);
    static TimeZone utc();

    // TZ as the C library reads it: a zone name, with or without a leading colon, a
    // path into the tz database, or a POSIX rule such as "JST-9". `exact` is false when
    // the zone stands in for a rule with daylight saving it cannot follow, or is absent.
    static TimeZoneReading read(std::string_view tz);
    // ICU's default zone (the system's), else UTC.
    static TimeZone systemDefault();

    const std::string& identifier() const { return identifier_; }
    // The zone's offset from UTC at that moment, daylight saving included.
    int32_t secondsFromGMT(Date date) const;

    friend bool operator==(const TimeZone&, const TimeZone&) = default;

  private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};

struct TimeZoneReading {
    std::optional<TimeZone> zone;
    bool exact = false;
};

} // namespace platform
