// The system's tz database read on our own: TZif files (RFC 8536), their footers' POSIX TZ rules,
// the names a zone may have, the release named, and files a hostile hand could place there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/foundation/Date.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/foundation/ZoneInfo.hpp"

using namespace platform;

namespace {

int64_t at(const char* iso) {
    auto date = parseISO8601(iso);
    EXPECT_TRUE(date) << iso;
    return static_cast<int64_t>(date.value_or(Date{}).timeIntervalSince1970);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xff);
}
void put64(std::string& out, int64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out += static_cast<char>(static_cast<uint64_t>(value) >> shift & 0xff);
}

// A TZif file of version 2 with empty version 1 data, as zic -b slim writes one.
struct Tzif {
    std::vector<int64_t> transitions;
    std::vector<uint8_t> types;
    std::vector<int32_t> offsets = {0};
    std::string footer;
    // Counts to write in place of the true ones, for hostile files.
    std::optional<uint32_t> timecnt, typecnt;

    std::string bytes() const {
        std::string out = "TZif2" + std::string(15, '\0');
        for (int i = 0; i < 6; ++i)
            put32(out, 0);
        out += "TZif2" + std::string(15, '\0');
        put32(out, 0); // isutcnt
        put32(out, 0); // isstdcnt
        put32(out, 0); // leapcnt
        put32(out, timecnt.value_or(static_cast<uint32_t>(transitions.size())));
        put32(out, typecnt.value_or(static_cast<uint32_t>(offsets.size())));
        put32(out, 4); // charcnt
        for (int64_t t : transitions)
            put64(out, t);
        for (uint8_t type : types)
            out += static_cast<char>(type);
        for (int32_t offset : offsets) {
            put32(out, static_cast<uint32_t>(offset));
            out += '\0';
            out += '\0';
        }
        out += std::string("UTC") + '\0';
        return out + "\n" + footer + "\n";
    }
};

// A folder of zones for TZDIR, removed with the test.
class ZoneFolder {
  public:
    ZoneFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("mavelo-zones-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
        const char* before = std::getenv("TZDIR");
        if (before)
            saved_ = before;
        ::setenv("TZDIR", path_.c_str(), 1);
    }
    ~ZoneFolder() {
        if (saved_)
            ::setenv("TZDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TZDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
    std::optional<std::string> saved_;
};

} // namespace

TEST(PosixTimeZoneRule, ReadsTheRulesOfTheDatabasesFooters) {
    for (const char* text : {"UTC0", "<+0530>-5:30", "JST-9", "EST5EDT,M3.2.0,M11.1.0",
                             "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "IST-2IDT,M3.4.4/26,M10.5.0",
                             "EET-2EEST,M4.5.5/0,M10.5.4/24", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
                             "XXX3YYY,J60/0,300/-167", "EST5EDT", "AAA3BBB2,M3.2.0/2:30:15,M11.1.0"})
        EXPECT_TRUE(PosixTimeZoneRule::parse(text)) << text;
    for (const char* text :
         {"", "U0", "UTC", "UTC25", "EST5EDT,M3.2.0", "EST5EDT,M13.2.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
          "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,J0,J365", "EST5EDT,366,0", "EST5EDT,M3.2.0/168,M11.1.0",
          "EST5EDT,M3.2.0,M11.1.0,", "EST5EDT,M3.2.0,M11.1.0 ", "<+05-5", "EST5:60"})
        EXPECT_FALSE(PosixTimeZoneRule::parse(text)) << '"' << text << '"';
}

TEST(PosixTimeZoneRule, ChangesAtTheMomentsItsRulesName) {
    struct Case {
        const char* rule;
        const char* moment;
        int32_t offset;
    } cases[] = {
        // Greenland since 2023: at -01:00 standard time, the evening before the last Sunday.
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2026-03-29T00:59:59Z", -7200},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2026-03-29T01:00:00Z", -3600},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2026-10-25T00:59:59Z", -3600},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2026-10-25T01:00:00Z", -7200},
        // Egypt: the last Friday of April at 00:00, the last Thursday of October at 24:00.
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", "2026-04-23T21:59:59Z", 7200},
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", "2026-04-23T22:00:00Z", 10800},
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", "2026-10-29T20:59:59Z", 10800},
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", "2026-10-29T21:00:00Z", 7200},
        // The southern hemisphere: daylight saving across the new year.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2026-01-01T00:00:00Z", 39600},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2026-04-04T15:59:59Z", 39600},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2026-04-04T16:00:00Z", 36000},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2026-10-03T16:00:00Z", 39600},
        // Jn never counts February 29; n does.
        {"XXX3YYY,J60/0,J300/0", "2028-03-01T02:59:59Z", -10800},
        {"XXX3YYY,J60/0,J300/0", "2028-03-01T03:00:00Z", -7200},
        {"XXX3YYY,59/0,300/0", "2028-02-29T02:59:59Z", -10800},
        {"XXX3YYY,59/0,300/0", "2028-02-29T03:00:00Z", -7200},
        {"JST-9", "2026-07-01T00:00:00Z", 32400},
    };
    for (const Case& c : cases) {
        auto rule = PosixTimeZoneRule::parse(c.rule);
        ASSERT_TRUE(rule) << c.rule;
        EXPECT_EQ(rule->offsetAt(at(c.moment)), c.offset) << c.rule << " at " << c.moment;
    }
    // No moment is out of its reach.
    auto rule = PosixTimeZoneRule::parse("EST5EDT,M3.2.0,M11.1.0");
    for (int64_t t : {INT64_MIN, INT64_MAX, int64_t{0}, int64_t{-1}})
        EXPECT_TRUE(rule->offsetAt(t) == -18000 || rule->offsetAt(t) == -14400);
}

TEST(ZoneRules, TransitionsThenTheFooterAfterTheLast) {
    Tzif file{.transitions = {100, 200}, .types = {1, 0}, .offsets = {3600, 7200}, .footer = "<+03>-3"};
    auto rules = ZoneRules::parse(file.bytes());
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_EQ(rules->offsetAt(99), 3600); // before the first: the first type
    EXPECT_EQ(rules->offsetAt(100), 7200);
    EXPECT_EQ(rules->offsetAt(199), 7200);
    EXPECT_EQ(rules->offsetAt(200), 3600); // the last transition itself
    EXPECT_EQ(rules->offsetAt(201), 10800);
    EXPECT_EQ(rules->offsetAt(INT64_MAX), 10800);

    // No transitions: the footer all the time; no footer either: the one type.
    EXPECT_EQ(ZoneRules::parse(Tzif{.footer = "<+05>-5"}.bytes())->offsetAt(0), 18000);
    EXPECT_EQ(ZoneRules::parse(Tzif{.offsets = {-3600}}.bytes())->offsetAt(0), -3600);
}

TEST(ZoneRules, AHostileOrTruncatedFileIsAnErrorNeverACrashOrAHugeAllocation) {
    const auto refused = [](const std::string& bytes, const std::string& why) {
        auto rules = ZoneRules::parse(bytes);
        EXPECT_FALSE(rules) << why;
        if (!rules) {
            EXPECT_FALSE(rules.error().empty());
        }
    };
    refused("", "empty");
    refused("TZif", "no counts");
    refused(std::string(64, '\0'), "not TZif");
    refused(Tzif{.timecnt = 0xFFFFFFFF}.bytes(), "four billion transitions in a few bytes");
    refused(Tzif{.typecnt = 0xFFFFFFFF}.bytes(), "four billion types");
    refused(Tzif{.offsets = {}}.bytes(), "no local time type");
    refused(Tzif{.transitions = {200, 100}, .types = {0, 0}}.bytes(), "transitions out of order");
    refused(Tzif{.transitions = {100, 100}, .types = {0, 0}}.bytes(), "a transition twice");
    refused(Tzif{.transitions = {100}, .types = {1}}.bytes(), "a type that is not there");
    refused(Tzif{.offsets = {INT32_MIN}}.bytes(), "an offset of -2^31 seconds");
    refused(Tzif{.offsets = {100 * 3600}}.bytes(), "an offset of 100 hours");
    refused(Tzif{.footer = "nonsense"}.bytes(), "a footer that is no rule");
    std::string noClose = Tzif{.footer = "UTC0"}.bytes();
    noClose.pop_back();
    refused(noClose, "a footer without its closing line break");

    // A real zone cut short anywhere is refused.
    const std::string berlin = readFile(std::filesystem::path(zoneinfo::directory()) / "Europe/Berlin");
    ASSERT_GT(berlin.size(), 100u);
    ASSERT_TRUE(ZoneRules::parse(berlin));
    for (size_t length = 0; length < berlin.size(); ++length)
        EXPECT_FALSE(ZoneRules::parse(std::string_view(berlin).substr(0, length))) << length << " bytes";
    // and any byte of it changed gives an answer or an error, whichever, never a crash.
    for (size_t i = 0; i < berlin.size(); ++i) {
        std::string changed = berlin;
        changed[i] = static_cast<char>(changed[i] ^ 0xA5);
        if (auto rules = ZoneRules::parse(changed))
            (void)rules->offsetAt(at("2026-07-01T00:00:00Z"));
    }
}

TEST(ZoneRules, AVersion1FileIsReadFromIts32BitData) {
    std::string file = "TZif" + std::string(16, '\0');
    for (uint32_t count : {0u, 0u, 0u, 1u, 2u, 4u})
        put32(file, count);
    put32(file, 1000);
    file += '\1';
    for (int32_t offset : {0, -18000}) {
        put32(file, static_cast<uint32_t>(offset));
        file += std::string(2, '\0');
    }
    file += std::string("UTC") + '\0';
    auto rules = ZoneRules::parse(file);
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_EQ(rules->offsetAt(999), 0);
    EXPECT_EQ(rules->offsetAt(1000), -18000);
}

TEST(ZoneDatabase, ReadsZonesFromTZDIRAndRefusesNamesThatLeaveIt) {
    const ZoneFolder folder;
    folder.write("Test/Zone", Tzif{.offsets = {12345}}.bytes());
    folder.write("Test/Broken", "TZif2 and nothing more");
    folder.write("Test/Large", std::string(1 << 20, 'x'));
    ASSERT_EQ(::mkfifo((folder.path() / "Test/Fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("Zone", folder.path() / "Test/Link");

    EXPECT_EQ(TimeZone::databaseDirectory(), folder.path().string());
    auto zone = TimeZone::named("Test/Zone");
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->secondsFromGMT(Date{0}), 12345);
    auto link = TimeZone::named("Test/Link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->identifier(), "Test/Link");
    EXPECT_EQ(link->secondsFromGMT(Date{0}), 12345);
    for (const char* name : {"Test", "Test/Broken", "Test/Large", "Test/Fifo", "Test/Missing", "../Test/Zone",
                             "Test/../Test/Zone", "./Test/Zone", "Test//Zone", "/etc/passwd", "Test/Zone/",
                             "Europe/Berlin", "Test/Zone\n", "Test/Zone "})
        EXPECT_FALSE(TimeZone::named(name)) << '"' << name << '"';
    // Fixed offsets written as ICU writes them need no file.
    EXPECT_EQ(TimeZone::named("GMT+05:30")->secondsFromGMT(Date{0}), 19800);
    EXPECT_EQ(TimeZone::named("GMT-3")->secondsFromGMT(Date{0}), -10800);
    EXPECT_EQ(TimeZone::named("GMT+0930")->secondsFromGMT(Date{0}), 34200);
    EXPECT_EQ(TimeZone::utc().secondsFromGMT(Date{0}), 0);
    for (const char* name : {"GMT+24:00", "GMT+5:60", "GMT+", "GMT+05:3", "GMT+12345", "GMT 5"})
        EXPECT_FALSE(TimeZone::named(name)) << name;
}

TEST(ZoneDatabase, NamesTheReleaseInUse) {
    {
        const ZoneFolder folder;
        EXPECT_FALSE(TimeZone::databaseVersion());
        folder.write("+VERSION", "2026f\n");
        EXPECT_EQ(TimeZone::databaseVersion(), "2026f");
        folder.write("tzdata.zi", "# version 2099z\n# ddeps\nZ Test/Zone 1 - X\n");
        EXPECT_EQ(TimeZone::databaseVersion(), "2099z"); // tzdata.zi first, as Debian ships it
        folder.write("tzdata.zi", "no version line\n");
        folder.write("+VERSION", "not\na version\n");
        EXPECT_FALSE(TimeZone::databaseVersion());
    }
    // The system's: Debian's tzdata writes tzdata.zi, "# version 2025b".
    const auto version = TimeZone::databaseVersion();
    ASSERT_TRUE(version);
    EXPECT_TRUE(std::regex_match(*version, std::regex("[0-9]{4}[a-z]"))) << *version;
}

TEST(ZoneDatabase, LinksHaveTheirZonesRulesAndNewRulesWinOverICUs) {
    const Date egyptSummer = Date{static_cast<double>(at("2026-07-01T00:00:00Z"))};
    for (const auto& [link, zone] :
         {std::pair{"US/Eastern", "America/New_York"}, std::pair{"Asia/Calcutta", "Asia/Kolkata"},
          std::pair{"Egypt", "Africa/Cairo"}}) {
        auto a = TimeZone::named(link), b = TimeZone::named(zone);
        ASSERT_TRUE(a && b) << link;
        EXPECT_EQ(a->identifier(), link);
        for (double t = 1767225600; t < 1830297600; t += 86400 * 7)
            EXPECT_EQ(a->secondsFromGMT(Date{t}), b->secondsFromGMT(Date{t})) << link << " at " << t;
    }
    // ICU 72's rules have Egypt on +02:00 all year; the system's (2023 on) on +03:00 in summer.
    EXPECT_EQ(TimeZone::named("Africa/Cairo")->secondsFromGMT(egyptSummer), 10800);
}
