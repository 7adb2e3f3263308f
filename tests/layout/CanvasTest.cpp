// The canvases each device class gives a presentation: their sizes, the heights
// the system never goes below, and where short content sits.
#include <gtest/gtest.h>

#include "platform/layout/Findings.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/RenderEnvironment.hpp"
#include "platform/ui/View.hpp"

using namespace platform;
using namespace platform::layout;

namespace {

RenderEnvironment on(int screenWidth) {
    RenderEnvironment environment;
    environment.device = *deviceClassNamed(std::to_string(screenWidth));
    return environment;
}

CanvasContent content(CanvasKind kind, const View& view) {
    CanvasContent c;
    c.kind = kind;
    if (kind == CanvasKind::expanded)
        c.regions = {{IslandRegionPosition::leading, 0, view}};
    else
        c.view = view;
    return c;
}

CanvasLayout laidOut(CanvasKind kind, const View& view, int screenWidth) {
    auto l = render::layoutCanvas(content(kind, view), on(screenWidth));
    EXPECT_TRUE(l.ok());
    return std::move(l).value();
}

} // namespace

TEST(Canvas, EachDeviceClassGivesItsPublishedSizes) {
    ASSERT_TRUE(render::loadFonts().ok());
    // A short text: the activity canvases stand at their minimum height.
    const View small = Text(std::string("9"));
    struct Case {
        int device;
        CanvasKind kind;
        Size size;
    } cases[] = {
        {393, CanvasKind::lockScreen, {371, 84}},
        {430, CanvasKind::lockScreen, {408, 84}},
        {393, CanvasKind::expanded, {371, 84}},
        {430, CanvasKind::expanded, {408, 84}},
        {393, CanvasKind::compactLeading, {230.66, 36.67}},
        {430, CanvasKind::compactTrailing, {250.66, 36.67}},
        {393, CanvasKind::minimal, {36.67, 36.67}},
        {430, CanvasKind::minimal, {36.67, 36.67}},
        {393, CanvasKind::homeWidget, {158, 158}},
        {430, CanvasKind::homeWidget, {170, 170}},
    };
    for (const Case& c : cases) {
        const CanvasLayout l = laidOut(c.kind, small, c.device);
        EXPECT_NEAR(l.size.width, c.size.width, 1e-9) << c.device << " " << presentationKindName(c.kind);
        EXPECT_NEAR(l.size.height, c.size.height, 1e-9) << c.device << " " << presentationKindName(c.kind);
    }
    EXPECT_EQ(defaultDeviceClass.screenWidth, 393);
    EXPECT_EQ(deviceClassNamed("400"), std::nullopt);
    EXPECT_EQ(deviceClassNamed("393pt"), std::nullopt);
    EXPECT_EQ(deviceClassList(), "393 or 430");
}

TEST(Canvas, ShortContentSitsInTheMinimumHeightAndTallContentIsCut) {
    ASSERT_TRUE(render::loadFonts().ok());
    const View line = Text(std::string("9:41"));
    // The Lock Screen centres short content in its 84 points.
    const CanvasLayout lock = laidOut(CanvasKind::lockScreen, line, 393);
    const Rect text = lock.roots[0].item.frame;
    EXPECT_EQ(lock.size.height, 84);
    EXPECT_NEAR(text.y + text.height / 2, 42, 1e-9);
    EXPECT_TRUE(findLosses(lock).empty());
    // The island's regions keep their places at the top.
    const CanvasLayout island = laidOut(CanvasKind::expanded, line, 393);
    EXPECT_EQ(island.size.height, 84);
    EXPECT_LT(island.roots[0].item.frame.y, 42 - text.height / 2);
    // Past 160 the Lock Screen is cut, and says so.
    const CanvasLayout tall = laidOut(CanvasKind::lockScreen, line.frame(FixedFrame{.height = 200}), 430);
    EXPECT_EQ(tall.size, (Size{408, 160}));
    ASSERT_EQ(findLosses(tall).size(), 1u);
    EXPECT_EQ(findLosses(tall)[0].kind, Finding::Kind::overflow);
}

TEST(Canvas, TheMinimalWidensIntoACapsuleUpToItsWidest) {
    ASSERT_TRUE(render::loadFonts().ok());
    const auto width = [](double content) {
        return laidOut(CanvasKind::minimal,
                       RoundedRectangle(4, RoundedCornerStyle::continuous)
                           .frame(FixedFrame{.width = content, .height = 10}),
                       393)
            .size.width;
    };
    EXPECT_NEAR(width(20), 36.67, 1e-9); // a circle holds it
    EXPECT_NEAR(width(30), 42, 1e-9);    // 6 either side
    EXPECT_NEAR(width(60), 45, 1e-9);    // no wider than the widest minimal
}
