// The plan download's display values, built and run without the platform.
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "plan_download/display/PlanDownloadDisplayValues.hpp"

using mavelo::PlanDownloadDisplayValues;
using Text = PlanDownloadDisplayValues::LocalizableText;
using Tint = PlanDownloadDisplayValues::Tint;

TEST(PlanDownloadDisplayValues, StatusFollowsCompletionAlone) {
    EXPECT_EQ(PlanDownloadDisplayValues::statusSymbol(false), "arrow.down.circle.fill");
    EXPECT_EQ(PlanDownloadDisplayValues::statusTint(false), Tint::white);
    EXPECT_EQ(PlanDownloadDisplayValues::statusSymbol(true), "checkmark.circle.fill");
    EXPECT_EQ(PlanDownloadDisplayValues::statusTint(true), Tint::downloadAccent);
}

TEST(PlanDownloadDisplayValues, PercentIsAPatternKeyAndAnUnclampedBarValue) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t percent;
        double barValue;
    } cases[] = {{0, 0.0},
                 {7, 7.0},
                 {40, 40.0},
                 {100, 100.0},
                 {-3, -3.0},
                 {250, 250.0},
                 {largest, 9.223372036854775807e18}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlanDownloadDisplayValues::percentText(c.percent), (Text{"%lld%%", {c.percent}}))
            << c.percent;
        EXPECT_EQ(PlanDownloadDisplayValues::progressValue(c.percent), c.barValue) << c.percent;
    }
    EXPECT_EQ(PlanDownloadDisplayValues::progressTotal, 100.0);
}

TEST(PlanDownloadDisplayValues, CountLineOnlyWithATotalOfAtLeastOne) {
    struct Case {
        int64_t completed, total;
        std::optional<Text> expected;
    } cases[] = {
        {3, 12, Text{"%lld / %lld", {3, 12}}},
        {0, 1, Text{"%lld / %lld", {0, 1}}},
        {15, 12, Text{"%lld / %lld", {15, 12}}}, // never compared with the total
        {-2, 5, Text{"%lld / %lld", {-2, 5}}},
        {0, 0, std::nullopt},
        {4, 0, std::nullopt},
        {0, -1, std::nullopt},
        {3, std::numeric_limits<int64_t>::min(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlanDownloadDisplayValues::countText(c.completed, c.total), c.expected)
            << c.completed << " of " << c.total;
}

TEST(PlanDownloadDisplayValues, TitleLooksUpTheBareKeyAndAppendsTheEllipsisAfterwards) {
    std::vector<std::string> asked;
    const PlanDownloadDisplayValues::Lookup lookup = [&](std::string_view key) {
        asked.emplace_back(key);
        return "<" + std::string(key) + ">";
    };
    EXPECT_EQ(PlanDownloadDisplayValues::downloadTitle(false, lookup), "<Downloading>\u2026");
    EXPECT_EQ(PlanDownloadDisplayValues::downloadTitle(true, lookup), "<Download complete>");
    EXPECT_EQ(asked, (std::vector<std::string>{"Downloading", "Download complete"}));
}
