#pragma once
// Locale-dependent date texts.
#include <string>

#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"

namespace platform {

// The time of day in the locale's short time style ("1:00 AM" in en_US, "01:00" in de_DE),
// exactly as ICU writes it: recent locale data puts U+202F NARROW NO-BREAK SPACE before AM/PM.
// The clock reading is the zone's at that moment by the system's rules (TimeZone), handed to
// ICU as a fixed offset.
std::string formatTimeOfDay(Date date, const Locale& locale = Locale::current(),
                            const TimeZone& zone = TimeZone::current());

} // namespace platform
