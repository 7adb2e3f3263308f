// The plan download's texts with a small String Catalog: "de" holds ordinary translations, "fr" hostile ones.
#include "MaveloBuildPaths.hpp"
#include "platform/foundation/StringCatalog.hpp"
#include "tests/plan_download/PlanDownloadTestSupport.hpp"

using namespace plan_download_test;
using platform::ActivityPresentation;
using Strings = std::vector<std::string>;

namespace {

class PlanDownloadTranslations : public LocalizedTest {
  protected:
    void useFixture(const char* locale) {
        auto catalog = platform::StringCatalog::load(MAVELO_SOURCE_DIR
                                                     "/tests/plan_download/fixtures/Localizable.xcstrings");
        ASSERT_TRUE(catalog) << catalog.error().message;
        useStrings(*std::move(catalog), locale);
    }
};

} // namespace

TEST_F(PlanDownloadTranslations, EachTextIsLookedUpAndTheEllipsisStaysOutsideTheKey) {
    useFixture("de_DE");
    EXPECT_EQ(
        shown(present(state(7, 1, 14, false), ActivityPresentation::lockScreen)),
        (Strings{"symbol arrow.down.circle.fill", "Mavelo DE", "7 %", "Lädt…", "bar 7/100", "1 von 14"}));
    EXPECT_EQ(shown(present(state(7, 1, 14, false), ActivityPresentation::expanded)),
              (Strings{"symbol arrow.down.circle.fill", "7 %", "Lädt…", "bar 7/100"}));
    EXPECT_EQ(shown(present(state(100, 12, 12, true), ActivityPresentation::expanded)),
              (Strings{"symbol checkmark.circle.fill", "100 %", "Fertig geladen", "bar 100/100"}));
    EXPECT_EQ(shown(present(state(100, 12, 12, true), ActivityPresentation::compactTrailing)),
              Strings{"100 %"});
}

TEST_F(PlanDownloadTranslations, HostileTranslationsAreShownAsWritten) {
    useFixture("fr_FR");
    // "%n", "%s" and "%@" stay as they are, and so does every specifier beyond the arguments.
    EXPECT_EQ(shown(present(state(7, 1, 14, false), ActivityPresentation::lockScreen)),
              (Strings{"symbol arrow.down.circle.fill", "Mavelo", "%n%s 7 %lld%", "%@ %n…", "bar 7/100",
                       "1 / 14 / %lld %@"}));
    EXPECT_EQ(shown(present(state(100, 12, 12, true), ActivityPresentation::expanded)),
              (Strings{"symbol checkmark.circle.fill", "%n%s 100 %lld%", "%s%n%@%lld", "bar 100/100"}));
}
