// Reads zone files as the system's tz database might hold them, hostile or truncated: any bytes
// give rules or an error, never a crash, a hang or an allocation beyond the input's size.
#include <cstdint>
#include <string_view>

#include "platform/foundation/ZoneInfo.hpp"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto rules = ZoneRules::parse(bytes))
        for (int64_t t :
             {INT64_MIN, int64_t{-1}, int64_t{0}, int64_t{1'774'740'600}, int64_t{4'102'444'800}, INT64_MAX})
            (void)rules->offsetAt(t);
    // The footer's rule on its own, as TZ may hold one.
    if (auto rule = PosixTimeZoneRule::parse(bytes))
        for (int64_t t : {INT64_MIN, int64_t{0}, int64_t{1'774'740'600}, INT64_MAX})
            (void)rule->offsetAt(t);
    return 0;
}
