#pragma once
// String Catalogs: the JSON format (.xcstrings) in which translators keep the extension's strings.
//
//   {"sourceLanguage": "en", "version": "1.0",
//    "strings": {"Skip rest": {"localizations": {"de": {"stringUnit": {"state": "translated",
//                                                                      "value": "Pause überspringen"}}}}}}
//
// Each language's stringUnit value is used whatever its state ("new", "translated", "needs_review"
// or "stale"). A language may instead give plural variations, "zero" to "other", chosen by the
// count through the language's plural rules; "other" is required. What else the format can say
// (device variations, substitutions, other states, keys we do not know) is refused with its place
// and its line and column, never ignored.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Locale.hpp"
#include "platform/foundation/Result.hpp"

namespace platform {

// A String Catalog that cannot be used: the file cannot be opened or read
// (cannotOpen), or it is not a catalog this reader takes (invalid).
struct CatalogError {
    enum class Kind { cannotOpen, invalid };
    Kind kind = Kind::invalid;
    std::string message; // names the file and the problem
};

class StringCatalog {
  public:
    StringCatalog() = default; // no translations at all

    // Errors name the place in the document and its line and column, e.g.
    // `strings["Log Set"].localizations["de"]: not an object (line 7, column 13)`.
    // The catalog keeps only its strings: the text is not needed once parsed.
    // Its failures are all of kind invalid.
    static Result<StringCatalog, CatalogError> parse(std::string_view json);
    // As parse, with the path in front of every message.
    static Result<StringCatalog, CatalogError> load(const std::string& path);

    // The translation of `key` in the first of the locale's preferredLocalizations that has one
    // (zh_TW: "zh-TW", "zh-Hant-TW", "zh-Hant", then "zh"), else in the catalog's source language;
    // nullopt when none has one.
    // With plural variations, `count` picks the form by ICU's plural rules of `locale` when a
    // translation of its language is shown, of the source language when that is (without a
    // count, or without that form: "other"). A "zero" form counts only where those rules give
    // "zero": 0 is "other" in English and "one" in French.
    std::optional<std::string> translation(std::string_view key, const Locale& locale,
                                           std::optional<int64_t> count = std::nullopt) const;

    // The catalog's localisations a render in `locale` shows, by preferredLocalizations: its
    // translations' languages and its source language.
    LocalizationMatch localizations(const Locale& locale) const;

    const std::string& sourceLanguage() const { return sourceLanguage_; }
    bool contains(std::string_view key) const { return strings_.find(key) != strings_.end(); }

    // The plural categories of ICU's rules, in the order the format lists them.
    enum class PluralCategory : uint8_t { zero, one, two, few, many, other };

  private:
    friend class CatalogReader;
    // One language's text for a key: a stringUnit's value, or plural forms (then `value` is empty).
    struct Forms {
        std::string value;
        std::vector<std::pair<PluralCategory, std::string>> plural;
    };
    std::string sourceLanguage_;         // lower case, '-' separated, like the keys of each entry
    std::vector<std::string> languages_; // every entry's keys, each once
    // key -> language tag -> its text
    std::map<std::string, std::map<std::string, Forms, std::less<>>, std::less<>> strings_;
};

} // namespace platform
