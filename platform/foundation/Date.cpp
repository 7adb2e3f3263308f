#include "platform/foundation/Date.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/CurrentScope.hpp"
#include "platform/foundation/TimeZone.hpp"

namespace platform {

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool literal(char c) {
        if (!peek(c))
            return false;
        ++pos_;
        return true;
    }
    // Exactly `count` ASCII digits.
    bool number(int count, int& out) {
        if (text_.size() - pos_ < static_cast<size_t>(count))
            return false;
        out = 0;
        for (int i = 0; i < count; ++i) {
            char c = text_[pos_ + i];
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        pos_ += count;
        return true;
    }
    // ".250" after the seconds: one or more digits; digits past nanoseconds are read and ignored.
    bool fraction(double& out) {
        size_t start = pos_;
        int64_t nanos = 0;
        int scale = 100000000;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            nanos += (text_[pos_] - '0') * static_cast<int64_t>(scale);
            scale /= 10;
            ++pos_;
        }
        out = static_cast<double>(nanos) / 1e9;
        return pos_ > start;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// "Z", "+01:00", "+0100" or "+01:00:00" (the last is written for historic zones whose offset has
// seconds); the result is in seconds east of UTC.
bool readOffset(Reader& in, int& seconds) {
    if (in.literal('Z')) {
        seconds = 0;
        return true;
    }
    int sign = in.literal('+') ? 1 : in.literal('-') ? -1 : 0;
    int hours = 0, minutes = 0, secs = 0;
    if (sign == 0 || !in.number(2, hours))
        return false;
    if (in.literal(':')) {
        if (!in.number(2, minutes))
            return false;
        if (in.literal(':') && !in.number(2, secs))
            return false;
    } else if (!in.number(2, minutes)) {
        return false;
    }
    if (hours > 23 || minutes > 59 || secs > 59)
        return false;
    seconds = sign * (hours * 3600 + minutes * 60 + secs);
    return true;
}

} // namespace

Date Date::now() {
    if (const CurrentValues* scope = CurrentScope::innermost(); scope && scope->now)
        return *scope->now;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return Date{static_cast<double>(micros.count()) / 1e6};
}

std::optional<Date> parseISO8601(std::string_view text) {
    Reader in(text);
    int year, month, day, hour, minute, second, offset;
    if (!in.number(4, year) || !in.literal('-') || !in.number(2, month) || !in.literal('-') ||
        !in.number(2, day) || !in.literal('T') || !in.number(2, hour) || !in.literal(':') ||
        !in.number(2, minute) || !in.literal(':') || !in.number(2, second))
        return std::nullopt;
    double fraction = 0;
    if (in.literal('.') && !in.fraction(fraction))
        return std::nullopt;
    if (!readOffset(in, offset) || !in.atEnd())
        return std::nullopt;

    using namespace std::chrono;
    year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int64_t days = sys_days{ymd}.time_since_epoch().count();
    int64_t seconds = days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second - offset;
    return Date{static_cast<double>(seconds) + fraction};
}

namespace {
// The form has four-digit years, 0000-01-01 to 9999-12-31, in the zone's local time.
constexpr double firstWritable = -62167219200.0, lastWritable = 253402300799.0;
bool inWritableRange(double t) {
    return t >= firstWritable && t <= lastWritable;
}
} // namespace

bool canFormatISO8601(Date date, const TimeZone& zone) {
    const double t = std::floor(date.timeIntervalSince1970);
    return inWritableRange(t) && inWritableRange(t + zone.secondsFromGMT(date));
}

std::string formatISO8601(Date date, const TimeZone& zone) {
    double t = std::floor(date.timeIntervalSince1970);
    if (!inWritableRange(t))
        return "invalid date";
    int offset = zone.secondsFromGMT(date);
    if (!inWritableRange(t + offset))
        return "invalid date";
    int64_t local = static_cast<int64_t>(t) + offset;
    int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    int64_t secondOfDay = local - days * 86400;

    using namespace std::chrono;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    char text[80];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d",
                               static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                               static_cast<unsigned>(ymd.day()), static_cast<int>(secondOfDay / 3600),
                               static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60),
                               offset < 0 ? '-' : '+', std::abs(offset) / 3600, std::abs(offset) / 60 % 60);
    std::string result(text, static_cast<size_t>(length));
    if (offset % 60 != 0) {
        std::snprintf(text, sizeof text, ":%02d", std::abs(offset) % 60);
        result += text;
    }
    return result;
}

std::string beyondISO8601(Date date, const TimeZone& zone) {
    if (canFormatISO8601(date, zone))
        return {};
    // The limit in the zone's local time, with the offset the zone has about then.
    const bool after = !(date.timeIntervalSince1970 < firstWritable);
    const double local = after ? lastWritable : firstWritable;
    const double offset = std::isfinite(date.timeIntervalSince1970) ? zone.secondsFromGMT(date) : 0;
    std::string limit = formatISO8601(Date{local - offset}, zone);
    if (!canFormatISO8601(Date{local - offset}, zone))
        limit = formatISO8601(Date{local}, TimeZone::utc());
    return after ? "falls after " + limit + ", the last date that can be written"
                 : "falls before " + limit + ", the first date that can be written";
}

} // namespace platform
