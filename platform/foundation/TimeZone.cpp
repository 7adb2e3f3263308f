#include "platform/foundation/TimeZone.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/foundation/Date.hpp"

namespace platform {

namespace {

std::mutex overrideMutex;
std::optional<std::string> currentOverride;

std::unique_ptr<icu::TimeZone> icuZone(std::string_view identifier) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())))));
}

// ICU answers an unknown name with the zone "Etc/Unknown", which behaves like UTC.
bool isUnknown(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    return zone.getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID, -1, US_INV);
}

} // namespace

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 200)
        return std::nullopt;
    auto zone = icuZone(identifier);
    if (!zone || isUnknown(*zone))
        return std::nullopt;
    return TimeZone(std::string(identifier));
}

TimeZone TimeZone::utc() {
    return TimeZone("UTC");
}

namespace {
// Finding the current zone has ICU load it twice, while its answer changes only
// with the override and TZ: every text showing a time asks, so remember it.
std::mutex currentMutex;
std::string currentInputs;
std::optional<TimeZone> currentZone;
} // namespace

TimeZone TimeZone::current() {
    std::optional<std::string> override;
    {
        std::lock_guard lock(overrideMutex);
        override = currentOverride;
    }
    const char* tz = std::getenv("TZ");
    std::string inputs = override ? "=" + *override : std::string();
    inputs += '\0';
    inputs += tz ? tz : "";
    std::lock_guard lock(currentMutex);
    if (!currentZone || currentInputs != inputs) {
        currentZone = find(override, tz);
        currentInputs = std::move(inputs);
    }
    return *currentZone;
}

TimeZone TimeZone::find(const std::optional<std::string>& override, const char* tz) {
    if (override)
        if (auto zone = named(*override))
            return *zone;
    if (tz && *tz) {
        std::string_view name = tz;
        if (name.front() == ':') // glibc's "TZ=:Europe/Berlin"
            name.remove_prefix(1);
        if (auto zone = named(name))
            return *zone;
    }
    std::unique_ptr<icu::TimeZone> fallback(icu::TimeZone::createDefault());
    if (fallback && !isUnknown(*fallback)) {
        icu::UnicodeString id;
        std::string name;
        fallback->getID(id).toUTF8String(name);
        if (auto zone = named(name))
            return *zone;
    }
    return utc();
}

void TimeZone::setCurrentOverride(std::optional<std::string> identifier) {
    std::lock_guard lock(overrideMutex);
    currentOverride = std::move(identifier);
}

int32_t TimeZone::secondsFromGMT(Date date) const {
    auto zone = icuZone(identifier_);
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    zone->getOffset(date.timeIntervalSince1970 * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    return (raw + dst) / 1000;
}

} // namespace platform
