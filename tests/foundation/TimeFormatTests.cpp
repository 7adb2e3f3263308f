// The time of day as texts show it, and where the locale comes from.
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/DateFormat.hpp"

using namespace platform;

namespace {

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 256> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    return out;
}

// V8 writes a plain space where ICU's locale data has U+202F before AM/PM; compare the two as equal.
std::string plainSpaces(std::string_view text) {
    constexpr std::string_view narrowSpace = "\u202f";
    std::string out;
    for (size_t at; (at = text.find(narrowSpace)) != std::string_view::npos;) {
        out.append(text.substr(0, at)).push_back(' ');
        text.remove_prefix(at + narrowSpace.size());
    }
    return out.append(text);
}

class EnvironmentVariable {
  public:
    explicit EnvironmentVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name))
            saved_ = value;
    }
    ~EnvironmentVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    void set(const char* value) {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

} // namespace

// Node's Intl.DateTimeFormat carries its own ICU, an independent opinion on each locale's short time.
TEST(TimeOfDay, MatchesNodeForTheShortTimeStyle) {
    if (run("command -v node").empty())
        GTEST_SKIP() << "node is not installed";
    const std::array<const char*, 3> locales = {"en_US", "de_DE", "ja_JP"};
    const std::array<double, 3> moments = {1774740600, 1774787400,
                                           1784498400}; // 00:30, 13:30 and a summer noon
    const char* zone = "Europe/Berlin";

    std::string script = "for (const l of ['en-US','de-DE','ja-JP']) for (const t of [" +
                         std::to_string(moments[0]) + "," + std::to_string(moments[1]) + "," +
                         std::to_string(moments[2]) +
                         "]) console.log(new Intl.DateTimeFormat(l, {timeStyle: 'short', timeZone: '" + zone +
                         "'}).format(new Date(t * 1000)))";
    std::string expected = run("node -e \"" + script + "\" 2>/dev/null");
    ASSERT_FALSE(expected.empty()) << "node gave no output";

    std::string actual;
    for (const char* locale : locales)
        for (double moment : moments)
            actual += formatTimeOfDay(Date{moment}, Locale(locale), *TimeZone::named(zone)) + "\n";
    EXPECT_EQ(plainSpaces(actual), plainSpaces(expected));
    EXPECT_NE(actual.find("12:30\u202fAM"), std::string::npos) << actual; // ICU's own spacing is kept
}

TEST(LocaleTest, FromEnvironmentReadsLC_ALLThenLC_TIMEThenLANG) {
    EnvironmentVariable all("LC_ALL"), time("LC_TIME"), lang("LANG");
    struct Case {
        const char *lcAll, *lcTime, *lang;
        const char* expected;
    } cases[] = {
        {"de_DE.UTF-8", "ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE"},
        {"", "ja_JP.UTF-8", "fr_FR.UTF-8", "ja_JP"},
        {nullptr, nullptr, "fr_FR.UTF-8@euro", "fr_FR"},
        {nullptr, nullptr, "de-AT", "de_AT"},
        {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
        {"POSIX", nullptr, "de_DE", "en_US_POSIX"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
    };
    for (const auto& c : cases) {
        all.set(c.lcAll);
        time.set(c.lcTime);
        lang.set(c.lang);
        EXPECT_EQ(Locale::fromEnvironment().identifier(), c.expected) << (c.lang ? c.lang : "(unset)");
    }
}

TEST(LocaleTest, AnyTextIsALocaleThatFormatsAndOnlyKnownOnesHaveData) {
    const std::string texts[] = {
        "aaaaaaaaaaaa", "abcdefghijklmnopqrstuvwxyz", std::string(10'000, 'x'), "\x1b]0;x\x07\xff", "-", "_"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(formatTimeOfDay(Date{1'774'740'600}, Locale(text), TimeZone::utc()).empty());
        EXPECT_FALSE(Locale::hasData(text));
    }
    for (const char* known : {"de_DE", "de-AT", "ja_JP.UTF-8", "C", "", "root", "fr"})
        EXPECT_TRUE(Locale::hasData(known)) << known;
}
