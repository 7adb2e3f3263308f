#include "platform/foundation/StringCatalog.hpp"

#include "platform/foundation/JsonCoding.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <simdjson.h>
#include <unicode/locid.h>

namespace platform {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// Language tags compare without regard to case or to '_' against '-': "de_DE" matches "de-de".
std::string normalizedTag(std::string_view tag) {
    std::string result(tag);
    for (char& c : result) {
        if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// A key as it appears in an error: JSON-quoted, so odd characters stay visible.
std::string quoted(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

// The most specific tag first: zh_Hans_CN -> zh-hans-cn, zh-hans, zh-cn, zh.
std::vector<std::string> languageCandidates(const Locale& locale) {
    icu::Locale icuLocale(locale.identifier().c_str());
    std::string language = icuLocale.getLanguage(), script = icuLocale.getScript(),
                region = icuLocale.getCountry();
    std::vector<std::string> tags;
    if (language.empty())
        return tags;
    if (!script.empty() && !region.empty())
        tags.push_back(language + "-" + script + "-" + region);
    if (!script.empty())
        tags.push_back(language + "-" + script);
    if (!region.empty())
        tags.push_back(language + "-" + region);
    tags.push_back(language);
    for (auto& tag : tags)
        tag = normalizedTag(tag);
    return tags;
}

} // namespace

Result<StringCatalog, std::string> StringCatalog::parse(std::string_view json) {
    simdjson::dom::parser parser;
    element root;
    if (auto error = parser.parse(json.data(), json.size()).get(root))
        return Failure{std::string("not valid JSON: ") + simdjson::error_message(error)};
    object top;
    if (root.get_object().get(top))
        return Failure{std::string("the top level is not an object")};

    StringCatalog catalog;
    std::string_view sourceLanguage;
    if (auto error = top["sourceLanguage"].get_string().get(sourceLanguage))
        return Failure{std::string(error == simdjson::NO_SUCH_FIELD ? "\"sourceLanguage\" is missing"
                                                                    : "\"sourceLanguage\" is not a string")};
    if (sourceLanguage.empty())
        return Failure{std::string("\"sourceLanguage\" is empty")};
    catalog.sourceLanguage_ = normalizedTag(sourceLanguage);

    element version;
    if (!top["version"].get(version) && !version.is_string())
        return Failure{std::string("\"version\" is not a string")};

    element stringsElement;
    object strings;
    if (top["strings"].get(stringsElement))
        return Failure{std::string("\"strings\" is missing")};
    if (stringsElement.get_object().get(strings))
        return Failure{std::string("\"strings\" is not an object")};

    for (auto [key, entryElement] : strings) {
        std::string place = "strings[" + quoted(key) + "]";
        object entry;
        if (entryElement.get_object().get(entry))
            return Failure{place + ": not an object"};
        auto& translations = catalog.strings_[std::string(key)];
        element localizationsElement;
        if (entry["localizations"].get(localizationsElement))
            continue; // a key nobody has translated yet
        object localizations;
        if (localizationsElement.get_object().get(localizations))
            return Failure{place + ".localizations: not an object"};
        for (auto [language, localizationElement] : localizations) {
            std::string languagePlace = place + ".localizations[" + quoted(language) + "]";
            object localization;
            if (localizationElement.get_object().get(localization))
                return Failure{languagePlace + ": not an object"};
            element unitElement;
            if (localization["stringUnit"].get(unitElement))
                continue; // only variations, which we do not support
            object unit;
            if (unitElement.get_object().get(unit))
                return Failure{languagePlace + ".stringUnit: not an object"};
            element state;
            if (!unit["state"].get(state) && !state.is_string())
                return Failure{languagePlace + ".stringUnit.state: not a string"};
            std::string_view value;
            if (auto error = unit["value"].get_string().get(value))
                return Failure{languagePlace + ".stringUnit.value: " +
                               (error == simdjson::NO_SUCH_FIELD ? "missing" : "not a string")};
            translations[normalizedTag(language)] = std::string(value);
        }
    }
    return catalog;
}

Result<StringCatalog, CatalogError> StringCatalog::load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Failure{
            CatalogError{CatalogError::Kind::cannotOpen, path + ": cannot open: " + std::strerror(errno)}};
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return Failure{
            CatalogError{CatalogError::Kind::cannotOpen, path + ": cannot read: " + std::strerror(errno)}};
    auto catalog = parse(text.str());
    if (!catalog)
        return Failure{CatalogError{CatalogError::Kind::invalid, path + ": " + catalog.error()}};
    return std::move(catalog).value();
}

std::optional<std::string> StringCatalog::translation(std::string_view key, const Locale& locale) const {
    auto entry = strings_.find(key);
    if (entry == strings_.end() || entry->second.empty())
        return std::nullopt;
    auto& byLanguage = entry->second;
    // Every localised text looks up its locale's candidates: keep the last ones.
    thread_local std::string candidatesFor;
    thread_local std::vector<std::string> candidates;
    if (candidates.empty() || candidatesFor != locale.identifier()) {
        candidates = languageCandidates(locale);
        candidatesFor = locale.identifier();
    }
    for (const auto& tag : candidates)
        if (auto found = byLanguage.find(tag); found != byLanguage.end())
            return found->second;
    // A user whose language the extension does not ship sees its source language.
    if (auto found = byLanguage.find(sourceLanguage_); found != byLanguage.end())
        return found->second;
    return std::nullopt;
}

} // namespace platform
