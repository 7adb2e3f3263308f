#pragma once
// The canvases the stand-in draws presentations on, all lengths in points, each
// sized for the phone class the environment names (platform/ui/DeviceClass.hpp):
//
// Lock Screen: the class's Lock Screen width (371 on the 393-point class); the
//   content is offered the width and its ideal height, and the canvas is as tall as
//   the content, within the class's heights (84...160): shorter content is centred
//   vertically in the 84 points, taller content is cut.
//   A rounded rectangle (corner radius 22, continuous) in the platform's default
//   activity background, #1C1C1E dark and #F2F2F7 light; a view's
//   activityBackgroundTint is painted over it.
// Dynamic Island, a black capsule as tall as the class's island (36.67) around the
//   camera area (126 wide, at the top centre of the island):
//   - compact: a slot either side of the camera area (52.33 wide on the 393-point
//     class, 230.66 in all). Each offers its content the slot less 12 at the
//     island's end and 6 above and below (40.33 x 24.67), the leading one aligned
//     to its leading edge, the trailing one to its trailing edge, both centred
//     vertically. A presentation fills its own slot and leaves the other one empty.
//   - minimal: a circle the island's height across, widened into a capsule up to
//     the class's widest minimal (45) for wider content; its content is offered the
//     widest less 6 on each side and centred.
//   - expanded: the class's expanded width (371), corner radius 44. Leading and
//     trailing regions share the row beside the camera area (each offered the room
//     beside it less 8, inset 20 from the sides and 14 from the top, leading
//     content at the leading edge, trailing content at the trailing edge, both
//     centred in the row); a centre region sits below the camera area; the bottom
//     region spans the width between the insets, 8 below the rows above it. The
//     island is as tall as its regions plus 16 below, within the class's heights
//     (84...160): the regions keep their places at the top of a taller island.
//     Regions are offered their ideal height.
// Home-screen widget, small family: the class's side (158 on the 393-point class),
//   corner radius 22 (continuous), on a black backdrop with the view's
//   containerBackground painted over it; the content is offered the side less the
//   class's content margins (16) and centred.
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
#include "platform/ui/Dump.hpp"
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
// Our own figures, the same on every class: the published tables give the
// presentations' outer sizes, not these.
inline constexpr double cameraWidth = 126;
inline constexpr double compactSlotInset = 12;        // from the island's end
inline constexpr double compactSlotVerticalInset = 6; // above and below a slot's content
inline constexpr double minimalInset = 6;
inline constexpr double expandedSideInset = 20;
inline constexpr double expandedTopInset = 14;
inline constexpr double expandedBottomInset = 16;
inline constexpr double expandedRowGap = 8;
Color lockScreenBackground();
} // namespace canvas

// Lays `content` out on its canvas as `environment` shows it, in its direction, on its device class.
CanvasLayout layoutCanvas(const CanvasContent& content, const RenderEnvironment& environment,
                          TextMeasurer& measurer);

// The canvas and every element's frame: a header line with the canvas's size,
// then each root (for the expanded island under its region's header). What the
// picture loses is not in it: the commands tell findings apart (Findings.hpp).
std::string dumpCanvas(const CanvasLayout& layout);

// What layout made of each GeometryReader on the canvas, for the tree dump.
LaidOutReaders laidOutReaders(const CanvasLayout& layout);

} // namespace platform::layout
