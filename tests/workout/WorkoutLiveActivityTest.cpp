// The workout activity's presentations: whole trees against golden dumps, and where the Lock Screen
// and the Dynamic Island treat the set info differently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <variant>

#include "host/io/Output.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/ui/TreeWalk.hpp"
#include "platform/widgets/Presentation.hpp"
#include "tests/support/Goldens.hpp"
#include "workout/WorkoutLiveActivity.hpp"

using namespace mavelo;
using namespace platform;

namespace {

using Context = ActivityViewContext<WorkoutActivityAttributes>;
using State = WorkoutActivityAttributes::ContentState;

void expectMatchesGolden(const std::string& fileName, const std::string& actual) {
    goldens::expectText(goldens::inCheckout("tests/workout/golden") / fileName, actual);
}

const ActivityPreview& preview(const std::string& name) {
    static const std::vector<ActivityPreview> previews = WorkoutLiveActivity::previews();
    for (const ActivityPreview& p : previews)
        if (p.name == name)
            return p;
    throw std::runtime_error("no preview named " + name);
}

// Decodes the preview's records as the host does and builds one presentation.
Presentation present(const ActivityPreview& sample, ActivityPresentation which) {
    const AnyActivityConfiguration configuration = WorkoutLiveActivity().body().erased();
    auto attributes = configuration.decodeAttributes(sample.attributesJson);
    auto state = configuration.decodeState(sample.stateJson);
    if (!attributes || !state)
        throw std::runtime_error("preview " + sample.name + " does not decode");
    return activityPresentation(configuration, *attributes, *state, which);
}

// Localized labels show their English keys whatever the machine's locale.
const RenderEnvironment& inEnglish() {
    static const RenderEnvironment english = RenderEnvironment{}.in(Locale("en_US"));
    return english;
}

// Every text a tree displays, front to back in tree order.
std::vector<std::string> texts(const View& view) {
    std::vector<std::string> out;
    walkTree(view,
             [&](const Unwrapped& u, int) {
                 if (const auto* text = std::get_if<TextNode>(u.element))
                     out.push_back(displayedText(*text, inEnglish()));
             },
             {100, 6});
    return out;
}

class WorkoutActivity : public ::testing::Test {};

} // namespace

TEST_F(WorkoutActivity, EveryPresentationMatchesItsGoldenDump) {
    for (const char* sample : {"exercise", "rest"}) {
        for (ActivityPresentation which : allActivityPresentations) {
            const std::string name = std::string(sample) + "-" + std::string(presentationKindName(which));
            SCOPED_TRACE(name);
            const Presentation presentation = present(preview(sample), which);
            auto laidOut = host::layoutPresentation(presentation, inEnglish());
            ASSERT_TRUE(laidOut.ok());
            expectMatchesGolden(name + ".txt", host::dumpLaidOutTree(presentation, *laidOut));
        }
    }
}

TEST_F(WorkoutActivity, EveryPreviewDecodesAndShowsItsClockInTheIsland) {
    const std::pair<const char*, const char*> cases[] = {
        {"exercise", "12:34"}, {"rest", "00:45"}, {"negative-rest", "00:-5"}, {"no-set-info", "17:00"}};
    ASSERT_EQ(WorkoutLiveActivity::previews().size(), std::size(cases));
    for (const auto& [name, clock] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(texts(present(preview(name), ActivityPresentation::compactTrailing).view),
                  std::vector<std::string>{clock});
        const Presentation expanded = present(preview(name), ActivityPresentation::expanded);
        ASSERT_EQ(expanded.regions.size(), 3u);
        EXPECT_EQ(texts(expanded.regions[1].content), std::vector<std::string>{clock});
    }
}

TEST_F(WorkoutActivity, LockScreenDropsTheSetRowWhileTheIslandKeepsTheSetInfoLine) {
    const std::string dash = "\xE2\x80\x94";
    struct Case {
        std::string setInfo, setTarget;
        std::vector<std::string> lockScreenSetRow; // the texts after the exercise name
        std::vector<std::string> islandBottom;
    };
    const Case cases[] = {
        // No set info: the row goes, target and all; the island still holds the info line.
        {"", "8 reps, 60 kg", {}, {"", "8 reps, 60 kg"}},
        {dash, "8 reps, 60 kg", {}, {dash, "8 reps, 60 kg"}},
        {dash, dash, {}, {dash}},
        // No target: the info stands alone, without the separator.
        {"Set 2 of 4", "", {"Set 2 of 4"}, {"Set 2 of 4"}},
        {"Set 2 of 4", dash, {"Set 2 of 4"}, {"Set 2 of 4"}},
        {"Set 2 of 4",
         "8 reps, 60 kg",
         {"Set 2 of 4", "·", "8 reps, 60 kg"},
         {"Set 2 of 4", "8 reps, 60 kg"}},
    };
    WorkoutActivityAttributes attributes;
    attributes.workoutTitle = "Upper Body A";
    attributes.dayTitle = "Week 2, Day 3";
    const auto configuration = WorkoutLiveActivity().body();
    for (const Case& c : cases) {
        SCOPED_TRACE("set info \"" + c.setInfo + "\", target \"" + c.setTarget + "\"");
        State state;
        state.elapsedSeconds = 754;
        state.currentExerciseName = "Squat";
        state.currentSetInfo = c.setInfo;
        state.currentSetTarget = c.setTarget;
        state.progressFraction = 0.35;
        const Context context{attributes, state};

        std::vector<std::string> lockScreen = {"Mavelo", "Week 2, Day 3", "12:34", "Squat"};
        lockScreen.insert(lockScreen.end(), c.lockScreenSetRow.begin(), c.lockScreenSetRow.end());
        lockScreen.push_back("Log Set");
        EXPECT_EQ(texts(configuration.content(context)), lockScreen);

        const DynamicIsland island = configuration.dynamicIsland(context);
        ASSERT_EQ(island.expanded.regions.size(), 3u);
        EXPECT_EQ(texts(island.expanded.regions[2].content), c.islandBottom);
    }
}
