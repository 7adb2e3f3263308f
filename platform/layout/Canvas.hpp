#pragma once
// The canvases the stand-in draws presentations on, all lengths in points.
//
// Lock Screen: 364 wide (or the device's width); the content is offered the width and its ideal height,
//   and the canvas is as tall as the content, up to 160 (taller content is cut).
//   A rounded rectangle (corner radius 22, continuous) in the platform's default
//   activity background, #1C1C1E dark and #F2F2F7 light; a view's
//   activityBackgroundTint is painted over it.
// Dynamic Island, a black capsule around the camera area (126 x 37 at the top
//   centre of the island):
//   - compact: 250 x 37. The leading slot (12...62) and the trailing slot
//     (188...238) lie either side of the camera area; each offers its content
//     50 x 25, the leading one aligned to its leading edge, the trailing one to its
//     trailing edge, both centred vertically. A presentation fills its own slot
//     and leaves the other one empty.
//   - minimal: a circle 37 across; its content is offered 25 x 25 and centred.
//   - expanded: 371 wide, corner radius 44. Leading and trailing regions share
//     the row beside the camera area (each offered 94.5 wide, inset 20 from the
//     sides and 14 from the top, leading content at the leading edge, trailing
//     content at the trailing edge, both centred in the row); a centre region
//     sits below the camera area; the bottom region spans the 331 points between
//     the insets, 8 below the rows above it. The island is as tall as its regions
//     plus 16 below, up to 160. Regions are offered their ideal height.
// Home-screen widget, small family: 170 x 170, corner radius 22 (continuous), on
//   a black backdrop with the view's containerBackground painted over it; the
//   content is offered 138 x 138 inside the default 16 point margins and centred.
//
// Texts and symbols with no foreground style are white, on a light Lock Screen or
// home-screen widget black (and the widget's backdrop white).
//
// Right to left, every canvas is laid out as left to right and then mirrored:
// leading is the right edge, stacks run right to left, the compact leading slot
// and the expanded island's leading region sit on the right, gradients and the
// progress fill start at the right. The text inside a text is not mirrored
// (its own direction is the text engine's business), nor is the camera.
#include <optional>
#include <string>
#include <vector>

#include "platform/layout/Layout.hpp"
#include "platform/ui/PresentationKind.hpp"

namespace platform::layout {

// One canvas for each kind of presentation.
using CanvasKind = PresentationKind;

using LayoutDirection = platform::LayoutDirection;

struct IslandRegion {
    using Position = IslandRegionPosition;
    Position position = Position::leading;
    double priority = 0;
    View content;
};

// What goes on a canvas: one view, or for the expanded island its regions.
struct CanvasContent {
    CanvasKind kind = CanvasKind::lockScreen;
    View view;
    std::vector<IslandRegion> regions;
    double lockScreenWidth = 364; // the device's Lock Screen width in points
};

// A shape the platform paints around the content.
struct CanvasShape {
    Rect frame;
    RoundedRectangleShape shape; // a corner radius of half the short side makes a capsule
    Paint paint = defaultForeground();
};

struct CanvasLayout {
    CanvasKind kind = CanvasKind::lockScreen;
    Size size;
    std::vector<CanvasShape> backdrop; // painted first, in order
    CanvasShape clip;                  // the content is cut to this shape
    struct Root {
        std::string label; // the region's header for the expanded island, else empty
        LayoutItem item;
    };
    std::vector<Root> roots;
    LayoutDirection layoutDirection = LayoutDirection::leftToRight;
    RenderEnvironment environment; // what it was laid out in; drawing reads it from here
    // What the content asks for and the part of the canvas the system shows of
    // it (the Lock Screen's 160 points, an island's slot): content past `shown`
    // is lost.
    Size contentSize;
    Rect shown;
};

namespace canvas {
inline constexpr double lockScreenWidth = 364;
inline constexpr double lockScreenMaxHeight = 160;
inline constexpr double lockScreenCornerRadius = 22;
inline constexpr double islandHeight = 37;
inline constexpr double cameraWidth = 126;
inline constexpr double compactWidth = 250;
inline constexpr double compactSlotInset = 12;
inline constexpr double compactSlotWidth = 50;
inline constexpr double compactSlotHeight = 25;
inline constexpr double minimalContentSide = 25;
inline constexpr double expandedWidth = 371;
inline constexpr double expandedMaxHeight = 160;
inline constexpr double expandedCornerRadius = 44;
inline constexpr double expandedSideInset = 20;
inline constexpr double expandedTopInset = 14;
inline constexpr double expandedBottomInset = 16;
inline constexpr double expandedRowGap = 8;
inline constexpr double widgetSide = 170;
inline constexpr double widgetCornerRadius = 22;
inline constexpr double widgetContentMargin = 16;
Color lockScreenBackground();
} // namespace canvas

// Lays `content` out on its canvas as `environment` shows it, in its direction.
CanvasLayout layoutCanvas(const CanvasContent& content, const RenderEnvironment& environment,
                          TextMeasurer& measurer);

// The canvas and every element's frame: a header line with the canvas's size,
// then each root (for the expanded island under its region's header), then one
// "warning: " line per finding (Findings.hpp).
std::string dumpCanvas(const CanvasLayout& layout);

} // namespace platform::layout
