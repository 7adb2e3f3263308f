// The table of presentation kinds: every name is its kind's alone and reads back,
// and only the activities' kinds are found by an activity's name.
#include <gtest/gtest.h>

#include <set>

#include "platform/ui/PresentationKind.hpp"

using namespace platform;

TEST(PresentationKinds, NamesAreUniqueAndReadBack) {
    std::set<std::string_view> names;
    for (const PresentationKindRow& row : presentationKinds) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(presentationKindName(row.kind), row.name);
        EXPECT_EQ(activityPresentationNamed(row.name),
                  row.activity ? std::optional<PresentationKind>(row.kind) : std::nullopt)
            << row.name;
    }
    EXPECT_EQ(activityPresentationNamed("sideways"), std::nullopt);
    EXPECT_EQ(activityPresentationNamed(""), std::nullopt);
}

TEST(PresentationKinds, TheActivitiesListIsTheTablesActivityRowsInOrder) {
    EXPECT_EQ(activityPresentationKinds.size(), 5u);
    EXPECT_EQ(activityPresentationList(),
              "lock-screen, expanded, compact-leading, compact-trailing or minimal");
}

TEST(PresentationKinds, RegionHeadersNameThePositionAndPriority) {
    EXPECT_EQ(islandRegionLabel(IslandRegionPosition::bottom, 2.5),
              "DynamicIslandExpandedRegion(bottom, priority: 2.5)");
    EXPECT_EQ(islandRegionLabel(IslandRegionPosition::leading, 0),
              "DynamicIslandExpandedRegion(leading, priority: 0)");
}
