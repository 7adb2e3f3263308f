#include "platform/foundation/Locale.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <unicode/locid.h>
#include <unicode/region.h>
#include <unicode/ures.h>

#include "platform/foundation/CurrentScope.hpp"

namespace platform {

Locale::Locale(std::string_view identifier) {
    // POSIX names carry an encoding and a modifier ICU has no use for: "de_DE.UTF-8@euro".
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") {
        identifier_ = "en_US_POSIX";
        return;
    }
    // ICU spells the identifier its way ("de-DE" -> "de_DE"). What it cannot read at all
    // becomes the root locale: ICU's formatters fail on a bogus locale instead of falling back.
    icu::Locale locale(std::string(identifier).c_str());
    identifier_ =
        locale.isBogus() || !*locale.getName() ? std::string("root") : std::string(locale.getName());
}

Locale Locale::root() {
    return Locale("root");
}

bool Locale::hasData(std::string_view identifier) {
    const Locale locale(identifier);
    if (locale.identifier_ == "root")
        return identifier == "root";
    if (locale.identifier_ == "en_US_POSIX")
        return true;
    // ICU opens the nearest bundle it has; landing on root means nothing matched.
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* bundle = ures_open(nullptr, locale.identifier_.c_str(), &status);
    const bool found = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
    if (bundle)
        ures_close(bundle);
    return found;
}

std::optional<std::string> Locale::environmentWithoutData() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return hasData(value) ? std::nullopt
                                  : std::optional<std::string>(std::string(variable) + "=" + value);
    return std::nullopt;
}

Locale Locale::fromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            // One ICU has no data for is read as the root locale; the host warns about it.
            return hasData(value) ? Locale(value) : root();
    return Locale("");
}

Locale Locale::current() {
    if (const CurrentValues* scope = CurrentScope::innermost())
        return scope->locale;
    static const Locale processDefault = fromEnvironment();
    return processDefault;
}

namespace {

std::string join(std::string_view language, std::string_view script, std::string_view region) {
    std::string name(language);
    for (std::string_view part : {script, region})
        if (!part.empty())
            (name += '_') += part;
    return name;
}

// The script ICU's likely-subtags data gives a language in a region (none: in its main one).
std::string likelyScript(std::string_view language, std::string_view region) {
    icu::Locale locale(join(language, "", region).c_str());
    UErrorCode status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
    return U_SUCCESS(status) ? locale.getScript() : "";
}

// The larger region whose conventions a language's data in `region` follow, by CLDR's parent
// locales (es_MX: 419, en_AU: 001, zh_Hant_MO: HK); empty when it has none.
std::string parentRegion(std::string_view language, std::string_view script, std::string_view region) {
    for (const std::string& name : {join(language, script, region), join(language, "", region)}) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<UResourceBundle, decltype(&ures_close)> bundle(
            ures_openDirect(nullptr, name.c_str(), &status), ures_close);
        if (U_FAILURE(status))
            continue;
        int32_t length = 0;
        const UChar* parent = ures_getStringByKey(bundle.get(), "%%Parent", &length, &status);
        if (U_FAILURE(status))
            return {};
        std::string text;
        for (int32_t i = 0; i < length; ++i)
            text += static_cast<char>(parent[i]); // identifiers are ASCII
        const icu::Locale parentLocale(text.c_str());
        if (language != parentLocale.getLanguage() ||
            (*parentLocale.getScript() && script != parentLocale.getScript()))
            return {};
        return parentLocale.getCountry();
    }
    return {};
}

// Norwegian: the platform takes "no" and Bokmal, "nb", for one another.
std::string_view sameLanguage(std::string_view language) {
    return language == "nb" ? "no" : language == "no" ? "nb" : "";
}

} // namespace

std::string localizationTag(std::string_view name) {
    std::string tag(name);
    for (char& c : tag) {
        if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return tag;
}

std::vector<std::string> localizationCandidates(const Locale& locale) {
    std::vector<std::string> tags;
    auto add = [&tags](std::string tag) {
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.push_back(std::move(tag));
    };
    const icu::Locale given(locale.identifier().c_str());
    if (given.isBogus() || !*given.getLanguage() || locale.identifier() == "root")
        return tags;
    add(localizationTag(given.getBaseName()));
    // Old codes as ICU's aliases name them today (iw -> he, sh -> sr_Latn), then the likely script.
    icu::Locale full = icu::Locale::createCanonical(given.getBaseName());
    UErrorCode status = U_ZERO_ERROR;
    full.addLikelySubtags(status);
    if (U_FAILURE(status) || full.isBogus())
        full = given;
    const std::string language = full.getLanguage(), script = full.getScript();
    // A region and each larger one it belongs to, then none: with the script, and without it
    // where it is the one the language is likely written in there.
    auto addWithScript = [&](const std::string& region) {
        add(localizationTag(join(language, script, region)));
        if (likelyScript(language, region) == script)
            add(localizationTag(join(language, "", region)));
    };
    std::string region = full.getCountry();
    for (int step = 0; !region.empty() && step < 4; ++step) {
        addWithScript(region);
        region = parentRegion(language, script, region);
    }
    addWithScript("");
    add(localizationTag(language));
    add(localizationTag(given.getLanguage()));
    add(std::string(sameLanguage(language)));
    return tags;
}

LocalizationMatch preferredLocalizations(const Locale& locale, const std::vector<std::string>& available,
                                         std::string_view development) {
    LocalizationMatch match;
    for (std::string& tag : localizationCandidates(locale))
        if (std::find(available.begin(), available.end(), tag) != available.end())
            match.localizations.push_back(std::move(tag));
    match.matched = !match.localizations.empty();
    const std::string developmentTag = localizationTag(development);
    if (!developmentTag.empty() && std::find(match.localizations.begin(), match.localizations.end(),
                                             developmentTag) == match.localizations.end())
        match.localizations.push_back(developmentTag);
    return match;
}

std::optional<std::string> unknownLocalePart(std::string_view identifier) {
    const Locale locale(identifier);
    const icu::Locale named(locale.identifier().c_str());
    if (named.isBogus() || locale.identifier() == "root" || locale.identifier() == "en_US_POSIX")
        return std::nullopt;
    std::vector<std::string> problems;
    bool unknownRegion = false;
    if (const std::string region = named.getCountry(); !region.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Region* known = icu::Region::getInstance(region.c_str(), status);
        unknownRegion = U_FAILURE(status) || !known || known->getType() == URGN_UNKNOWN;
        if (unknownRegion)
            problems.push_back(region + " is not a region ICU knows");
    }
    // What ICU reads the locale's data from: the nearest it has.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UResourceBundle, decltype(&ures_close)> bundle(
        ures_open(nullptr, named.getBaseName(), &status), ures_close);
    std::string used = named.getBaseName();
    if (U_SUCCESS(status) && bundle) {
        UErrorCode actualStatus = U_ZERO_ERROR;
        if (const char* actual = ures_getLocaleByType(bundle.get(), ULOC_ACTUAL_LOCALE, &actualStatus);
            U_SUCCESS(actualStatus) && actual)
            used = actual;
    }
    const std::string language = named.getLanguage();
    if (const icu::Locale usedLocale(used.c_str()); language != usedLocale.getLanguage())
        problems.push_back(language + " is not a language ICU knows by that code");
    if (problems.empty())
        return std::nullopt;
    std::string text = problems.front();
    for (size_t i = 1; i < problems.size(); ++i)
        text += ", and " + problems[i];
    return text + "; ICU uses " + (used == "root" ? "the root locale" : used) +
           (unknownRegion ? ", without a region" : "");
}

} // namespace platform
