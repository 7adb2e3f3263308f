#pragma once
// The system's time zone database read as the C library reads it: the TZif files of
// /usr/share/zoneinfo (or $TZDIR), their 64-bit data and the POSIX TZ rule of their footer
// for the years past their last transition (RFC 8536). Every UTC offset comes from here;
// ICU only formats, handed the offset.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.hpp"

namespace platform {

// A POSIX TZ rule: "JST-9", "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "EET-2EEST,M4.5.5/0,M10.5.4/24".
struct PosixTimeZoneRule {
    // Where daylight saving starts or ends: a day of the year, then seconds into it in the local
    // time then in force (negative or past 24 hours, up to 167, as RFC 8536 allows).
    struct Boundary {
        enum class Kind { julian, zeroBased, monthWeekDay } kind = Kind::monthWeekDay;
        int day = 0;     // Jn: 1-365, never counting February 29; n: 0-365
        int month = 0;   // Mm.w.d
        int week = 0;    // 1-5, 5 the last
        int weekday = 0; // 0 Sunday
        int32_t time = 7200;
    };
    int32_t standardOffset = 0; // seconds east of Greenwich
    bool hasDaylightSaving = false;
    int32_t daylightOffset = 0;
    Boundary start, end;

    // The rule read whole, nullopt for anything else.
    static std::optional<PosixTimeZoneRule> parse(std::string_view text);
    // The offset at that moment (seconds since 1970 in UTC), daylight saving included.
    int32_t offsetAt(int64_t seconds) const;
};

// The pieces of a POSIX rule, for TimeZone::read's reading of TZ: each consumes what it reads
// from the front of `rule`. An abbreviation: "EST", "<+09>".
bool skipPosixAbbreviation(std::string_view& rule);
// An offset as POSIX writes it, hours west of Greenwich ("5", "-9", "+5:30"), as seconds east.
std::optional<int32_t> readPosixOffset(std::string_view& rule);

// One zone's rules, read from a TZif file. Immutable once read: shared between threads.
class ZoneRules {
  public:
    // The file's bytes; a failure names what is wrong. Counts are checked against the bytes there
    // before anything is allocated, so a hostile or truncated file costs no more than its size.
    static Result<ZoneRules, std::string> parse(std::string_view tzif);
    // A zone that is that many seconds east of Greenwich all the time.
    static ZoneRules fixed(int32_t offset);

    // The offset at that moment, daylight saving included.
    int32_t offsetAt(int64_t seconds) const;

  private:
    std::vector<int64_t> transitions_; // ascending
    std::vector<uint8_t> transitionTypes_;
    std::vector<int32_t> typeOffsets_; // never empty
    std::optional<PosixTimeZoneRule> footer_;
};

namespace zoneinfo {

// $TZDIR when set and not empty, else /usr/share/zoneinfo.
std::string directory();

// A zone of the database by its name ("Europe/Berlin", a link such as "US/Eastern"), read once
// per process and then shared; a failure says why. Names leaving the folder ("../x", "/etc/x")
// are refused without a look at the disk.
Result<std::shared_ptr<const ZoneRules>, std::string> load(std::string_view name);

// The release of the database in use, "2025b": the "# version" line of tzdata.zi (Debian's
// tzdata ships it), else the +VERSION file of a tz build; nullopt when neither says.
std::optional<std::string> version();

} // namespace zoneinfo

} // namespace platform
