#pragma once
// The user's locale, named by an ICU locale identifier such as "de_DE".
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Locale {
  public:
    // From "de_DE", "de-DE" or "de_DE.UTF-8@euro": the encoding and modifier are dropped, and
    // "C", "POSIX" and an empty text mean "en_US_POSIX", as they do for ICU.
    explicit Locale(std::string_view identifier);

    // The override set by the host's --locale, else the first non-empty of LC_ALL, LC_TIME, LANG.
    static Locale current();
    static void setCurrentOverride(std::optional<std::string> identifier);

    const std::string& identifier() const { return identifier_; }

    friend bool operator==(const Locale&, const Locale&) = default;

  private:
    std::string identifier_;
};

} // namespace platform
