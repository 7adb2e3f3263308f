// The layout pass on small trees, with a measurer whose answers are easy to work out.
#include <cmath>
#include <gtest/gtest.h>

#include "platform/layout/Layout.hpp"

using namespace platform;
using namespace platform::layout;

namespace {

// Every character is 10 points wide (a size-independent fake), a line is 20 tall;
// texts wrap at any character, and under a line limit end in one character of "…".
class FixedWidthMeasurer : public TextMeasurer {
  public:
    TextMeasurement measure(std::string_view text, const ResolvedFont&, std::optional<int> lineLimit,
                            double width) override {
        ++calls;
        const double natural = 10.0 * static_cast<double>(text.size());
        if (natural <= width)
            return {{natural, 20}, false};
        const double perLine = std::max(10.0, std::floor(width / 10) * 10);
        const double lines = std::ceil(natural / perLine);
        if (lineLimit && lines > *lineLimit)
            return {{perLine, 20.0 * *lineLimit}, true};
        return {{perLine, 20 * lines}, false};
    }
    int calls = 0;
};

Text text(const char* s) {
    return Text(std::string(s));
}

LayoutItem layOut(const View& view, Size room, FixedWidthMeasurer& measurer) {
    return layoutView(view, {room.width, room.height}, {0, 0, room.width, room.height},
                      Alignment::topLeading(), RenderEnvironment{}, measurer)
        .root;
}

} // namespace

TEST(Layout, HorizontalStackWithSpacerPushesToTheEdges) {
    FixedWidthMeasurer m;
    const View row = HStack(VerticalAlignment::center, std::nullopt, {text("abc"), Spacer(), text("de")});
    EXPECT_EQ(dumpLayout(layOut(row, {200, 100}, m), RenderEnvironment{}),
              R"(HStack(alignment: center) @(0, 0) 200x20
  Text(verbatim: "abc") @(0, 0) 30x20
  Spacer() @(38, 10) 134x0
  Text(verbatim: "de") @(180, 0) 20x20
)");
}

TEST(Layout, VerticalStackSpacingAndAlignment) {
    FixedWidthMeasurer m;
    const View column = VStack(HorizontalAlignment::trailing, std::nullopt, {text("abcd"), text("ab")});
    EXPECT_EQ(dumpLayout(layOut(column, {200, 100}, m), RenderEnvironment{}),
              R"(VStack(alignment: trailing) @(0, 0) 40x48
  Text(verbatim: "abcd") @(0, 0) 40x20
  Text(verbatim: "ab") @(20, 28) 20x20
)");
    const View spaced = VStack(HorizontalAlignment::leading, 12, {text("a"), text("b"), text("c")});
    EXPECT_EQ(layOut(spaced, {200, 200}, m).children[2].frame, (Rect{0, 64, 10, 20}));
}

TEST(Layout, ModifiersApplyInOrder) {
    FixedWidthMeasurer m;
    const RoundedRectangleShape shape{4, RoundedCornerStyle::continuous};
    // Padding then background: the shape covers the padding.
    const LayoutItem padded = layOut(text("ab").padding(8).background(Color::black(), shape), {200, 200}, m);
    EXPECT_EQ(padded.frame, (Rect{8, 8, 20, 20}));
    EXPECT_EQ(padded.modifiers[0].frame, (Rect{0, 0, 36, 36}));
    EXPECT_EQ(padded.modifiers[1].frame, (Rect{0, 0, 36, 36}));
    EXPECT_TRUE(std::holds_alternative<ShapeDrawing>(padded.modifiers[1].drawing));
    // Background then padding: the shape hugs the text.
    const LayoutItem hugging = layOut(text("ab").background(Color::black(), shape).padding(8), {200, 200}, m);
    EXPECT_EQ(hugging.modifiers[0].frame, (Rect{8, 8, 20, 20}));
    EXPECT_EQ(hugging.modifiers[1].frame, (Rect{0, 0, 36, 36}));
}

TEST(Layout, FramesSizeAndAlign) {
    FixedWidthMeasurer m;
    // An infinite maximum width takes the whole proposal; the text sits at the leading edge.
    const LayoutItem wide =
        layOut(text("ab").frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::leading()}),
               {300, 100}, m);
    EXPECT_EQ(wide.modifiers[0].frame, (Rect{0, 0, 300, 20}));
    EXPECT_EQ(wide.frame, (Rect{0, 0, 20, 20}));
    // The centred button title of a full-width label.
    const LayoutItem centred = layOut(text("ab").frame(FlexibleFrame{.maxWidth = infinity}), {300, 100}, m);
    EXPECT_EQ(centred.frame, (Rect{140, 0, 20, 20}));
    // A fixed frame takes its dimensions and centres the child in them.
    const LayoutItem fixed = layOut(text("ab").frame(FixedFrame{.width = 60, .height = 40}), {300, 100}, m);
    EXPECT_EQ(fixed.modifiers[0].frame, (Rect{0, 0, 60, 40}));
    EXPECT_EQ(fixed.frame, (Rect{20, 10, 20, 20}));
    // A shape takes what it is offered, so a height-only frame gives a full-width bar.
    const LayoutItem bar = layOut(
        RoundedRectangle(4, RoundedCornerStyle::continuous).frame(FixedFrame{.height = 6}), {300, 100}, m);
    EXPECT_EQ(bar.frame, (Rect{0, 0, 300, 6}));
}

TEST(Layout, StacksServeRigidChildrenFirstAndSpacersLast) {
    FixedWidthMeasurer m;
    // 100 points for a 6-character text, a 3-character text and a spacer: the short
    // text is the least flexible and keeps its width; the long one wraps in what is left.
    const View row = HStack(VerticalAlignment::top, 0, {text("abcdef"), text("xyz"), Spacer()});
    const LayoutItem item = layOut(row, {100, 100}, m);
    EXPECT_EQ(item.children[1].frame, (Rect{30, 0, 30, 20}));
    EXPECT_EQ(item.children[0].frame, (Rect{0, 0, 30, 40}));
    EXPECT_EQ(item.children[2].frame.width, 40);
}

TEST(Layout, OneLineTextsAreTruncated) {
    FixedWidthMeasurer m;
    const LayoutItem item = layOut(text("a long exercise name").lineLimit(1), {100, 100}, m);
    EXPECT_EQ(item.frame, (Rect{0, 0, 100, 20}));
    ASSERT_TRUE(std::holds_alternative<TextDrawing>(item.drawing));
    EXPECT_TRUE(std::get<TextDrawing>(item.drawing).truncated);
    EXPECT_NE(dumpLayout(item, RenderEnvironment{}).find(" truncated @(0, 0) 100x20"), std::string::npos);
    // Without the limit it wraps onto as many lines as it needs.
    EXPECT_EQ(layOut(text("a long exercise name"), {100, 100}, m).frame, (Rect{0, 0, 100, 40}));
}

TEST(Layout, GeometryReaderHandsItsContentTheProposal) {
    FixedWidthMeasurer m;
    std::vector<Size> seen;
    const View bar =
        GeometryReader([&](const GeometryProxy& proxy) {
            seen.push_back(proxy.size);
            return ZStack(Alignment::leading(),
                          {RoundedRectangle(4, RoundedCornerStyle::continuous).frame(FixedFrame{.height = 6}),
                           RoundedRectangle(4, RoundedCornerStyle::continuous)
                               .frame(FixedFrame{.width = proxy.size.width * 0.25, .height = 6})});
        }).frame(FixedFrame{.height = 6});
    const View column = VStack(HorizontalAlignment::leading, 4, {text("abc"), bar}).padding();
    const LayoutItem item = layOut(column, {364, 200}, m);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Size{332, 6}));
    const LayoutItem& reader = item.children[1];
    EXPECT_EQ(reader.frame, (Rect{16, 40, 332, 6}));
    const LayoutItem& stack = reader.children[0];
    EXPECT_EQ(stack.children[0].modifiers[0].frame, (Rect{16, 40, 332, 6}));
    EXPECT_EQ(stack.children[1].modifiers[0].frame, (Rect{16, 40, 83, 6})); // pinned to the leading end
}

TEST(Layout, ZStackOverlaysWithItsAlignment) {
    FixedWidthMeasurer m;
    const View stack = ZStack(Alignment::topLeading(), {text("abcd"), text("a").padding(Edge::top, 10)});
    const LayoutItem item = layOut(stack, {100, 100}, m);
    EXPECT_EQ(item.frame, (Rect{0, 0, 40, 30}));
    EXPECT_EQ(item.children[1].modifiers[0].frame, (Rect{0, 0, 10, 30}));
    const LayoutItem bottom = layOut(
        ZStack(Alignment::bottom(), {text("abcd").padding(Edge::bottom, 10), text("a")}), {100, 100}, m);
    EXPECT_EQ(bottom.children[1].frame, (Rect{15, 10, 10, 20}));
}

TEST(Layout, SiblingsWithoutAContainerStackInAColumn) {
    FixedWidthMeasurer m;
    // At the root they form a centred column; inside a stack they join its children.
    const View tuple = TupleView({text("Time:"), text("10:00"), text("Emoji:"), text("x")});
    const LayoutItem root =
        layoutView(tuple, {138, 138}, {16, 16, 138, 138}, Alignment::center(), RenderEnvironment{}, m).root;
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.frame.height, 4 * 20 + 3 * 8);
    EXPECT_EQ(root.children[3].frame.x, 16 + (138 - 10) / 2.0);
    const View nested = HStack(VerticalAlignment::center, 0, {text("a"), TupleView({text("b"), text("c")})});
    EXPECT_EQ(layOut(nested, {100, 100}, m).children.size(), 3u);
}

TEST(Layout, EnvironmentReachesTheElements) {
    FixedWidthMeasurer m;
    const Color accent(Color::RGBColorSpace::sRGB, 1, 0.42, 0.21, 1);
    const View view =
        VStack(HorizontalAlignment::leading, 0,
               {text("a").font(Font::caption()).foregroundStyle(HierarchicalShapeStyle::secondary),
                ProgressView(7, 100).tint(accent), Image(Image::SystemName{"x"})})
            .font(Font::title3())
            .foregroundStyle(accent);
    const LayoutItem item = layOut(view, {200, 200}, m);
    const auto& t = std::get<TextDrawing>(item.children[0].drawing);
    EXPECT_EQ(t.font.size, 12); // the inner font wins
    EXPECT_DOUBLE_EQ(std::get<Color>(t.paint).alpha(), 0.6);
    EXPECT_EQ(std::get<Color>(t.paint).green, 0.42);
    const auto& p = std::get<ProgressDrawing>(item.children[1].drawing);
    EXPECT_DOUBLE_EQ(p.fraction, 0.07);
    EXPECT_EQ(std::get<Color>(p.tint), accent);
    EXPECT_EQ(item.children[1].frame, (Rect{0, 20, 200, progressBarHeight}));
    const auto& s = std::get<SymbolDrawing>(item.children[2].drawing);
    EXPECT_EQ(s.fontSize, 20);
    EXPECT_EQ(item.children[2].frame.width, symbolSide(20));
}

TEST(Layout, PreferencesReachTheCanvas) {
    FixedWidthMeasurer m;
    const Color tint = Color::black().opacity(0.55);
    const View view = text("a").padding().activityBackgroundTint(tint);
    EXPECT_EQ(layoutView(view, {100, 100}, {0, 0, 100, 100}, Alignment::center(), RenderEnvironment{}, m)
                  .preferences.activityBackgroundTint,
              tint);
    const View widget = TupleView({text("a")})
                            .containerBackground(FillShapeStyle{HierarchicalShapeStyle::tertiary},
                                                 ContainerBackgroundPlacement::widget);
    const auto prefs =
        layoutView(widget, {100, 100}, {0, 0, 100, 100}, Alignment::center(), RenderEnvironment{}, m)
            .preferences;
    ASSERT_TRUE(prefs.containerBackground);
    EXPECT_DOUBLE_EQ(std::get<Color>(*prefs.containerBackground).alpha(), 0.24);
}

TEST(Layout, TextsAreMeasuredOnlyAFewTimes) {
    FixedWidthMeasurer m;
    // Nested stacks ask their children the same questions again; the answers are kept.
    const View tree = VStack(HorizontalAlignment::leading, std::nullopt,
                             {HStack(VerticalAlignment::center, std::nullopt,
                                     {HStack(VerticalAlignment::center, 6, {text("a"), text("Mavelo")}),
                                      Spacer(), text("Push day")}),
                              text("12:34")});
    layOut(tree.padding(), {364, 160}, m);
    EXPECT_LT(m.calls, 60);
}
