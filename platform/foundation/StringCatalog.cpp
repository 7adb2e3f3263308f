#include "platform/foundation/StringCatalog.hpp"

#include "platform/foundation/JsonReader.hpp"
#include "platform/foundation/JsonWriting.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <simdjson.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

namespace platform {

namespace {

// A key as it appears in an error: JSON-quoted, so odd characters stay visible, and
// cut short, so that a key of a megabyte gives an error of a line.
std::string excerpt(std::string_view text) {
    // At most 60 bytes of the text, and fewer when escapes make them longer than 70 characters.
    size_t shown = 60;
    for (;;) {
        std::string_view part = text;
        if (part.size() > shown) {
            size_t end = shown;
            while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80) // whole characters only
                --end;
            part = part.substr(0, end);
        }
        std::string out;
        appendJsonString(out, part);
        if (out.size() > 72 && shown > 8) {
            shown /= 2;
            continue;
        }
        if (part.size() < text.size())
            out.insert(out.size() - 1, "...");
        return out;
    }
}

// Line and column (1-based, columns in characters) of a byte offset.
std::string lineAndColumn(std::string_view json, size_t offset) {
    const TextPosition position = textPosition(json, offset);
    return "line " + std::to_string(position.line) + ", column " + std::to_string(position.column);
}

// Why the text is not JSON, or nullopt when it is: the one reader's verdict, found by
// its plain scan, which builds nothing, so a large catalog costs no memory beyond its text.
std::optional<std::string> malformedJson(std::string_view json) {
    const std::optional<SyntaxError> mistake = findSyntaxError(json);
    if (!mistake)
        return std::nullopt;
    std::string reason = mistake->reason;
    if (reason.size() > 120)
        reason.resize(120);
    return "not valid JSON at " + lineAndColumn(json, mistake->offset) + ": " + reason;
}

namespace od = simdjson::ondemand;

constexpr std::pair<std::string_view, StringCatalog::PluralCategory> pluralCategories[] = {
    {"zero", StringCatalog::PluralCategory::zero}, {"one", StringCatalog::PluralCategory::one},
    {"two", StringCatalog::PluralCategory::two},   {"few", StringCatalog::PluralCategory::few},
    {"many", StringCatalog::PluralCategory::many}, {"other", StringCatalog::PluralCategory::other},
};

// The states a translator's tool gives a stringUnit.
constexpr std::string_view unitStates[] = {"new", "translated", "needs_review", "stale"};

} // namespace

// Reads a catalog in one pass over the text without building a tree of it, so that
// a large catalog costs its text, the parser's index and the strings kept.
class CatalogReader {
  public:
    explicit CatalogReader(std::string_view json) : json_(json) {}

    Result<StringCatalog, std::string> read(simdjson::padded_string_view padded) {
        od::parser parser;
        od::document document;
        if (auto error = parser.iterate(padded).get(document))
            return Failure{syntaxError(error, nullptr)};
        if (auto failure = readTop(document))
            return Failure{std::move(*failure)};
        return std::move(catalog_);
    }

  private:
    using Failed = std::optional<std::string>; // nullopt: read

    std::string_view json_;
    StringCatalog catalog_;

    size_t offsetOf(const char* where) const {
        if (where == nullptr || where < json_.data() || where > json_.data() + json_.size())
            return json_.size();
        return static_cast<size_t>(where - json_.data());
    }

    // A text that is not JSON is reported as such, whatever else is wrong with it first.
    std::string syntaxError(simdjson::error_code error, const char* where) const {
        if (auto malformed = malformedJson(json_))
            return *malformed;
        return std::string("not valid JSON at ") + lineAndColumn(json_, offsetOf(where)) + ": " +
               simdjson::error_message(error);
    }
    std::string refuse(const std::string& place, std::string_view problem, const char* where) const {
        if (auto malformed = malformedJson(json_))
            return *malformed;
        return place + ": " + std::string(problem) + " (" + lineAndColumn(json_, offsetOf(where)) + ")";
    }
    static bool isTypeError(simdjson::error_code error) { return error == simdjson::INCORRECT_TYPE; }
    static const char* locationOf(od::value& value) {
        const char* where = nullptr;
        if (value.current_location().get(where))
            return nullptr;
        return where;
    }

    // A member's key, unescaped, with where it starts; a failure when the text breaks off.
    struct Member {
        std::string key;
        const char* where = nullptr;
        od::value value;
    };
    Failed member(od::field& field, Member& out) {
        out.where = field.key().raw() - 1; // the key's opening quote; unescaping moves past it
        std::string_view key;
        if (auto error = field.unescaped_key().get(key))
            return syntaxError(error, out.where);
        out.key = std::string(key);
        out.value = field.value();
        return std::nullopt;
    }

    // Calls `each(member)` for every member of the object `value` at `place`.
    template <class Each> Failed forEachMember(od::value value, const std::string& place, Each each) {
        const char* where = locationOf(value);
        od::object object;
        if (auto error = value.get_object().get(object))
            return isTypeError(error) ? refuse(place, "not an object", where) : syntaxError(error, where);
        for (auto fieldResult : object) {
            od::field field;
            if (auto error = std::move(fieldResult).get(field))
                return syntaxError(error, where);
            Member m;
            if (auto failure = member(field, m))
                return failure;
            if (auto failure = each(m))
                return failure;
        }
        return std::nullopt;
    }

    Failed readString(od::value& value, const std::string& place, std::string_view& out) {
        const char* where = locationOf(value);
        if (auto error = value.get_string().get(out))
            return isTypeError(error) ? refuse(place, "not a string", where) : syntaxError(error, where);
        return std::nullopt;
    }

    static std::string memberPlace(const std::string& place, std::string_view key) {
        return place.empty() ? excerpt(key) : place + "." + std::string(key);
    }
    std::string unsupported(const std::string& place, const Member& m) const {
        return refuse(place.empty() ? excerpt(m.key) : place + "[" + excerpt(m.key) + "]", "not supported",
                      m.where);
    }

    Failed readTop(od::document& document) {
        const char* start = nullptr;
        if (document.current_location().get(start))
            start = nullptr;
        od::object top;
        if (auto error = document.get_object().get(top)) {
            if (!isTypeError(error))
                return syntaxError(error, start);
            if (auto malformed = malformedJson(json_))
                return *malformed;
            return std::string("the top level is not an object");
        }
        bool haveLanguage = false, haveStrings = false;
        for (auto fieldResult : top) {
            od::field field;
            if (auto error = std::move(fieldResult).get(field))
                return syntaxError(error, start);
            Member m;
            if (auto failure = member(field, m))
                return failure;
            if (m.key == "sourceLanguage") {
                std::string_view language;
                const char* where = locationOf(m.value);
                if (auto failure = readString(m.value, "\"sourceLanguage\"", language))
                    return failure;
                if (language.empty())
                    return refuse("\"sourceLanguage\"", "empty", where);
                catalog_.sourceLanguage_ = localizationTag(language);
                haveLanguage = true;
            } else if (m.key == "version") {
                std::string_view version;
                if (auto failure = readString(m.value, "\"version\"", version))
                    return failure;
            } else if (m.key == "strings") {
                haveStrings = true;
                auto failure = forEachMember(m.value, "\"strings\"", [&](Member& entry) {
                    return readEntry(entry, "strings[" + excerpt(entry.key) + "]");
                });
                if (failure)
                    return failure;
            } else {
                return unsupported("", m);
            }
        }
        if (const char* rest = nullptr; !document.current_location().get(rest)) // anything after the object
            return syntaxError(simdjson::TRAILING_CONTENT, rest);
        if (auto malformed = haveLanguage && haveStrings ? std::nullopt : malformedJson(json_))
            return *malformed;
        if (!haveLanguage)
            return std::string("\"sourceLanguage\" is missing");
        if (!haveStrings)
            return std::string("\"strings\" is missing");
        return std::nullopt;
    }

    Failed readEntry(Member& entry, const std::string& place) {
        auto& translations = catalog_.strings_[entry.key];
        return forEachMember(entry.value, place, [&](Member& m) -> Failed {
            std::string_view text;
            if (m.key == "comment" || m.key == "extractionState")
                return readString(m.value, memberPlace(place, m.key), text);
            if (m.key == "shouldTranslate") {
                const char* where = locationOf(m.value);
                bool flag = false;
                if (auto error = m.value.get_bool().get(flag))
                    return isTypeError(error) ? refuse(memberPlace(place, m.key), "not true or false", where)
                                              : syntaxError(error, where);
                return std::nullopt;
            }
            if (m.key == "localizations")
                return forEachMember(m.value, memberPlace(place, m.key), [&](Member& language) {
                    std::string languagePlace = memberPlace(place, m.key) + "[" + excerpt(language.key) + "]";
                    StringCatalog::Forms forms;
                    if (auto failure = readLocalization(language, languagePlace, forms))
                        return failure;
                    std::string tag = localizationTag(language.key);
                    auto& languages = catalog_.languages_;
                    if (std::find(languages.begin(), languages.end(), tag) == languages.end())
                        languages.push_back(tag);
                    translations[std::move(tag)] = std::move(forms);
                    return Failed{};
                });
            return unsupported(place, m);
        });
    }

    Failed readLocalization(Member& language, const std::string& place, StringCatalog::Forms& forms) {
        bool haveUnit = false, haveVariations = false;
        auto failure = forEachMember(language.value, place, [&](Member& m) -> Failed {
            if (m.key == "stringUnit") {
                if (haveVariations)
                    return refuse(memberPlace(place, m.key), "given with variations", m.where);
                haveUnit = true;
                return readUnit(m, memberPlace(place, m.key), forms.value);
            }
            if (m.key == "variations") {
                if (haveUnit)
                    return refuse(memberPlace(place, m.key), "given with a stringUnit", m.where);
                haveVariations = true;
                return readVariations(m, memberPlace(place, m.key), forms);
            }
            if (m.key == "substitutions")
                return refuse(memberPlace(place, m.key), "substitutions are not supported", m.where);
            return unsupported(place, m);
        });
        if (failure)
            return failure;
        if (!haveUnit && !haveVariations)
            return refuse(place, "neither a stringUnit nor variations", language.where);
        return std::nullopt;
    }

    Failed readUnit(Member& unit, const std::string& place, std::string& value) {
        bool haveValue = false;
        auto failure = forEachMember(unit.value, place, [&](Member& m) -> Failed {
            std::string_view text;
            const char* where = locationOf(m.value);
            if (m.key == "state") {
                if (auto failure = readString(m.value, memberPlace(place, m.key), text))
                    return failure;
                if (std::find(std::begin(unitStates), std::end(unitStates), text) == std::end(unitStates))
                    return refuse(memberPlace(place, m.key), excerpt(text) + " is not a state we know",
                                  where);
                return std::nullopt;
            }
            if (m.key == "value") {
                if (auto failure = readString(m.value, memberPlace(place, m.key), text))
                    return failure;
                value = std::string(text);
                haveValue = true;
                return std::nullopt;
            }
            return unsupported(place, m);
        });
        if (failure)
            return failure;
        if (!haveValue)
            return refuse(memberPlace(place, "value"), "missing", unit.where);
        return std::nullopt;
    }

    Failed readVariations(Member& variations, const std::string& place, StringCatalog::Forms& forms) {
        bool havePlural = false;
        auto failure = forEachMember(variations.value, place, [&](Member& m) -> Failed {
            if (m.key == "plural") {
                havePlural = true;
                return readPlural(m, memberPlace(place, m.key), forms);
            }
            if (m.key == "device")
                return refuse(memberPlace(place, m.key), "device variations are not supported", m.where);
            return refuse(place + "[" + excerpt(m.key) + "]", "a kind of variation we do not support",
                          m.where);
        });
        if (failure)
            return failure;
        if (!havePlural)
            return refuse(place, "no plural variation", variations.where);
        return std::nullopt;
    }

    Failed readPlural(Member& plural, const std::string& place, StringCatalog::Forms& forms) {
        forms.plural.clear();
        auto failure = forEachMember(plural.value, place, [&](Member& m) -> Failed {
            auto known = std::find_if(std::begin(pluralCategories), std::end(pluralCategories),
                                      [&](const auto& c) { return c.first == m.key; });
            if (known == std::end(pluralCategories))
                return refuse(place + "[" + excerpt(m.key) + "]",
                              "not a plural category (zero, one, two, few, many, other)", m.where);
            std::string formPlace = memberPlace(place, m.key);
            std::string value;
            bool haveUnit = false;
            auto failure = forEachMember(m.value, formPlace, [&](Member& unit) -> Failed {
                if (unit.key == "stringUnit") {
                    haveUnit = true;
                    return readUnit(unit, memberPlace(formPlace, unit.key), value);
                }
                if (unit.key == "variations" || unit.key == "substitutions")
                    return refuse(memberPlace(formPlace, unit.key), "nested variations are not supported",
                                  unit.where);
                return unsupported(formPlace, unit);
            });
            if (failure)
                return failure;
            if (!haveUnit)
                return refuse(memberPlace(formPlace, "stringUnit"), "missing", m.where);
            auto same = std::find_if(forms.plural.begin(), forms.plural.end(),
                                     [&](const auto& form) { return form.first == known->second; });
            if (same != forms.plural.end())
                same->second = std::move(value); // a key given twice counts at its last occurrence
            else
                forms.plural.emplace_back(known->second, std::move(value));
            return Failed{};
        });
        if (failure)
            return failure;
        if (std::none_of(forms.plural.begin(), forms.plural.end(),
                         [](const auto& form) { return form.first == StringCatalog::PluralCategory::other; }))
            return refuse(memberPlace(place, "other"), "missing", plural.where);
        return std::nullopt;
    }
};

namespace {

// Reads into a string with room for the parser's padding after the text, so it is never copied.
struct PaddedText {
    std::string text;
    void reserveFor(size_t size) { text.reserve(size + simdjson::SIMDJSON_PADDING); }
    simdjson::padded_string_view view(size_t skip) const {
        return simdjson::padded_string_view(text.data() + skip, text.size() - skip, text.capacity() - skip);
    }
};

Result<StringCatalog, std::string> parsePadded(const PaddedText& padded) {
    std::string_view json = padded.text;
    size_t skip = 0;
    // Editors save catalogs with a byte-order mark now and then; it is not part of the JSON.
    if (json.starts_with("\xEF\xBB\xBF"))
        skip = 3;
    if (padded.text.capacity() < padded.text.size() + simdjson::SIMDJSON_PADDING)
        return Failure{std::string("internal: the text has no room for the parser")};
    return CatalogReader(json.substr(skip)).read(padded.view(skip));
}

} // namespace

Result<StringCatalog, CatalogError> StringCatalog::parse(std::string_view json) {
    PaddedText padded;
    padded.reserveFor(json.size());
    padded.text.assign(json);
    auto catalog = parsePadded(padded);
    if (!catalog)
        return Failure{CatalogError{CatalogError::Kind::invalid, catalog.error()}};
    return std::move(catalog).value();
}

Result<StringCatalog, CatalogError> StringCatalog::load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Failure{
            CatalogError{CatalogError::Kind::cannotOpen, path + ": cannot open: " + std::strerror(errno)}};
    PaddedText padded;
    // The size when the file tells it; the text is read whole either way.
    if (file.seekg(0, std::ios::end)) {
        const auto size = file.tellg();
        if (size > 0)
            padded.reserveFor(static_cast<size_t>(size));
    }
    file.clear();
    file.seekg(0);
    char chunk[1 << 16];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        const size_t got = static_cast<size_t>(file.gcount());
        if (padded.text.capacity() < padded.text.size() + got + simdjson::SIMDJSON_PADDING)
            padded.reserveFor(2 * (padded.text.size() + got));
        padded.text.append(chunk, got);
    }
    if (file.bad())
        return Failure{
            CatalogError{CatalogError::Kind::cannotOpen, path + ": cannot read: " + std::strerror(errno)}};
    auto catalog = parsePadded(padded);
    if (!catalog)
        return Failure{CatalogError{CatalogError::Kind::invalid, path + ": " + catalog.error()}};
    return std::move(catalog).value();
}

namespace {

// The plural category of `count` by ICU's rules for a locale (kept per locale): "pt_PT"
// and "pt" differ, 0 being "other" in one and "one" in the other.
StringCatalog::PluralCategory pluralCategory(const std::string& locale, int64_t count) {
    thread_local std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> rulesByLocale;
    auto found = rulesByLocale.find(locale);
    if (found == rulesByLocale.end()) {
        UErrorCode status = U_ZERO_ERROR;
        // A catalog's tags are '-' separated ("pt-br"), a locale's identifier is ICU's ("pt_BR").
        const icu::Locale which = locale.find('-') != std::string::npos
                                      ? icu::Locale::forLanguageTag(locale, status)
                                      : icu::Locale(locale.c_str());
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(which, status));
        if (U_FAILURE(status))
            rules.reset();
        found = rulesByLocale.emplace(locale, std::move(rules)).first;
    }
    if (!found->second)
        return StringCatalog::PluralCategory::other;
    std::string keyword;
    found->second->select(static_cast<double>(count)).toUTF8String(keyword);
    for (const auto& [name, category] : pluralCategories)
        if (name == keyword)
            return category;
    return StringCatalog::PluralCategory::other;
}

} // namespace

std::optional<std::string> StringCatalog::translation(std::string_view key, const Locale& locale,
                                                      std::optional<int64_t> count) const {
    auto entry = strings_.find(key);
    if (entry == strings_.end() || entry->second.empty())
        return std::nullopt;
    auto& byLanguage = entry->second;
    // Every localised text looks up its locale's candidates: keep the last ones. Those the
    // entry has are in the order of the catalog's own preferredLocalizations.
    thread_local std::string candidatesFor;
    thread_local std::vector<std::string> candidates;
    if (candidatesFor.empty() || candidatesFor != locale.identifier()) {
        candidates = localizationCandidates(locale);
        candidatesFor = locale.identifier();
    }
    auto found = byLanguage.end();
    for (const auto& tag : candidates)
        if (found = byLanguage.find(tag); found != byLanguage.end())
            break;
    // The plural rules are the locale's own when a translation of its language is shown
    // (pt_PT's for a catalog keyed only "pt"), the source language's when that is shown.
    const bool ownLanguage = found != byLanguage.end();
    // A user whose language the extension does not ship sees its source language.
    if (found == byLanguage.end())
        found = byLanguage.find(sourceLanguage_);
    if (found == byLanguage.end())
        return std::nullopt;
    const Forms& forms = found->second;
    if (forms.plural.empty())
        return forms.value;
    auto form = [&](PluralCategory category) {
        return std::find_if(forms.plural.begin(), forms.plural.end(),
                            [&](const auto& f) { return f.first == category; });
    };
    // A "zero" form is chosen only where the language's rules say zero (ar, lv): English's 0
    // is "other" and French's "one", whatever forms the catalog has.
    auto chosen = forms.plural.end();
    if (count)
        chosen = form(pluralCategory(ownLanguage ? locale.identifier() : found->first, *count));
    if (chosen == forms.plural.end())
        chosen = form(PluralCategory::other); // always there: the reader requires it
    return chosen->second;
}

LocalizationMatch StringCatalog::localizations(const Locale& locale) const {
    std::vector<std::string> available = languages_;
    available.push_back(sourceLanguage_);
    return preferredLocalizations(locale, available, sourceLanguage_);
}

} // namespace platform
