// String Catalogs, lookups and our own "%lld" interpolation.
#include <climits>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/foundation/Localization.hpp"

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
    "Plural": {"localizations": {"de": {"variations": {"plural": {}}}}},
    "%lld%%": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "%lld %%"}}}},
    "%lld / %lld": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "%2$lld: %1$lld"}}}},
    "Hostile": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "%n%s %@ %d %lld"}}}}
  }
})";

StringCatalog fixtureCatalog() {
    auto catalog = StringCatalog::parse(fixture);
    EXPECT_TRUE(catalog) << catalog.error();
    return catalog ? *catalog : StringCatalog();
}

} // namespace

TEST(Interpolation, FillsOnlyWhatItUnderstandsAndShowsTheRestAsWritten) {
    struct Case {
        const char* pattern;
        std::vector<int64_t> arguments;
        const char* expected;
    } cases[] = {
        {"%lld%%", {42}, "42%"},
        {"%lld / %lld", {3, 12}, "3 / 12"},
        {"%lld%%", {-3}, "-3%"},
        {"%lld", {INT64_MAX}, "9223372036854775807"},
        {"%lld", {INT64_MIN}, "-9223372036854775808"},
        {"%2$lld of %1$lld, %lld", {1, 2}, "2 of 1, 1"},
        {"%n %s %@ %d %ld", {1, 2}, "%n %s %@ %d %ld"},
        {"%lld %lld %lld", {7}, "7 %lld %lld"},
        {"%2$lld", {7}, "%2$lld"},
        {"%0$lld %99999999999999999999$lld", {7}, "%0$lld %99999999999999999999$lld"},
        {"100%", {}, "100%"},
        {"%", {1}, "%"},
        {"%ll", {1}, "%ll"},
        {"%%lld", {5}, "%lld"},
        {"%%%lld", {5}, "%5"},
        {"", {1}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interpolate(c.pattern, c.arguments), c.expected) << c.pattern;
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
        {"Skip rest", "fr_FR", "Skip the rest"},
        {"Skip Rest", "de_DE", "Skip Rest"},
        {"Untranslated", "de_DE", "Untranslated"},
        {"Plural", "de_DE", "Plural"},
        {"", "de_DE", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localizedString(c.key, Locale(c.locale), bundle), c.expected)
            << c.key << " in " << c.locale;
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
        {R"({"sourceLanguage": 1, "strings": {}})", "\"sourceLanguage\" is not a string"},
        {R"({"sourceLanguage": "en", "version": 1, "strings": {}})", "\"version\" is not a string"},
        {R"({"sourceLanguage": "en"})", "\"strings\" is missing"},
        {R"({"sourceLanguage": "en", "strings": []})", "\"strings\" is not an object"},
        {R"({"sourceLanguage": "en", "strings": {"A\"b": 1}})", R"(strings["A\"b"]: not an object)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": []}}})",
         R"(strings["A"].localizations: not an object)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": {"de": "x"}}}})",
         R"(strings["A"].localizations["de"]: not an object)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": {"de": {"stringUnit": {"value": 5}}}}}})",
         R"(strings["A"].localizations["de"].stringUnit.value: not a string)"},
        {R"({"sourceLanguage": "en", "strings": {"A": {"localizations": {"de": {"stringUnit": {"state": "new"}}}}}})",
         R"(strings["A"].localizations["de"].stringUnit.value: missing)"},
    };
    // A long key is quoted in part: the message stays a line long.
    const std::string longKey =
        R"({"sourceLanguage": "en", "strings": {")" + std::string(100'000, 'K') + R"(": 1}})";
    auto longKeyCatalog = StringCatalog::parse(longKey);
    ASSERT_FALSE(longKeyCatalog);
    EXPECT_EQ(longKeyCatalog.error(), "strings[\"" + std::string(60, 'K') + "...\"]: not an object");
    for (const auto& c : cases) {
        auto catalog = StringCatalog::parse(c.json);
        ASSERT_FALSE(catalog) << c.json;
        EXPECT_NE(catalog.error().find(c.message), std::string::npos) << catalog.error();
    }
}

TEST(Catalog, LoadNamesThePathAndTellsUnreadableFromInvalid) {
    std::string missing = ::testing::TempDir() + "no-such-dir/strings.xcstrings";
    auto unreadable = StringCatalog::load(missing);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind, CatalogError::Kind::cannotOpen);
    EXPECT_EQ(unreadable.error().message.rfind(missing + ": ", 0), 0u) << unreadable.error().message;

    std::string broken = ::testing::TempDir() + "broken.xcstrings";
    std::ofstream(broken) << R"({"sourceLanguage": "en", "strings": {"A": 1}})";
    auto invalid = StringCatalog::load(broken);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, CatalogError::Kind::invalid);
    EXPECT_EQ(invalid.error().message, broken + R"(: strings["A"]: not an object)");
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
