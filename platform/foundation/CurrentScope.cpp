#include "platform/foundation/CurrentScope.hpp"

namespace platform {

namespace {

// The thread's innermost scope; scopes live on their thread's stack, so they end in
// the reverse order they began.
thread_local const CurrentScope* innermostScope = nullptr;

} // namespace

CurrentScope::CurrentScope(CurrentValues values) : values_(std::move(values)), outer_(innermostScope) {
    innermostScope = this;
}

CurrentScope::CurrentScope(Date now) : CurrentScope(values()) {
    values_.now = now;
}

CurrentScope::~CurrentScope() {
    innermostScope = outer_;
}

const CurrentValues* CurrentScope::innermost() {
    return innermostScope ? &innermostScope->values_ : nullptr;
}

CurrentValues CurrentScope::values() {
    if (const CurrentValues* values = innermost())
        return *values;
    return {Locale::current(), TimeZone::current(), std::nullopt, nullptr};
}

} // namespace platform
