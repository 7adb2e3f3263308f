// What "current" means on a thread: the innermost scope's locale, zone, clock and
// strings, the outer one's again when it ends, and the process's defaults on a
// thread that opened none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/CurrentScope.hpp"
#include "platform/foundation/DateFormat.hpp"
#include "platform/foundation/Localization.hpp"

using namespace platform;

namespace {

struct Seen {
    std::string locale, zone, label;
    Date now;
    const Bundle* bundle = nullptr;
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen() {
    return {Locale::current().identifier(), TimeZone::current().identifier(), localizedString("Greeting"),
            Date::now(), &Bundle::main()};
}

std::shared_ptr<const Bundle> greeting(const char* german) {
    auto catalog = StringCatalog::parse(
        std::string(R"({"sourceLanguage": "en", "strings": {"Greeting": {"localizations": {"de": )") +
        R"({"stringUnit": {"state": "translated", "value": ")" + german + R"("}}}}}})");
    EXPECT_TRUE(catalog) << catalog.error().message;
    return std::make_shared<const Bundle>(catalog ? std::move(catalog).value() : StringCatalog());
}

const Date monday = *parseISO8601("2026-03-30T08:00:00Z"), friday = *parseISO8601("2026-04-03T17:00:00Z");

} // namespace

TEST(CurrentScope, TheInnermostScopeIsCurrentAndItsOuterComesBackWhenItEnds) {
    const auto strings = greeting("Hallo"), other = greeting("Servus");
    const Seen outside = seen();
    {
        const CurrentScope outer({Locale("de_DE"), *TimeZone::named("Europe/Berlin"), monday, strings});
        const Seen inOuter = seen();
        EXPECT_EQ(inOuter, (Seen{"de_DE", "Europe/Berlin", "Hallo", monday, strings.get()}));
        // A default argument reads the scope: 08:00 UTC is 10:00 in Berlin, written the German way.
        EXPECT_EQ(formatTimeOfDay(monday), "10:00");
        {
            const CurrentScope inner({Locale("de_AT"), *TimeZone::named("Asia/Tokyo"), friday, other});
            EXPECT_EQ(seen(), (Seen{"de_AT", "Asia/Tokyo", "Servus", friday, other.get()}));
            {
                // Another moment, the rest as it is.
                const CurrentScope later(friday.addingTimeInterval(60));
                EXPECT_EQ(seen(), (Seen{"de_AT", "Asia/Tokyo", "Servus", friday.addingTimeInterval(60),
                                        other.get()}));
            }
            EXPECT_EQ(seen(), (Seen{"de_AT", "Asia/Tokyo", "Servus", friday, other.get()}));
        }
        EXPECT_EQ(seen(), inOuter);
    }
    const Seen after = seen();
    EXPECT_EQ(after.locale, outside.locale);
    EXPECT_EQ(after.zone, outside.zone);
    EXPECT_EQ(after.bundle, &Bundle::builtIn());
}

TEST(CurrentScope, AThreadWithoutAScopeSeesTheProcessDefaultsWhateverAnotherThreadOpened) {
    const Seen defaults = seen();
    EXPECT_EQ(defaults.bundle, &Bundle::builtIn());
    const CurrentScope here({Locale("ja_JP"), *TimeZone::named("Asia/Tokyo"), monday, greeting("Hallo")});
    Seen there;
    std::thread([&] { there = seen(); }).join();
    EXPECT_EQ(there.locale, defaults.locale);
    EXPECT_EQ(there.zone, defaults.zone);
    EXPECT_EQ(there.bundle, &Bundle::builtIn());
    EXPECT_NE(there.now, monday); // the system clock
    EXPECT_EQ(Date::now(), monday);
}
