#include "platform/widgets/Timeline.hpp"

#include "platform/foundation/TimeZone.hpp"

namespace platform {

std::string TimelineReloadPolicy::name() const {
    switch (kind_) {
    case Kind::atEnd:
        return "atEnd";
    case Kind::never:
        return "never";
    case Kind::after:
        return "after(" + formatISO8601(*date_, TimeZone::utc()) + ")";
    }
    return "?";
}

} // namespace platform
