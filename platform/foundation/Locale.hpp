#pragma once
// The user's locale, named by an ICU locale identifier such as "de_DE".
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Locale {
  public:
    // From "de_DE", "de-DE" or "de_DE.UTF-8@euro": the encoding and modifier are dropped, and
    // "C", "POSIX" and an empty text mean "en_US_POSIX", as they do for ICU. A text ICU
    // cannot read as an identifier at all is the root locale, "root".
    explicit Locale(std::string_view identifier);
    static Locale root();

    // Whether ICU has data for the locale's language (or is the root locale itself).
    static bool hasData(std::string_view identifier);
    // "LANG=xx" when the environment names a locale that has no data (and so
    // fromEnvironment() is the root locale), else nothing.
    static std::optional<std::string> environmentWithoutData();

    // The first non-empty of LC_ALL, LC_TIME, LANG as they are now (the root locale when ICU
    // has no data for it).
    static Locale fromEnvironment();
    // The locale of this thread's CurrentScope, else the process's: fromEnvironment() as it
    // was when first asked.
    static Locale current();

    const std::string& identifier() const { return identifier_; }

    friend bool operator==(const Locale&, const Locale&) = default;

  private:
    std::string identifier_;
};

} // namespace platform
