#pragma once
// What "current" means to the code running on one thread: the locale, time zone, clock
// and strings that Locale::current(), TimeZone::current(), Date::now() and Bundle::main()
// answer. A scope sets them for as long as it lives, on its own thread only; a scope
// opened inside another puts the outer one's back when it ends. A thread with no scope
// sees the process's defaults, fixed when they are first read: the locale and zone of
// the environment it started in, the system clock and the strings compiled in.
#include <memory>
#include <optional>

#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"

namespace platform {

class Bundle;

struct CurrentValues {
    Locale locale;
    TimeZone timeZone;
    std::optional<Date> now;               // none: the system clock
    std::shared_ptr<const Bundle> strings; // none: the strings compiled in (Bundle::builtIn())
};

class CurrentScope {
  public:
    explicit CurrentScope(CurrentValues values);
    // What is current now, at another moment.
    explicit CurrentScope(Date now);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

    // What the innermost scope of this thread says, else the process's defaults.
    static CurrentValues values();
    // The innermost scope's values, or none on a thread without a scope.
    static const CurrentValues* innermost();

  private:
    CurrentValues values_;
    const CurrentScope* outer_;
};

} // namespace platform
