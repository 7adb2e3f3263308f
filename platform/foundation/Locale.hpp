#pragma once
// The user's locale, named by an ICU locale identifier such as "de_DE".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Which of a bundle's localisations a render in `locale` shows, as the platform picks them.
// `available` are the tags the strings are translated into and `development` the language
// they are written in, each lower case and '-' separated ("zh-hant", "pt-br", "en").
struct LocalizationMatch {
    // The localisations to look a text up in, most fitting first, ending in the development
    // language: zh_HK with {zh-hant, en} gives {zh-hant, en}.
    std::vector<std::string> localizations;
    // Whether a localisation other than the development language's fallback fitted: false for
    // fi_FI with {de, en}, true for en_GB with {de, en}.
    bool matched = false;
};
// The order is the platform's: the exact tag; the tag with its likely script added (zh_TW is
// zh-Hant-TW), its region then replaced by each larger region it belongs to (es_MX by es-419)
// and removed; the language (Norwegian "no" and Bokmal "nb" standing for each other); then
// the development language. A tag counts without its script where that script is the likely
// one ("zh-TW" is zh-Hant-TW, "zh" is zh-Hans), and old codes count as their successors (iw as he).
LocalizationMatch preferredLocalizations(const Locale& locale, const std::vector<std::string>& available,
                                         std::string_view development);

// A tag as localisations compare: lower case, '-' separated ("zh_Hant_TW" -> "zh-hant-tw").
std::string localizationTag(std::string_view name);

// The tags that preferredLocalizations tries for `locale`, in order, before the development
// language: zh_TW gives zh-tw, zh-hant-tw, zh-hant, zh.
std::vector<std::string> localizationCandidates(const Locale& locale);

// A locale whose region or language ICU does not know is shown with other data than its name
// says: this names what ICU uses instead ("de_DEE: DEE is not a region; ICU uses de"), or
// nothing when ICU knows both.
std::optional<std::string> unknownLocalePart(std::string_view identifier);

} // namespace platform
