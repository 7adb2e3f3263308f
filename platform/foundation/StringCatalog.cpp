#include "platform/foundation/StringCatalog.hpp"

#include "platform/foundation/JsonWriting.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>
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

// A key as it appears in an error: JSON-quoted, so odd characters stay visible, and
// cut short, so that a key of a megabyte gives an error of a line.
std::string quoted(std::string_view text) {
    constexpr size_t shown = 60;
    bool cut = false;
    if (text.size() > shown) {
        size_t end = shown;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) // whole characters only
            --end;
        text = text.substr(0, end);
        cut = true;
    }
    std::string out;
    appendJsonString(out, text);
    if (cut)
        out.insert(out.size() - 1, "...");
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

// Where a text that is not JSON goes wrong, found by a reader that builds nothing, so
// that a large catalog costs no memory beyond its text.
struct ErrorPosition : nlohmann::json_sax<nlohmann::json> {
    size_t offset = 0;
    std::string reason;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        offset = position > 0 ? position - 1 : 0;
        reason = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ... - reason"
        if (const size_t dash = reason.rfind(" - "); dash != std::string::npos)
            reason.erase(0, dash + 3);
        else if (const size_t colon = reason.find(": "); colon != std::string::npos)
            reason.erase(0, colon + 2);
        if (const size_t quote = reason.find("; last read: '"); quote != std::string::npos)
            reason.erase(quote);
        return false;
    }
};

std::string malformedJson(std::string_view json, simdjson::error_code error) {
    ErrorPosition position;
    std::string reason = simdjson::error_message(error);
    size_t offset = 0;
    if (!nlohmann::json::sax_parse(json.begin(), json.end(), &position) && !position.reason.empty()) {
        reason = position.reason;
        offset = std::min(position.offset, json.size());
    }
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(json[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    if (reason.size() > 120)
        reason.resize(120);
    return "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           reason;
}

} // namespace

Result<StringCatalog, std::string> StringCatalog::parse(std::string_view json) {
    // Editors save catalogs with a byte-order mark now and then; it is not part of the JSON.
    if (json.starts_with("\xEF\xBB\xBF"))
        json.remove_prefix(3);
    simdjson::dom::parser parser;
    element root;
    if (auto error = parser.parse(json.data(), json.size()).get(root))
        return Failure{malformedJson(json, error)};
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
