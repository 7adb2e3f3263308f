// String Catalogs, lookups and our own "%lld" interpolation.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MaveloBuildPaths.hpp"
#include "platform/foundation/Localization.hpp"
#include "tests/support/Files.hpp"

using namespace platform;

namespace {

const char* fixture = R"({
  "sourceLanguage": "en",
  "version": "1.0",
  "strings": {
    "Skip rest": {"localizations": {
      "en": {"stringUnit": {"state": "translated", "value": "Skip the rest"}},
      "de": {"stringUnit": {"state": "translated", "value": "Pause überspringen"}},
      "de-CH": {"stringUnit": {"state": "needs_review", "value": "Pause überspringe"}},
      "zh-Hans": {"stringUnit": {"state": "translated", "value": "跳过休息"}}}},
    "Untranslated": {"comment": "no localizations yet"},
    "Plural": {"localizations": {"de": {"variations": {"plural": {
      "one": {"stringUnit": {"state": "translated", "value": "Eins"}},
      "other": {"stringUnit": {"state": "translated", "value": "Mehrere"}}}}}}},
    "%lld%%": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "%lld %%"}}}},
    "%lld / %lld": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "%2$lld: %1$lld"}}}},
    "Hostile": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "%n%s %@ %d %lld"}}}}
  }
})";

StringCatalog fixtureCatalog() {
    auto catalog = StringCatalog::parse(fixture);
    EXPECT_TRUE(catalog) << catalog.error().message;
    return catalog ? *catalog : StringCatalog();
}

} // namespace

TEST(Interpolation, FillsOnlyWhatItUnderstandsAndShowsTheRestAsWritten) {
    struct Case {
        const char* pattern;
        std::vector<int64_t> arguments;
        const char* expected;
        size_t unfilled; // specifiers left without their argument, which a finding reports
    } cases[] = {
        {"%lld%%", {42}, "42%", 0},
        {"%lld / %lld", {3, 12}, "3 / 12", 0},
        {"%lld%%", {-3}, "-3%", 0},
        {"%lld", {INT64_MAX}, "9223372036854775807", 0},
        {"%lld", {INT64_MIN}, "-9223372036854775808", 0},
        {"%2$lld of %1$lld, %lld", {1, 2}, "2 of 1, 1", 0},
        {"%n %s %@ %d %ld", {1, 2}, "%n %s %@ %d %ld", 0},
        {"%lld %lld %lld", {7}, "7 %lld %lld", 2},
        {"%2$lld", {7}, "%2$lld", 1},
        {"%0$lld %99999999999999999999$lld", {7}, "%0$lld %99999999999999999999$lld", 1},
        {"100%", {}, "100%", 0},
        {"%", {1}, "%", 0},
        {"%ll", {1}, "%ll", 0},
        {"%%lld", {5}, "%lld", 0},
        {"%%%lld", {5}, "%5", 0},
        {"", {1}, "", 0},
    };
    for (const auto& c : cases) {
        size_t unfilled = 0;
        EXPECT_EQ(interpolate(c.pattern, c.arguments, unfilled), c.expected) << c.pattern;
        EXPECT_EQ(unfilled, c.unfilled) << c.pattern;
    }
}

TEST(Interpolation, BuilderWritesThePatternAsTheKey) {
    EXPECT_EQ(LocalizedStringKey::interpolated({int64_t{42}, "%"}), LocalizedStringKey("%lld%%", {42}));
    EXPECT_EQ(LocalizedStringKey::interpolated({3, " / ", 12}), LocalizedStringKey("%lld / %lld", {3, 12}));
    EXPECT_EQ(LocalizedStringKey::interpolated({"100%"}).key, "100%%");
    EXPECT_FALSE(LocalizedStringKey("Skip rest").isPattern);
}

TEST(Lookup, FindsTheMostSpecificLanguageThenTheSourceLanguageThenTheKey) {
    Bundle bundle(fixtureCatalog());
    struct Case {
        const char* key;
        const char* locale;
        const char* expected;
    } cases[] = {
        {"Skip rest", "de_DE", "Pause überspringen"},
        {"Skip rest", "de", "Pause überspringen"},
        {"Skip rest", "de_CH", "Pause überspringe"},
        {"Skip rest", "zh_Hans_CN", "跳过休息"},
        {"Skip rest", "zh_SG", "跳过休息"},      // Singapore writes Simplified Chinese
        {"Skip rest", "zh_TW", "Skip the rest"}, // and Taiwan Traditional, which the catalog lacks
        {"Skip rest", "fr_FR", "Skip the rest"},
        {"Skip Rest", "de_DE", "Skip Rest"},
        {"Untranslated", "de_DE", "Untranslated"},
        {"Plural", "de_DE", "Mehrere"}, // no number to choose by: "other"
        {"", "de_DE", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localizedString(c.key, Locale(c.locale), bundle), c.expected)
            << c.key << " in " << c.locale;
}

// The platform's order: the exact tag, the likely script, each larger region, the language, then
// the development language.
TEST(Lookup, LocalesResolveToTheCatalogsLocalizationsInThePlatformsOrder) {
    struct Case {
        const char* locale;
        std::vector<std::string> available;
        std::vector<std::string> expected; // the development language "en" last
        bool matched = true;
    } cases[] = {
        {"zh_TW", {"zh-hans", "zh-hant", "en"}, {"zh-hant", "en"}},
        {"zh_HK", {"zh", "zh-hant"}, {"zh-hant", "zh", "en"}},
        {"zh_MO", {"zh-hant", "zh-hk"}, {"zh-hk", "zh-hant", "en"}}, // Macau follows Hong Kong
        {"zh_Hant_TW", {"zh-hant", "zh-tw", "zh"}, {"zh-tw", "zh-hant", "zh", "en"}},
        {"zh-Hans", {"zh-hant", "zh"}, {"zh", "en"}}, // "zh" is written in Simplified
        {"zh_CN", {"zh-hant", "zh-hans"}, {"zh-hans", "en"}},
        {"sr_ME", {"sr", "sr-latn"}, {"sr-latn", "sr", "en"}}, // Montenegro writes Latin
        {"sr_RS", {"sr-latn", "sr"}, {"sr", "en"}},
        {"pt_BR", {"pt-pt", "pt-br"}, {"pt-br", "en"}},
        {"pt_PT", {"pt-pt", "pt-br"}, {"pt-pt", "en"}},
        {"pt_PT", {"pt", "pt-br"}, {"pt", "en"}},
        {"es_MX", {"es", "es-419"}, {"es-419", "es", "en"}},
        {"es_419", {"es-mx", "es"}, {"es", "en"}},
        {"es_ES", {"es-419"}, {"en"}, false},
        {"nb_NO", {"no"}, {"no", "en"}},
        {"no", {"nb"}, {"nb", "en"}},
        {"iw_IL", {"he"}, {"he", "en"}},
        {"de_CH", {"de-ch", "de"}, {"de-ch", "de", "en"}},
        {"en_GB", {"de", "en"}, {"en"}},
        {"fi_FI", {"de", "zh-hant", "en"}, {"en"}, false},
        {"root", {"de", "en"}, {"en"}, false},
    };
    for (const auto& c : cases) {
        const LocalizationMatch match = preferredLocalizations(Locale(c.locale), c.available, "en");
        EXPECT_EQ(match.localizations, c.expected) << c.locale;
        EXPECT_EQ(match.matched, c.matched) << c.locale;
    }
    // A catalog offers its translations' languages and its source language.
    const StringCatalog catalog = fixtureCatalog();
    EXPECT_EQ(catalog.localizations(Locale("de_CH")).localizations,
              (std::vector<std::string>{"de-ch", "de", "en"}));
    EXPECT_TRUE(catalog.localizations(Locale("en_AU")).matched);
    EXPECT_FALSE(catalog.localizations(Locale("fi_FI")).matched);
}

// What ICU shows for a locale whose name it does not know in part.
TEST(Lookup, UnknownRegionsAndLanguagesNameWhatICUUsesInstead) {
    struct Case {
        const char* locale;
        std::optional<std::string> expected;
    } cases[] = {
        {"de_DE", std::nullopt},
        {"zh_Hant_TW", std::nullopt},
        {"es_419", std::nullopt},
        {"de_DEE", "DEE is not a region ICU knows; ICU uses de, without a region"},
        {"en_XX", "XX is not a region ICU knows; ICU uses en, without a region"},
        {"en_ZZ", "ZZ is not a region ICU knows; ICU uses en, without a region"},
        {"iw_IL", "iw is not a language ICU knows by that code; ICU uses he_IL"},
        {"sh", "sh is not a language ICU knows by that code; ICU uses sr_Latn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unknownLocalePart(c.locale), c.expected) << c.locale;
}

TEST(Lookup, ResolveInterpolatesTheTranslationOrTheKey) {
    Bundle bundle(fixtureCatalog()), empty;
    Locale de("de_DE"), en("en_US");
    EXPECT_EQ(resolve(LocalizedStringKey("%lld%%", {42}), en, empty), "42%");
    EXPECT_EQ(resolve(LocalizedStringKey("%lld / %lld", {3, 12}), en, empty), "3 / 12");
    EXPECT_EQ(resolve(LocalizedStringKey("%lld%%", {42}), de, bundle), "42 %");
    EXPECT_EQ(resolve(LocalizedStringKey("%lld / %lld", {3, 12}), de, bundle), "12: 3");
    // A hostile translation shows its specifiers; a plain key's translation is never interpolated.
    EXPECT_EQ(resolve(LocalizedStringKey("Hostile", {INT64_MIN}), de, bundle),
              "%n%s %@ %d -9223372036854775808");
    EXPECT_EQ(resolve(LocalizedStringKey("Hostile"), de, bundle), "%n%s %@ %d %lld");
    EXPECT_EQ(resolve(LocalizedStringKey("100%"), en, empty), "100%");
}

TEST(Catalog, ParseErrorsNameThePlaceAndTheProblem) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {"", "not valid JSON at line 1, column 1: "},
        {"{\"sourceLanguage\": \"en\",\n  \"strings\": {}", "not valid JSON at line 2, column 16: "},
        {"{\"sourceLanguage\": \"en\",\n  \"strings\": {\"A\": [1,,]}}",
         "not valid JSON at line 2, column 23: "},
        {"\xEF\xBB\xBF[]", "the top level is not an object"}, // a byte-order mark is no error
        {"[]", "the top level is not an object"},
        {R"({"strings": {}})", "\"sourceLanguage\" is missing"},
        {R"({"sourceLanguage": 1, "strings": {}})", "\"sourceLanguage\": not a string (line 1, column 20)"},
        {R"({"sourceLanguage": "en", "version": 1, "strings": {}})",
         "\"version\": not a string (line 1, column 37)"},
        {R"({"sourceLanguage": "en"})", "\"strings\" is missing"},
        {R"({"sourceLanguage": "en", "strings": []})", "\"strings\": not an object (line 1, column 37)"},
        {R"({"sourceLanguage": "en", "strings": {"A\"b": 1}})", R"(strings["A\"b"]: not an object)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": []}}})",
         R"(strings["A"].localizations: not an object)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": {"de": "x"}}}})",
         R"(strings["A"].localizations["de"]: not an object)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": {"de": {"stringUnit": {"value": 5}}}}}})",
         R"(strings["A"].localizations["de"].stringUnit.value: not a string)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": {"de": {"stringUnit": {"state": "new"}}}}}})",
         R"(strings["A"].localizations["de"].stringUnit.value: missing (line 1, column 69))"},
        // A semantic fault before a syntax error: the text is reported as not JSON.
        {R"({"sourceLanguage": 1, "strings": {"A": [}})", "not valid JSON at line 1, column 41: "},
        {R"({"sourceLanguage": "en", "strings": {}} x)", "not valid JSON at line 1, column 41: "},
    };
    // A long key is quoted in part: the message stays a line long.
    const std::string longKey =
        R"({"sourceLanguage": "en", "strings": {")" + std::string(100'000, 'K') + R"(": 1}})";
    auto longKeyCatalog = StringCatalog::parse(longKey);
    ASSERT_FALSE(longKeyCatalog);
    EXPECT_EQ(longKeyCatalog.error().message,
              "strings[\"" + std::string(60, 'K') + "...\"]: not an object (line 1, column 100042)");
    // So is a key of characters that are escaped when shown.
    std::string escapedKey;
    for (int i = 0; i < 1000; ++i)
        escapedKey += "\\u0001";
    auto escapedKeyCatalog =
        StringCatalog::parse(R"({"sourceLanguage": "en", "strings": {")" + escapedKey + R"(": 1}})");
    ASSERT_FALSE(escapedKeyCatalog);
    EXPECT_EQ(escapedKeyCatalog.error().message.rfind("strings[\"\\u0001", 0), 0u)
        << escapedKeyCatalog.error().message;
    EXPECT_LT(escapedKeyCatalog.error().message.size(), 120u) << escapedKeyCatalog.error().message;
    for (const auto& c : cases) {
        auto catalog = StringCatalog::parse(c.json);
        ASSERT_FALSE(catalog) << c.json;
        EXPECT_NE(catalog.error().message.find(c.message), std::string::npos) << catalog.error().message;
    }
}

TEST(Catalog, LoadNamesThePathAndTellsUnreadableFromInvalid) {
    const testing_support::TemporaryFolder dir;
    std::string missing = dir("no-such-dir/strings.xcstrings").string();
    auto unreadable = StringCatalog::load(missing);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind, CatalogError::Kind::cannotOpen);
    EXPECT_EQ(unreadable.error().message.rfind(missing + ": ", 0), 0u) << unreadable.error().message;

    std::string broken = dir("broken.xcstrings").string();
    std::ofstream(broken) << R"({"sourceLanguage": "en", "strings": {"A": 1}})";
    auto invalid = StringCatalog::load(broken);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, CatalogError::Kind::invalid);
    EXPECT_EQ(invalid.error().message, broken + R"(: strings["A"]: not an object (line 1, column 43))");
}

// The catalog that ships with the extension (and is compiled into it as the main bundle's strings).
TEST(Catalog, ShippedStringsShowKeysInEnglishAndTranslationsInGerman) {
    auto shipped = StringCatalog::load(MAVELO_SOURCE_DIR "/extension/Localizable.xcstrings");
    ASSERT_TRUE(shipped) << shipped.error().message;
    Bundle bundle(*shipped);
    Locale de("de_DE"), en("en_US");
    for (const char* key :
         {"Mavelo", "Skip rest", "Log Set", "·", "Downloading", "Download complete", "%lld%%", "%lld / %lld",
          "Time:", "Favorite Emoji:", "Configuration", "Favorite Emoji"}) {
        EXPECT_TRUE(shipped->contains(key)) << key;
        EXPECT_EQ(localizedString(key, en, bundle), key);
    }
    EXPECT_EQ(localizedString("Skip rest", de, bundle), "Pause überspringen");
    EXPECT_EQ(resolve(LocalizedStringKey::interpolated({3, " / ", 12}), de, bundle), "3 von 12");
    EXPECT_EQ(resolve(LocalizedStringKey::interpolated({42, "%"}), de, bundle), "42\u00a0%");
}

// Plural variations: the form is the one ICU's rules give the first number in the language found.
TEST(Catalog, PluralVariationsFollowTheLanguagesPluralRules) {
    auto catalog = StringCatalog::parse(R"json({"sourceLanguage": "en", "strings": {
      "%lld workouts": {"localizations": {
        "en": {"variations": {"plural": {
          "zero": {"stringUnit": {"state": "translated", "value": "No workouts"}},
          "one": {"stringUnit": {"state": "translated", "value": "%lld workout"}},
          "other": {"stringUnit": {"state": "translated", "value": "%lld workouts"}}}}},
        "ru": {"variations": {"plural": {
          "one": {"stringUnit": {"state": "translated", "value": "%lld тренировка"}},
          "few": {"stringUnit": {"state": "translated", "value": "%lld тренировки"}},
          "many": {"stringUnit": {"state": "translated", "value": "%lld тренировок"}},
          "other": {"stringUnit": {"state": "translated", "value": "%lld тренировки (other)"}}}}},
        "fr": {"variations": {"plural": {
          "one": {"stringUnit": {"state": "translated", "value": "%lld séance"}},
          "other": {"stringUnit": {"state": "translated", "value": "%lld séances"}}}}},
        "ar": {"variations": {"plural": {
          "two": {"stringUnit": {"state": "translated", "value": "تمرينان"}},
          "other": {"stringUnit": {"state": "translated", "value": "%lld تمارين"}}}}}}},
      "%lld of %lld": {"localizations": {"en": {"variations": {"plural": {
          "one": {"stringUnit": {"state": "new", "value": "%lld of %lld (one)"}},
          "other": {"stringUnit": {"state": "stale", "value": "%lld of %lld"}}}}}}}}})json");
    ASSERT_TRUE(catalog) << catalog.error().message;
    Bundle bundle(*catalog);
    struct Case {
        const char* locale;
        LocalizedStringKey key;
        const char* expected;
    } cases[] = {
        {"en_US", {"%lld workouts", {1}}, "1 workout"},
        {"en_US", {"%lld workouts", {2}}, "2 workouts"},
        {"en_US", {"%lld workouts", {0}}, "0 workouts"}, // English's 0 is "other", a zero form or not
        {"en_US", {"%lld workouts", {-1}}, "-1 workout"},
        {"en_US", {"%lld workouts", {INT64_MAX}}, "9223372036854775807 workouts"},
        {"ru_RU", {"%lld workouts", {1}}, "1 тренировка"},
        {"ru_RU", {"%lld workouts", {3}}, "3 тренировки"},
        {"ru_RU", {"%lld workouts", {5}}, "5 тренировок"},
        {"ru_RU", {"%lld workouts", {21}}, "21 тренировка"},
        {"fr_FR", {"%lld workouts", {0}}, "0 séance"}, // French counts 0 as one
        {"fr_FR", {"%lld workouts", {2}}, "2 séances"},
        {"ar_EG", {"%lld workouts", {2}}, "تمرينان"},
        {"ar_EG", {"%lld workouts", {1}}, "1 تمارين"},       // no "one" form: "other"
        {"es_ES", {"%lld workouts", {1}}, "1 workout"},      // the source language, by its rules
        {"ja_JP", {"%lld of %lld", {1, 5}}, "1 of 5 (one)"}, // chosen by the first number
        {"en_US", {"%lld of %lld", {5, 1}}, "5 of 1"},
        {"en_US", LocalizedStringKey("%lld workouts"), "%lld workouts"}, // a plain key: "other", as is
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(c.key, Locale(c.locale), bundle), c.expected)
            << c.key.key << " " << (c.key.arguments.empty() ? -1 : c.key.arguments[0]) << " in " << c.locale;
}

// The form for 0 is the one the render locale's rules name, whatever forms the catalog offers:
// a "zero" form counts only where the rules say zero. The catalog is keyed by language only,
// so pt_PT and pt_BR both show "pt" and still choose by their own rules.
TEST(Catalog, ZeroTakesTheFormTheLocalesRulesName) {
    std::string languages;
    for (const char* language : {"en", "ja", "cs", "ga", "pt", "fr", "ru", "pl", "ar"}) {
        languages += std::string(languages.empty() ? "" : ",") + "\"" + language +
                     "\": {\"variations\": {\"plural\": {";
        for (const char* category : {"zero", "one", "two", "few", "many", "other"})
            languages += std::string(category == std::string("zero") ? "" : ",") + "\"" + category +
                         "\": {\"stringUnit\": {\"state\": \"translated\", \"value\": \"" + language + " " +
                         category + "\"}}";
        languages += "}}}";
    }
    auto catalog = StringCatalog::parse(
        R"({"sourceLanguage": "en", "strings": {"%lld sets": {"localizations": {)" + languages + "}}}}");
    ASSERT_TRUE(catalog) << catalog.error().message;
    Bundle bundle(*catalog);
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "en other"}, {"ja_JP", "ja other"}, {"cs_CZ", "cs other"}, {"ga_IE", "ga other"},
        {"pt_PT", "pt other"}, {"fr_FR", "fr one"},   {"pt_BR", "pt one"},   {"ru_RU", "ru many"},
        {"pl_PL", "pl many"},  {"ar_EG", "ar zero"},  {"de_DE", "en other"}, // the source language's rules
    };
    for (const auto& [locale, expected] : cases)
        EXPECT_EQ(resolve({"%lld sets", {0}}, Locale(locale), bundle), expected) << locale;
}

// What the format can say and we do not support is refused by name and place, never skipped.
TEST(Catalog, RefusesWhatItDoesNotSupportWithLineAndColumn) {
    auto entry = [](const std::string& localization) {
        return "{\"sourceLanguage\": \"en\",\n\"strings\": {\"A\": {\"localizations\": {\"de\":\n" +
               localization + "}}}}";
    };
    const std::string unit = R"({"stringUnit": {"state": "translated", "value": "x"}})";
    struct Case {
        std::string json;
        const char* message;
    } cases[] = {
        {entry(R"({"variations": {"device": {"iphone": {"stringUnit": {"value": "x"}}}}})"),
         R"(strings["A"].localizations["de"].variations.device: device variations are not supported (line 3, column 17))"},
        {entry(R"({"stringUnit": {"value": "%@"}, "substitutions": {"n": {}}})"),
         R"(strings["A"].localizations["de"].substitutions: substitutions are not supported (line 3, column 33))"},
        {entry(R"({"variations": {"width": {}}})"),
         R"(strings["A"].localizations["de"].variations["width"]: a kind of variation we do not support (line 3, column 17))"},
        {entry(R"({"variations": {}})"),
         R"(strings["A"].localizations["de"].variations: no plural variation (line 3, column 2))"},
        {entry(R"({"stringUnit": {"state": "machine_translated", "value": "x"}})"),
         R"(strings["A"].localizations["de"].stringUnit.state: "machine_translated" is not a state we know (line 3, column 26))"},
        {entry(R"({"variations": {"plural": {"several": )" + unit + "}}}"),
         R"(strings["A"].localizations["de"].variations.plural["several"]: not a plural category (zero, one, two, few, many, other) (line 3, column 28))"},
        {entry(R"({"variations": {"plural": {"one": )" + unit + "}}}"),
         R"(strings["A"].localizations["de"].variations.plural.other: missing (line 3, column 17))"},
        {entry(R"({"variations": {"plural": {"other": {"variations": {}}}}})"),
         R"(strings["A"].localizations["de"].variations.plural.other.variations: nested variations are not supported (line 3, column 38))"},
        {entry(R"({"stringUnit": {"value": "x"}, "variations": {}})"),
         R"(strings["A"].localizations["de"].variations: given with a stringUnit (line 3, column 32))"},
        {entry(R"({"stringUnit": {"value": "x", "comment": "y"}})"),
         R"(strings["A"].localizations["de"].stringUnit["comment"]: not supported (line 3, column 31))"},
        {entry(R"({})"),
         R"(strings["A"].localizations["de"]: neither a stringUnit nor variations (line 2, column 37))"},
        {R"({"sourceLanguage": "en", "strings": {}, "extra": 1})",
         R"("extra": not supported (line 1, column 41))"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"shouldTranslate": "no"}}})",
         R"(strings["A"].shouldTranslate: not true or false (line 1, column 63))"},
    };
    for (const auto& c : cases) {
        auto catalog = StringCatalog::parse(c.json);
        ASSERT_FALSE(catalog) << c.json;
        EXPECT_EQ(catalog.error().message, c.message) << c.json;
    }
    // What an editor writes besides the strings is read and accepted.
    auto accepted = StringCatalog::parse(
        R"({"sourceLanguage": "en", "version": "1.0", "strings": {"A": {"comment": "c", "extractionState": "manual",
            "shouldTranslate": false, "localizations": {"de": {"stringUnit": {"state": "stale", "value": "B"}}}}}})");
    EXPECT_TRUE(accepted) << accepted.error().message;
}

// A large catalog costs a small multiple of its text at its peak: the text, the parser's index
// and the strings kept, never a tree of the document besides. (A tree of it took 5.7 times the
// text; this reader takes about 3.4.)
TEST(Catalog, LoadingALargeCatalogPeaksAtASmallMultipleOfItsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow and quarantine are no measure of the reader's memory";
#endif
    const testing_support::TemporaryFolder dir;
    const std::string path = dir("large.xcstrings").string();
    {
        std::ofstream out(path);
        out << "{\n  \"sourceLanguage\" : \"en\",\n  \"strings\" : {\n";
        for (int i = 0; i < 7000; ++i) {
            out << (i ? ",\n" : "") << "    \"Key number " << i << " for a label\" : {\n"
                << "      \"comment\" : \"a label\",\n      \"localizations\" : {\n";
            for (const char* language : {"de", "fr", "es", "ja"})
                out << (language[0] == 'd' ? "" : ",\n") << "        \"" << language
                    << "\" : {\n          \"stringUnit\" : {\n            \"state\" : \"translated\",\n"
                    << "            \"value\" : \"" << language << " translation of key " << i
                    << " with some words\"\n          }\n        }";
            out << "\n      }\n    }";
        }
        out << "\n  },\n  \"version\" : \"1.0\"\n}\n";
    }
    const auto size = static_cast<long>(std::filesystem::file_size(path));
    ASSERT_GT(size, 5'000'000);

    // In a process of its own, whose peak is its own.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        const bool loaded = static_cast<bool>(StringCatalog::load(path));
        ::getrusage(RUSAGE_SELF, &after);
        const long growth = loaded ? (after.ru_maxrss - before.ru_maxrss) * 1024 : -1; // ru_maxrss: KiB
        (void)!::write(pipe[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(pipe[1]);
    long growth = -2;
    const bool read = ::read(pipe[0], &growth, sizeof growth) == sizeof growth;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(read && growth >= 0) << "the catalog did not load";
    EXPECT_LE(growth, 9 * size / 2) << "peak growth " << growth << " bytes for a catalog of " << size;
}
