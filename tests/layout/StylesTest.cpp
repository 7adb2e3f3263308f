// The system's looks per colour scheme and text size: the published text style
// sizes, fixed sizes that stay, and which canvases follow the scheme.
#include <gtest/gtest.h>

#include "platform/layout/Styles.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/RenderEnvironment.hpp"
#include "platform/ui/View.hpp"

using namespace platform;
using namespace platform::layout;

TEST(Styles, TextStylesTakeThePublishedSizeForEachTextSize) {
    using S = Font::TextStyle;
    using D = DynamicTypeSize;
    struct Case {
        S style;
        D size;
        double points;
    } cases[] = {
        {S::body, D::xSmall, 14},
        {S::body, D::large, 17},
        {S::body, D::xxxLarge, 23},
        {S::body, D::accessibility1, 28},
        {S::body, D::accessibility5, 53},
        {S::headline, D::accessibility3, 40},
        {S::subheadline, D::large, 15},
        {S::footnote, D::medium, 12},
        {S::caption, D::accessibility3, 32},
        {S::caption2, D::small, 11},
        {S::caption2, D::accessibility5, 40},
        {S::title3, D::large, 20},
        {S::title3, D::accessibility3, 43},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textStyleSize(c.style, c.size), c.points) << int(c.style) << " " << name(c.size);
}

TEST(Styles, AFixedSizeStaysAtEveryTextSize) {
    EXPECT_EQ(resolveFont(Font::system(30, Font::Weight::regular, Font::Design::standard), false,
                          DynamicTypeSize::accessibility5)
                  .size,
              30);
    const ResolvedFont headline = resolveFont(Font::headline(), false, DynamicTypeSize::accessibility2);
    EXPECT_EQ(headline.size, 33);
    EXPECT_EQ(headline.weight, Font::Weight::semibold);
}

TEST(Styles, LightTurnsTheSystemColoursButNotTheIsland) {
    EXPECT_EQ(defaultForeground(ColorScheme::dark), Color::white());
    EXPECT_EQ(defaultForeground(ColorScheme::light), Color::black());
    EXPECT_EQ(activityBackground(ColorScheme::dark), canvas::lockScreenBackground());
    EXPECT_NE(activityBackground(ColorScheme::light), activityBackground(ColorScheme::dark));

    ASSERT_TRUE(render::loadFonts().ok());
    RenderEnvironment light;
    light.colorScheme = ColorScheme::light;
    struct Case {
        CanvasKind kind;
        Color backdrop;
    } cases[] = {
        {CanvasKind::lockScreen, activityBackground(ColorScheme::light)},
        {CanvasKind::homeWidget, Color::white()},
        {CanvasKind::compactLeading, Color::black()},
        {CanvasKind::minimal, Color::black()},
    };
    for (const Case& c : cases) {
        CanvasContent content;
        content.kind = c.kind;
        content.view = Text(std::string("9:41"));
        auto laidOut = render::layoutCanvas(content, light);
        ASSERT_TRUE(laidOut.ok());
        ASSERT_FALSE(laidOut->backdrop.empty());
        EXPECT_EQ(laidOut->backdrop.front().paint, Paint(c.backdrop)) << presentationKindName(c.kind);
    }
}
