#include "platform/foundation/ZoneInfo.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---- POSIX TZ rules ----

bool skipPosixAbbreviation(std::string_view& rule) {
    size_t length = 0;
    if (rule.starts_with('<')) {
        length = rule.find('>');
        if (length == std::string_view::npos)
            return false;
        ++length;
    } else {
        while (length < rule.size() && std::isalpha(static_cast<unsigned char>(rule[length])))
            ++length;
        if (length < 3)
            return false;
    }
    rule.remove_prefix(length);
    return true;
}

namespace {

// "[+-]hh[:mm[:ss]]" with at most `maxHours` hours: seconds, with the sign as written.
std::optional<int32_t> readSignedTime(std::string_view& rule, int maxHours) {
    int sign = 1;
    if (!rule.empty() && (rule.front() == '+' || rule.front() == '-')) {
        sign = rule.front() == '-' ? -1 : 1;
        rule.remove_prefix(1);
    }
    int parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        size_t digits = 0;
        int value = 0;
        while (digits < rule.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(rule[digits])))
            value = value * 10 + (rule[digits++] - '0');
        if (digits == 0)
            return std::nullopt;
        parts[part] = value;
        rule.remove_prefix(digits);
        if (part == 2 || !rule.starts_with(':'))
            break;
        rule.remove_prefix(1);
    }
    if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

std::optional<int> readNumber(std::string_view& rule, int low, int high) {
    size_t digits = 0;
    int value = 0;
    while (digits < rule.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(rule[digits])))
        value = value * 10 + (rule[digits++] - '0');
    if (digits == 0 || value < low || value > high)
        return std::nullopt;
    rule.remove_prefix(digits);
    return value;
}

// "M3.5.0/1", "J60", "59/-2".
std::optional<PosixTimeZoneRule::Boundary> readBoundary(std::string_view& rule) {
    using Kind = PosixTimeZoneRule::Boundary::Kind;
    PosixTimeZoneRule::Boundary boundary;
    if (rule.starts_with('M')) {
        rule.remove_prefix(1);
        auto month = readNumber(rule, 1, 12);
        if (!month || !rule.starts_with('.'))
            return std::nullopt;
        rule.remove_prefix(1);
        auto week = readNumber(rule, 1, 5);
        if (!week || !rule.starts_with('.'))
            return std::nullopt;
        rule.remove_prefix(1);
        auto weekday = readNumber(rule, 0, 6);
        if (!weekday)
            return std::nullopt;
        boundary = {.kind = Kind::monthWeekDay, .month = *month, .week = *week, .weekday = *weekday};
    } else if (rule.starts_with('J')) {
        rule.remove_prefix(1);
        auto day = readNumber(rule, 1, 365);
        if (!day)
            return std::nullopt;
        boundary = {.kind = Kind::julian, .day = *day};
    } else {
        auto day = readNumber(rule, 0, 365);
        if (!day)
            return std::nullopt;
        boundary = {.kind = Kind::zeroBased, .day = *day};
    }
    if (rule.starts_with('/')) {
        rule.remove_prefix(1);
        auto time = readSignedTime(rule, 167);
        if (!time)
            return std::nullopt;
        boundary.time = *time;
    }
    return boundary;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back (H. Hinnant's
// algorithms, in 64 bits so that no year the callers pass can overflow).
int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int64_t yearOfDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    return yearOfEra + era * 400 + (monthIndex >= 10 ? 1 : 0);
}

bool isLeap(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Seconds since 1970 of the boundary in `year`, in the local time it is written in.
int64_t localSeconds(const PosixTimeZoneRule::Boundary& boundary, int64_t year) {
    using Kind = PosixTimeZoneRule::Boundary::Kind;
    int64_t day = 0;
    switch (boundary.kind) {
    case Kind::julian:
        day = daysFromCivil(year, 1, 1) + boundary.day - 1 + (isLeap(year) && boundary.day >= 60 ? 1 : 0);
        break;
    case Kind::zeroBased:
        day = daysFromCivil(year, 1, 1) + boundary.day;
        break;
    case Kind::monthWeekDay: {
        const int64_t first = daysFromCivil(year, boundary.month, 1);
        const int firstWeekday = static_cast<int>(((first + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
        int monthDay = (boundary.weekday - firstWeekday + 7) % 7 + (boundary.week - 1) * 7;
        if (monthDay >= daysInMonth(year, boundary.month))
            monthDay -= 7;
        day = first + monthDay;
        break;
    }
    }
    return day * 86400 + boundary.time;
}

// Moments beyond this many seconds from 1970 (three billion years) are taken at the limit: no
// calendar reaches them, and the arithmetic on their years stays far from overflowing.
constexpr int64_t farthest = 100'000'000'000'000'000;

} // namespace

std::optional<int32_t> readPosixOffset(std::string_view& rule) {
    auto west = readSignedTime(rule, 24);
    if (!west)
        return std::nullopt;
    return -*west;
}

std::optional<PosixTimeZoneRule> PosixTimeZoneRule::parse(std::string_view text) {
    PosixTimeZoneRule rule;
    if (!skipPosixAbbreviation(text))
        return std::nullopt;
    auto standard = readPosixOffset(text);
    if (!standard)
        return std::nullopt;
    rule.standardOffset = *standard;
    if (text.empty())
        return rule;
    if (!skipPosixAbbreviation(text))
        return std::nullopt;
    rule.hasDaylightSaving = true;
    rule.daylightOffset = rule.standardOffset + 3600;
    if (!text.empty() && !text.starts_with(',')) {
        auto daylight = readPosixOffset(text);
        if (!daylight)
            return std::nullopt;
        rule.daylightOffset = *daylight;
    }
    if (text.empty()) {
        // No rule given: the C library's default, the United States' since 2007.
        rule.start = {.kind = Boundary::Kind::monthWeekDay, .month = 3, .week = 2, .weekday = 0};
        rule.end = {.kind = Boundary::Kind::monthWeekDay, .month = 11, .week = 1, .weekday = 0};
        return rule;
    }
    if (!text.starts_with(','))
        return std::nullopt;
    text.remove_prefix(1);
    auto start = readBoundary(text);
    if (!start || !text.starts_with(','))
        return std::nullopt;
    text.remove_prefix(1);
    auto end = readBoundary(text);
    if (!end || !text.empty())
        return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

int32_t PosixTimeZoneRule::offsetAt(int64_t seconds) const {
    if (!hasDaylightSaving)
        return standardOffset;
    seconds = std::clamp(seconds, -farthest, farthest);
    // The year of the moment in UTC, as Python's zoneinfo and the C library take it; the start is
    // written in standard time, the end in daylight saving time.
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const int64_t year = yearOfDays(days);
    const int64_t startAt = localSeconds(start, year) - standardOffset;
    const int64_t endAt = localSeconds(end, year) - daylightOffset;
    const bool daylight =
        startAt < endAt ? startAt <= seconds && seconds < endAt : !(endAt <= seconds && seconds < startAt);
    return daylight ? daylightOffset : standardOffset;
}

// ---- TZif files ----

namespace {

class Bytes {
  public:
    explicit Bytes(std::string_view data) : data_(data) {}
    size_t left() const { return data_.size() - at_; }
    bool skip(uint64_t count) {
        if (count > left())
            return false;
        at_ += static_cast<size_t>(count);
        return true;
    }
    std::string_view take(size_t count) {
        const std::string_view part = data_.substr(at_, count);
        at_ += part.size();
        return part;
    }
    // Big-endian, two's complement; the caller has checked that the bytes are there.
    int64_t signedNumber(int size) {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | static_cast<unsigned char>(data_[at_ + static_cast<size_t>(i)]);
        at_ += static_cast<size_t>(size);
        if (size == 4)
            return static_cast<int32_t>(static_cast<uint32_t>(value));
        return static_cast<int64_t>(value);
    }
    unsigned char byte() { return static_cast<unsigned char>(data_[at_++]); }

  private:
    std::string_view data_;
    size_t at_ = 0;
};

struct Header {
    char version = 0;
    uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;

    // The bytes of the data block that follows, in 64-bit arithmetic: no count can overflow it.
    uint64_t blockSize(int timeSize) const {
        return uint64_t{timecnt} * static_cast<uint64_t>(timeSize) + timecnt + uint64_t{typecnt} * 6 +
               charcnt + uint64_t{leapcnt} * static_cast<uint64_t>(timeSize + 4) + isstdcnt + isutcnt;
    }
};

std::optional<Header> readHeader(Bytes& in) {
    if (in.left() < 44)
        return std::nullopt;
    if (in.take(4) != "TZif")
        return std::nullopt;
    Header header;
    header.version = static_cast<char>(in.byte());
    in.skip(15);
    uint32_t* counts[] = {&header.isutcnt, &header.isstdcnt, &header.leapcnt,
                          &header.timecnt, &header.typecnt,  &header.charcnt};
    for (uint32_t* count : counts)
        *count = static_cast<uint32_t>(in.signedNumber(4));
    return header;
}

} // namespace

Result<ZoneRules, std::string> ZoneRules::parse(std::string_view tzif) {
    Bytes in(tzif);
    auto header = readHeader(in);
    if (!header)
        return Failure{std::string("not a TZif file (no \"TZif\" header)")};
    const bool hasVersion2Data = header->version != 0;
    if (hasVersion2Data && header->version < '2')
        return Failure{std::string("TZif version byte is neither 0 nor 2 or later")};
    int timeSize = 4;
    if (hasVersion2Data) {
        // The 32-bit data of version 1 readers comes first; the 64-bit data after it is whole.
        if (!in.skip(header->blockSize(4)))
            return Failure{std::string("truncated in its version 1 data")};
        header = readHeader(in);
        if (!header || header->version < '2')
            return Failure{std::string("no version 2 header after the version 1 data")};
        timeSize = 8;
    }
    if (header->typecnt == 0 || header->typecnt > 256)
        return Failure{"it has " + std::to_string(header->typecnt) + " local time types (1 to 256 allowed)"};
    if (header->blockSize(timeSize) > in.left())
        return Failure{std::string("truncated: its counts ask for more bytes than it has")};

    ZoneRules rules;
    rules.transitions_.reserve(header->timecnt);
    for (uint32_t i = 0; i < header->timecnt; ++i) {
        const int64_t at = in.signedNumber(timeSize);
        if (!rules.transitions_.empty() && at <= rules.transitions_.back())
            return Failure{std::string("its transition times are not in ascending order")};
        rules.transitions_.push_back(at);
    }
    rules.transitionTypes_.reserve(header->timecnt);
    for (uint32_t i = 0; i < header->timecnt; ++i) {
        const unsigned char type = in.byte();
        if (type >= header->typecnt)
            return Failure{"a transition names local time type " + std::to_string(type) + " of " +
                           std::to_string(header->typecnt)};
        rules.transitionTypes_.push_back(type);
    }
    rules.typeOffsets_.reserve(header->typecnt);
    for (uint32_t i = 0; i < header->typecnt; ++i) {
        const int64_t offset = in.signedNumber(4);
        in.skip(2); // isdst, abbreviation index: the offset is all we use
        // RFC 8536: from -25 hours (less a second) to +26 hours (less a second).
        if (offset < -89999 || offset > 93599)
            return Failure{"a local time type is " + std::to_string(offset) + " seconds from UTC"};
        rules.typeOffsets_.push_back(static_cast<int32_t>(offset));
    }
    // Abbreviations, leap seconds (as Python's zoneinfo, we keep to the transitions), and the
    // standard/wall and UT/local indicators.
    in.skip(uint64_t{header->charcnt} + uint64_t{header->leapcnt} * static_cast<uint64_t>(timeSize + 4) +
            header->isstdcnt + header->isutcnt);

    if (hasVersion2Data) {
        // "\n<POSIX TZ rule>\n": for the moments after the last transition; empty when none.
        const std::string_view rest = in.take(in.left());
        if (!rest.starts_with('\n'))
            return Failure{std::string("no footer after the version 2 data")};
        const size_t close = rest.find('\n', 1);
        if (close == std::string_view::npos)
            return Failure{std::string("its footer has no closing line break")};
        const std::string_view footer = rest.substr(1, close - 1);
        if (!footer.empty()) {
            rules.footer_ = PosixTimeZoneRule::parse(footer);
            if (!rules.footer_)
                return Failure{std::string("its footer is not a POSIX TZ rule")};
        }
    }
    return rules;
}

ZoneRules ZoneRules::fixed(int32_t offset) {
    ZoneRules rules;
    rules.typeOffsets_.push_back(offset);
    return rules;
}

int32_t ZoneRules::offsetAt(int64_t seconds) const {
    if (transitions_.empty())
        return footer_ ? footer_->offsetAt(seconds) : typeOffsets_.front();
    // Before the first transition, the first type (RFC 8536); after the last, the footer's rule.
    if (seconds < transitions_.front())
        return typeOffsets_.front();
    if (seconds > transitions_.back() && footer_)
        return footer_->offsetAt(seconds);
    const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), seconds);
    return typeOffsets_[transitionTypes_[static_cast<size_t>(after - transitions_.begin() - 1)]];
}

// ---- The database ----

namespace zoneinfo {

namespace {

// A zone file is a few kilobytes (the largest of tzdata 2025b: 3,940 bytes).
constexpr off_t largestZoneFile = off_t{256} * 1024;
constexpr size_t cacheLimit = 4096;

// "Europe/Berlin", "Etc/GMT+5", "America/Argentina/Buenos_Aires": the characters the database
// uses for its names, in parts that never climb out of the folder.
bool isZoneName(std::string_view name) {
    if (name.empty() || name.size() > 255)
        return false;
    size_t partStart = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            const std::string_view part = name.substr(partStart, i - partStart);
            if (part.empty() || part == "." || part == "..")
                return false;
            partStart = i + 1;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '+' && c != '.')
            return false;
    }
    return true;
}

// The whole of a regular file of at most `limit` bytes.
Result<std::string, std::string> readSmallFile(const std::string& path, off_t limit) {
    // Without O_NONBLOCK a FIFO placed in the folder would hold the open forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Failure{std::string(errno == ENOENT || errno == ENOTDIR ? "no such zone" : "cannot be read")};
    struct stat info {};
    std::string bytes;
    const char* problem = nullptr;
    if (::fstat(fd, &info) != 0)
        problem = "cannot be read";
    else if (!S_ISREG(info.st_mode))
        problem = "not a zone file";
    else if (info.st_size > limit)
        problem = "larger than any zone file";
    else {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    if (problem)
        return Failure{std::string(problem)};
    return bytes;
}

std::mutex cacheMutex;
// Keyed by the file's path; an entry never changes once stored.
std::map<std::string, std::shared_ptr<const ZoneRules>, std::less<>>& cache() {
    static std::map<std::string, std::shared_ptr<const ZoneRules>, std::less<>> zones;
    return zones;
}

} // namespace

std::string directory() {
    const char* tzdir = std::getenv("TZDIR");
    return tzdir && *tzdir ? std::string(tzdir) : std::string("/usr/share/zoneinfo");
}

Result<std::shared_ptr<const ZoneRules>, std::string> load(std::string_view name) {
    if (!isZoneName(name))
        return Failure{std::string("not a zone name")};
    const std::string path = directory() + "/" + std::string(name);
    {
        std::lock_guard lock(cacheMutex);
        if (auto found = cache().find(path); found != cache().end())
            return found->second;
    }
    auto bytes = readSmallFile(path, largestZoneFile);
    if (!bytes)
        return Failure{bytes.error()};
    auto parsed = ZoneRules::parse(*bytes);
    if (!parsed)
        return Failure{parsed.error()};
    auto rules = std::make_shared<const ZoneRules>(std::move(parsed).value());
    std::lock_guard lock(cacheMutex);
    if (auto found = cache().find(path); found != cache().end())
        return found->second; // another thread read it meanwhile
    if (cache().size() < cacheLimit)
        cache().emplace(path, rules);
    return rules;
}

std::optional<std::string> version() {
    const std::string folder = directory();
    if (auto zi = readSmallFile(folder + "/tzdata.zi", 1 << 20)) {
        const std::string_view text = *zi;
        const std::string_view first = text.substr(0, text.find('\n'));
        constexpr std::string_view prefix = "# version ";
        if (first.starts_with(prefix) && first.size() > prefix.size() && first.size() < prefix.size() + 32)
            return std::string(first.substr(prefix.size()));
    }
    if (auto file = readSmallFile(folder + "/+VERSION", 64)) {
        std::string text = *file;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
            }))
            return text;
    }
    return std::nullopt;
}

} // namespace zoneinfo

} // namespace platform
