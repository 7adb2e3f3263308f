// The plan download's Lock Screen and Dynamic Island: what each state shows, and the trees as goldens.
#include <cstdlib>
#include <limits>
#include <set>
#include <thread>

#include "MaveloBuildPaths.hpp"
#include "plan_download/PlanDownloadStyle.hpp"
#include "platform/foundation/StringCatalog.hpp"
#include "tests/plan_download/PlanDownloadTestSupport.hpp"
#include "tests/support/Goldens.hpp"

using namespace plan_download_test;
using platform::ActivityPresentation;
using Strings = std::vector<std::string>;

namespace {

class PlanDownloadPresentation : public LocalizedTest {
  protected:
    void SetUp() override { useKeysOnly(); }
};

void expectGolden(const std::string& name, const std::string& actual) {
    goldens::expectText(goldens::inCheckout("tests/plan_download/golden") / name, actual);
}

std::string allPresentations(const State& s, const platform::RenderEnvironment& environment) {
    std::string out;
    for (ActivityPresentation which : platform::allActivityPresentations) {
        out += "== " + std::string(platform::presentationKindName(which)) + " ==\n";
        out +=
            platform::dumpPresentation(present(s, which), platform::DumpOptions{.environment = &environment});
    }
    return out;
}

} // namespace

TEST_F(PlanDownloadPresentation, TreesMatchTheGoldens) {
    expectGolden("downloading.txt", allPresentations(state(7, 1, 14, false), environment));
    expectGolden("complete.txt", allPresentations(state(100, 12, 12, true), environment));
}

TEST_F(PlanDownloadPresentation, LockScreenShowsEachStateAsItComes) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    const std::string arrow = "symbol arrow.down.circle.fill", check = "symbol checkmark.circle.fill";
    struct Case {
        const char* what;
        State state;
        Strings expected;
    } cases[] = {
        {"just started", state(0, 0, 0, false), {arrow, "Mavelo", "0%", "Downloading…", "bar 0/100"}},
        {"finished",
         state(100, 12, 12, true),
         {check, "Mavelo", "100%", "Download complete", "bar 100/100", "12 / 12"}},
        {"one item", state(0, 0, 1, false), {arrow, "Mavelo", "0%", "Downloading…", "bar 0/100", "0 / 1"}},
        {"no total", state(30, 3, -1, false), {arrow, "Mavelo", "30%", "Downloading…", "bar 30/100"}},
        {"below zero", state(-3, 0, 0, false), {arrow, "Mavelo", "-3%", "Downloading…", "bar -3/100"}},
        {"above 100",
         state(250, 15, 12, false),
         {arrow, "Mavelo", "250%", "Downloading…", "bar 250/100", "15 / 12"}},
        {"largest percent",
         state(largest, 0, 0, false),
         {arrow, "Mavelo", "9223372036854775807%", "Downloading…", "bar 9223372036854775808/100"}},
        {"complete at 40",
         state(40, 4, 10, true),
         {check, "Mavelo", "40%", "Download complete", "bar 40/100", "4 / 10"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(present(c.state, ActivityPresentation::lockScreen)), c.expected) << c.what;
}

TEST_F(PlanDownloadPresentation, IslandShowsNoCountsAndPassesPercentagesUnchanged) {
    const State s = state(-3, 5, 12, true);
    EXPECT_EQ(shown(present(s, ActivityPresentation::expanded)),
              (Strings{"symbol checkmark.circle.fill", "-3%", "Download complete", "bar -3/100"}));
    EXPECT_EQ(shown(present(s, ActivityPresentation::compactLeading)),
              Strings{"symbol checkmark.circle.fill"});
    EXPECT_EQ(shown(present(s, ActivityPresentation::compactTrailing)), Strings{"-3%"});
    EXPECT_EQ(shown(present(s, ActivityPresentation::minimal)), Strings{"symbol checkmark.circle.fill"});
}

TEST_F(PlanDownloadPresentation, EverySampleDecodesAndPresents) {
    const auto configuration = mavelo::PlanDownloadLiveActivity().body().erased();
    std::set<std::string> names;
    for (const auto& sample : mavelo::PlanDownloadLiveActivity::previews()) {
        EXPECT_TRUE(names.insert(sample.name).second) << "two samples named " << sample.name;
        auto attributes = configuration.decodeAttributes(sample.attributesJson);
        auto s = configuration.decodeState(sample.stateJson);
        ASSERT_TRUE(attributes && s) << sample.name;
        for (ActivityPresentation which : platform::allActivityPresentations)
            EXPECT_FALSE(platform::dumpPresentation(
                             platform::activityPresentation(configuration, *attributes, *s, which))
                             .empty())
                << sample.name;
    }
    for (const char* expected :
         {"started", "7-percent", "40-percent", "finished", "250-percent", "complete-at-40"})
        EXPECT_TRUE(names.count(expected)) << "no sample named " << expected;
}

TEST(DownloadAccentColor, IsOneSRGBColourMadeOnceForEveryThread) {
    const platform::Color& accent = mavelo::downloadAccentColor();
    EXPECT_EQ(accent,
              platform::Color(platform::Color::RGBColorSpace::sRGB, 209.0 / 255, 254.0 / 255, 23.0 / 255, 1));
    EXPECT_DOUBLE_EQ(accent.red, 0.8196078431372549);
    EXPECT_DOUBLE_EQ(accent.green, 0.996078431372549);
    EXPECT_DOUBLE_EQ(accent.blue, 0.09019607843137255);

    std::vector<const platform::Color*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &mavelo::downloadAccentColor(); });
    for (auto& t : threads)
        t.join();
    for (const auto* address : seen)
        EXPECT_EQ(address, &accent);
}

TEST(PlanDownloadStrings, EveryLookedUpKeyIsInTheExtensionsCatalog) {
    auto catalog = platform::StringCatalog::load(MAVELO_SOURCE_DIR "/extension/Localizable.xcstrings");
    ASSERT_TRUE(catalog) << catalog.error().message;
    using Values = mavelo::PlanDownloadDisplayValues;
    for (auto key :
         {std::string("Mavelo"), std::string(Values::downloadingKey), std::string(Values::completeKey),
          Values::percentText(1).pattern, Values::countText(1, 2)->pattern})
        EXPECT_TRUE(catalog->contains(key)) << key;
}
