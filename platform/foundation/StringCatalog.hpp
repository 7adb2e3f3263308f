#pragma once
// String Catalogs: the JSON format (.xcstrings) in which translators keep the extension's strings.
//
//   {"sourceLanguage": "en", "version": "1.0",
//    "strings": {"Skip rest": {"localizations": {"de": {"stringUnit": {"state": "translated",
//                                                                      "value": "Pause überspringen"}}}}}}
//
// Each language's stringUnit value is used whatever its state. Plural and device variations are
// not supported: a language that has only variations counts as untranslated.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

    // Errors name the place in the document, e.g. `strings["Log Set"].localizations.de: not an object`.
    static Result<StringCatalog, std::string> parse(std::string_view json);
    // As parse, with the path in front of every message.
    static Result<StringCatalog, CatalogError> load(const std::string& path);

    // The translation of `key` for the locale's language, trying the most specific tag first
    // (de_DE: "de-DE", then "de"), then the catalog's source language; nullopt when none has one.
    std::optional<std::string> translation(std::string_view key, const Locale& locale) const;

    const std::string& sourceLanguage() const { return sourceLanguage_; }
    bool contains(std::string_view key) const { return strings_.find(key) != strings_.end(); }

  private:
    std::string sourceLanguage_; // lower case, '-' separated, like the keys of each entry
    // key -> language tag -> value
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> strings_;
};

} // namespace platform
