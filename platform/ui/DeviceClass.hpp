#pragma once
// The phone classes with a Dynamic Island, in one table, each named by its
// portrait screen width in points: every canvas (platform/layout/Canvas.hpp)
// takes its sizes from the class it is shown on, and the host picks one with
// --device or a matrix of them with --devices.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct DeviceClass {
    int screenWidth = 0; // names the class: "393", a folder "393pt"
    double screenHeight = 0;
    // A Live Activity on the Lock Screen: its width, and the heights the system
    // shows it at (shorter content is placed in the minimum, taller is cut).
    double lockScreenWidth = 0, lockScreenMinHeight = 0, lockScreenMaxHeight = 0;
    // The Dynamic Island: each compact slot (leading, trailing) beside the camera
    // area, the minimal presentation's widths, the expanded one's width and heights.
    double compactSlotWidth = 0, islandHeight = 0;
    double minimalMinWidth = 0, minimalMaxWidth = 0;
    double expandedWidth = 0, expandedMinHeight = 0, expandedMaxHeight = 0;
    // Corner radii; the published tables give none, so these are the look we draw
    // (continuous corners), the same on every class.
    double lockScreenCornerRadius = 0, expandedCornerRadius = 0, widgetCornerRadius = 0;
    // The home-screen widget, small family: its side and the content margin the
    // system applies (and the tight one, for widgets that ask for less).
    double smallWidgetSide = 0, widgetContentMargin = 0, widgetTightContentMargin = 0;
};

// A class is added only where its figures are published. Live Activity rows: Human
// Interface Guidelines, Live Activities, its table of sizes (portrait, in points). Widget
// rows: Human Interface Guidelines, Widgets, its table of sizes (small family; standard
// content margin 16, tight 11).
inline constexpr DeviceClass deviceClasses[] = {
    // 393 x 852: HIG Live Activities, its table of sizes (compact 52.33 x 36.67, minimal
    // 36.67-45 x 36.67, expanded 371 x 84-160, Lock Screen 371 x 84-160); HIG Widgets,
    // its table of sizes (small 158 x 158).
    {.screenWidth = 393,
     .screenHeight = 852,
     .lockScreenWidth = 371,
     .lockScreenMinHeight = 84,
     .lockScreenMaxHeight = 160,
     .compactSlotWidth = 52.33,
     .islandHeight = 36.67,
     .minimalMinWidth = 36.67,
     .minimalMaxWidth = 45,
     .expandedWidth = 371,
     .expandedMinHeight = 84,
     .expandedMaxHeight = 160,
     .lockScreenCornerRadius = 22,
     .expandedCornerRadius = 44,
     .widgetCornerRadius = 22,
     .smallWidgetSide = 158,
     .widgetContentMargin = 16,
     .widgetTightContentMargin = 11},
    // 430 x 932: HIG Live Activities, its table of sizes (compact 62.33 x 36.67, minimal
    // 36.67-45 x 36.67, expanded 408 x 84-160, Lock Screen 408 x 84-160); HIG Widgets,
    // its table of sizes (small 170 x 170).
    {.screenWidth = 430,
     .screenHeight = 932,
     .lockScreenWidth = 408,
     .lockScreenMinHeight = 84,
     .lockScreenMaxHeight = 160,
     .compactSlotWidth = 62.33,
     .islandHeight = 36.67,
     .minimalMinWidth = 36.67,
     .minimalMaxWidth = 45,
     .expandedWidth = 408,
     .expandedMinHeight = 84,
     .expandedMaxHeight = 160,
     .lockScreenCornerRadius = 22,
     .expandedCornerRadius = 44,
     .widgetCornerRadius = 22,
     .smallWidgetSide = 170,
     .widgetContentMargin = 16,
     .widgetTightContentMargin = 11},
};

// What every picture is drawn on unless --device names another: the 393-point class,
// the screen most phones with a Dynamic Island have.
inline constexpr const DeviceClass& defaultDeviceClass = deviceClasses[0];

// The class a name such as "430" names; none for any other text.
std::optional<DeviceClass> deviceClassNamed(std::string_view name);
// "393 or 430", for help and errors.
std::string deviceClassList();

} // namespace platform
