// The layout arithmetic, case by case.
#include <cmath>
#include <gtest/gtest.h>

#include "platform/layout/LayoutMath.hpp"
#include "platform/layout/Styles.hpp"

using namespace platform;
using namespace platform::layout;

namespace {
const std::optional<double> none;
}

TEST(LayoutMath, AlignmentOffsets) {
    struct Case {
        HorizontalAlignment h;
        VerticalAlignment v;
        double container, child, expected;
    };
    const Case cases[] = {
        {HorizontalAlignment::leading, VerticalAlignment::top, 100, 40, 0},
        {HorizontalAlignment::center, VerticalAlignment::center, 100, 40, 30},
        {HorizontalAlignment::trailing, VerticalAlignment::bottom, 100, 40, 60},
        // A child larger than its container overflows evenly when centred.
        {HorizontalAlignment::center, VerticalAlignment::center, 100, 140, -20},
        {HorizontalAlignment::trailing, VerticalAlignment::bottom, 100, 140, -40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alignedOffset(c.h, c.container, c.child), c.expected) << c.container << " " << c.child;
        EXPECT_EQ(alignedOffset(c.v, c.container, c.child), c.expected) << c.container << " " << c.child;
    }
    EXPECT_EQ(alignedOrigin(Alignment::topLeading(), {10, 20, 100, 50}, {30, 10}), (Point{10, 20}));
    EXPECT_EQ(alignedOrigin(Alignment::trailing(), {10, 20, 100, 50}, {30, 10}), (Point{80, 40}));
}

TEST(LayoutMath, PaddingInsetsAndProposals) {
    struct Case {
        Edge edges;
        std::optional<double> length;
        EdgeInsets expected;
    };
    const Case cases[] = {
        {Edge::all, none, {16, 16, 16, 16}}, {Edge::all, 4, {4, 4, 4, 4}},
        {Edge::vertical, 8, {8, 0, 8, 0}},   {Edge::horizontal, none, {0, 16, 0, 16}},
        {Edge::top, 4, {4, 0, 0, 0}},        {Edge::bottom, 2, {0, 0, 2, 0}},
        {Edge::leading, 3, {0, 3, 0, 0}},    {Edge::trailing, 5, {0, 0, 0, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paddingInsets(c.edges, c.length), c.expected) << int(c.edges);

    const EdgeInsets all = paddingInsets(Edge::all, none);
    EXPECT_EQ(insetProposal({364, none}, all), (ProposedSize{332, none})); // ideal stays ideal
    EXPECT_EQ(insetProposal({20, 10}, all), (ProposedSize{0, 0}));         // never below zero
    EXPECT_EQ(insetProposal({infinity, 0}, all), (ProposedSize{infinity, 0}));
    EXPECT_EQ(outsetSize({100, 20}, paddingInsets(Edge::vertical, 8)), (Size{100, 36}));
}

TEST(LayoutMath, FlexibleFrameLengths) {
    struct Case {
        std::optional<double> minimum, maximum, proposed;
        double child, expected;
    };
    const Case cases[] = {
        {none, none, 300, 50, 50},      // no bounds: the child's size
        {none, infinity, 300, 50, 300}, // an infinite maximum takes the whole proposal
        {none, infinity, none, 50, 50}, // ... but asked for its ideal, the child's
        {none, 100, 300, 50, 100},      // a finite maximum caps what it takes
        {none, 100, 30, 50, 50},        // a proposal below the child leaves the child's size
        {80, none, 300, 50, 80},        // a minimum holds against a small child
        {80, none, 60, 120, 80},        // a small proposal is clamped to the minimum
        {80, none, 300, 120, 120},      // a larger child keeps its size
        {20, 60, 300, 50, 60},          // both bounds: the proposal clamped
        {20, 60, 10, 50, 20},           {20, 60, none, 50, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flexibleLength(c.minimum, c.maximum, c.proposed, c.child), c.expected)
            << "min " << c.minimum.value_or(-1) << " max " << c.maximum.value_or(-1) << " proposed "
            << c.proposed.value_or(-1) << " child " << c.child;

    // The child is offered the proposal clamped to the bounds, or the ideal when asked for its ideal.
    EXPECT_EQ(flexibleProposal(none, none, infinity, 300), 300);
    EXPECT_EQ(flexibleProposal(none, none, 100, 300), 100);
    EXPECT_EQ(flexibleProposal(80, none, none, 30), 80);
    EXPECT_EQ(flexibleProposal(none, 42, none, none), 42);
    EXPECT_EQ(flexibleProposal(none, none, infinity, none), none);
}

TEST(LayoutMath, FixedFrames) {
    const FixedFrame height6{.height = 6};
    EXPECT_EQ(fixedFrameProposal(height6, {332, none}), (ProposedSize{332, 6}));
    EXPECT_EQ(fixedFrameSize(height6, {332, 10}), (Size{332, 6}));
    const FixedFrame both{.width = 40, .height = 6};
    EXPECT_EQ(fixedFrameProposal(both, {332, 100}), (ProposedSize{40, 6}));
    EXPECT_EQ(fixedFrameSize(both, {500, 500}), (Size{40, 6}));
}

TEST(LayoutMath, StacksServeTheLeastFlexibleFirst) {
    // Children that take what they are offered between their minimum and maximum.
    struct Case {
        const char* name;
        std::vector<double> minimum, maximum;
        double available;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"all fit", {0, 0}, {30, 50}, 200, {30, 50}},
        {"spacer takes what is left", {40, 0, 60}, {40, infinity, 60}, 300, {40, 200, 60}},
        {"two spacers share", {10, 0, 0}, {10, infinity, infinity}, 110, {10, 50, 50}},
        {"rigid children before flexible ones", {0, 0}, {200, 20}, 100, {80, 20}},
        {"too little room: equal shares in order", {0, 0, 0}, {100, 100, 100}, 90, {30, 30, 30}},
        {"minimums overflow", {60, 60}, {60, 60}, 100, {60, 60}},
        {"nothing to share", {0, 0}, {50, 50}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<double> offers(c.minimum.size());
        const auto lengths = distributeStack(c.minimum, c.maximum, c.available, [&](size_t i, double offer) {
            offers[i] = offer;
            return std::clamp(offer, c.minimum[i], c.maximum[i]);
        });
        EXPECT_EQ(lengths, c.expected) << c.name;
    }
    // Ties keep the order written; infinite maxima sort last.
    const double mins[] = {0, 0, 0, 0}, maxs[] = {infinity, 20, 10, 20};
    EXPECT_EQ(stackOrder(mins, maxs), (std::vector<size_t>{2, 1, 3, 0}));

    EXPECT_EQ(stackSpacing(0, none), 0);
    EXPECT_EQ(stackSpacing(1, none), 0);
    EXPECT_EQ(stackSpacing(4, none), 24); // the default of 8
    EXPECT_EQ(stackSpacing(4, 12), 36);
    EXPECT_EQ(stackSpacing(3, 0), 0);
}

TEST(LayoutMath, SpacersProgressAndTextFrames) {
    EXPECT_EQ(spacerLength(none, 120), 120);
    EXPECT_EQ(spacerLength(none, none), 0);
    EXPECT_EQ(spacerLength(10, 4), 10);
    EXPECT_EQ(greedySize({none, none}), (Size{defaultIdealLength, defaultIdealLength}));
    EXPECT_EQ(greedySize({300, 6}), (Size{300, 6}));

    struct Case {
        double value, total, expected;
    };
    const Case progress[] = {{7, 100, 0.07}, {0, 100, 0},    {100, 100, 1}, {250, 100, 1},
                             {-3, 100, 0},   {40, 100, 0.4}, {5, 0, 0},     {std::nan(""), 100, 0}};
    for (const Case& c : progress)
        EXPECT_DOUBLE_EQ(progressFillFraction(c.value, c.total), c.expected) << c.value << "/" << c.total;

    // Rounded up to the pixel grid of the scale.
    EXPECT_EQ(textFrameSize({40.2, 20.6}, infinity, 1), (Size{41, 21}));
    EXPECT_EQ(textFrameSize({40.2, 20.6}, infinity, 2), (Size{40.5, 21}));
    EXPECT_EQ(textFrameSize({40.2, 20.287109375}, infinity, 3), (Size{121 / 3.0, 61 / 3.0}));
    EXPECT_EQ(textFrameSize({99.5, 18}, 99.8, 1),
              (Size{99.8, 18})); // rounding never makes a fitting text overflow
    EXPECT_EQ(textFrameSize({120, 18}, 99, 3), (Size{120, 18})); // one that does not fit keeps its width
}

TEST(Styles, TextStylesAndWeights) {
    struct Case {
        Font font;
        double size;
        Font::Weight weight;
    };
    // (A plain array of these trips g++ 12.)
    const std::vector<Case> cases{
        {Font::body(), 17, Font::Weight::regular},
        {Font::headline(), 17, Font::Weight::semibold},
        {Font::subheadline(), 15, Font::Weight::regular},
        {Font::subheadline().weight(Font::Weight::bold), 15, Font::Weight::bold},
        {Font::footnote().weight(Font::Weight::medium), 13, Font::Weight::medium},
        {Font::caption(), 12, Font::Weight::regular},
        {Font::caption2(), 11, Font::Weight::regular},
        {Font::title3(), 20, Font::Weight::regular},
        {Font::system(28, Font::Weight::bold, Font::Design::rounded), 28, Font::Weight::bold},
    };
    for (const Case& c : cases) {
        const ResolvedFont r = resolveFont(c.font);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.weight, c.weight) << r.size;
    }
    EXPECT_EQ(resolveFont(Font::system(28, Font::Weight::bold, Font::Design::rounded)).design,
              Font::Design::rounded);
    EXPECT_TRUE(resolveFont(Font::caption().monospacedDigit()).monospacedDigit);
    EXPECT_TRUE(resolveFont(Font::caption(), true).monospacedDigit);
    EXPECT_FALSE(resolveFont(Font::caption()).monospacedDigit);
}

TEST(Styles, HierarchicalLevelsAreFractionsOfTheForeground) {
    const Color red(Color::RGBColorSpace::sRGB, 1, 0, 0, 0.5);
    const Foreground start;
    auto alphaOf = [](const Paint& p) { return std::get<Color>(p).alpha(); };

    EXPECT_EQ(alphaOf(resolve(start)), 1); // white by default
    EXPECT_EQ(alphaOf(resolve(applyForegroundStyle(start, HierarchicalShapeStyle::secondary))), 0.6);
    const Foreground redForeground = applyForegroundStyle(start, red);
    const Foreground tertiaryRed = applyForegroundStyle(redForeground, HierarchicalShapeStyle::tertiary);
    EXPECT_EQ(std::get<Color>(resolve(tertiaryRed)).red, 1);
    EXPECT_DOUBLE_EQ(alphaOf(resolve(tertiaryRed)), 0.5 * 0.3);
    // A level replaces the level before, it does not fade further.
    EXPECT_EQ(alphaOf(resolve(applyForegroundStyle(tertiaryRed, HierarchicalShapeStyle::secondary))),
              0.5 * 0.6);
    // Shapes filled with a level take it from the foreground around them.
    EXPECT_DOUBLE_EQ(alphaOf(resolve(ShapeStyle(HierarchicalShapeStyle::quaternary), start)), 0.18);
    EXPECT_DOUBLE_EQ(alphaOf(resolve(ShapeStyle(FillShapeStyle{HierarchicalShapeStyle::tertiary}), start)),
                     0.24);

    // Gradients fade stop by stop.
    const LinearGradient g{{{red, Color::white()}}, UnitPoint::leading(), UnitPoint::trailing()};
    const auto faded = std::get<LinearGradient>(
        resolve(ShapeStyle(HierarchicalShapeStyle::secondary), applyForegroundStyle(start, g)));
    EXPECT_DOUBLE_EQ(faded.gradient.colors[0].alpha(), 0.3);
    EXPECT_DOUBLE_EQ(faded.gradient.colors[1].alpha(), 0.6);
}
