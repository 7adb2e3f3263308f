#include "platform/layout/Canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/layout/Findings.hpp"
#include "platform/ui/Dump.hpp"

namespace platform::layout {

namespace canvas {
Color lockScreenBackground() {
    return activityBackground(ColorScheme::dark);
}
} // namespace canvas

namespace {

using namespace canvas;

// A canvas length from what the content chose: never NaN, within its bounds.
double canvasLength(double chosen, double lowest, double highest) {
    return std::isnan(chosen) ? lowest : std::clamp(chosen, lowest, highest);
}

RoundedRectangleShape continuous(double radius) {
    return {radius, RoundedCornerStyle::continuous};
}
RoundedRectangleShape capsule(double height) {
    return {height / 2, RoundedCornerStyle::circular};
}

// The lens at the trailing end of the camera area, so a picture shows where the camera is.
CanvasShape lens(Rect camera) {
    const double d = 12;
    return {{camera.x + camera.width - camera.height / 2 - d / 2, camera.y + (camera.height - d) / 2, d, d},
            capsule(d),
            Color(Color::RGBColorSpace::sRGB, 0.09, 0.09, 0.11, 1)};
}

// Moves an item and everything in it down by `dy` points.
void moveDown(LayoutItem& item, double dy) {
    item.frame.y += dy;
    for (ModifierFrame& m : item.modifiers)
        m.frame.y += dy;
    for (LayoutItem& child : item.children)
        moveDown(child, dy);
}

CanvasLayout lockScreen(const View& view, const RenderEnvironment& environment, TextMeasurer& measurer) {
    const DeviceClass& device = environment.device;
    const double width = device.lockScreenWidth;
    const double radius = device.lockScreenCornerRadius;
    CanvasLayout c;
    // Aligned to the top of a zero-height band: the content starts at the top whatever its height.
    LayoutResult r =
        layoutView(view, {width, std::nullopt}, {0, 0, width, 0}, Alignment::top(), environment, measurer);
    const double contentHeight = outerFrame(r.root).height;
    const double height = canvasLength(contentHeight, device.lockScreenMinHeight, device.lockScreenMaxHeight);
    // The system never shows the activity shorter than its minimum; shorter content sits in its middle.
    if (contentHeight < height)
        moveDown(r.root, (height - contentHeight) / 2);
    c.size = {width, height};
    const Rect all{0, 0, c.size.width, c.size.height};
    c.clip = {all, continuous(radius), Color::black()};
    c.backdrop.push_back({all, continuous(radius), activityBackground(environment.colorScheme)});
    if (r.preferences.activityBackgroundTint)
        c.backdrop.push_back({all, continuous(radius), *r.preferences.activityBackgroundTint});
    c.contentSize = {width, contentHeight};
    c.shown = all;
    c.roots.push_back({"", std::move(r.root)});
    return c;
}

CanvasLayout compact(const View& view, bool leading, const RenderEnvironment& environment,
                     TextMeasurer& measurer) {
    const double islandHeight = environment.device.islandHeight;
    const double width = 2 * environment.device.compactSlotWidth + cameraWidth;
    CanvasLayout c;
    c.size = {width, islandHeight};
    const Rect all{0, 0, width, islandHeight};
    const Rect camera{(width - cameraWidth) / 2, 0, cameraWidth, islandHeight};
    c.clip = {all, capsule(islandHeight), Color::black()};
    c.backdrop = {{all, capsule(islandHeight), Color::black()}, lens(camera)};
    const double slotWidth = environment.device.compactSlotWidth - compactSlotInset;
    const double slotHeight = islandHeight - 2 * compactSlotVerticalInset;
    const Rect slot =
        leading ? Rect{compactSlotInset, compactSlotVerticalInset, slotWidth, slotHeight}
                : Rect{width - compactSlotInset - slotWidth, compactSlotVerticalInset, slotWidth, slotHeight};
    LayoutResult r =
        layoutView(view, {slotWidth, slotHeight}, slot,
                   leading ? Alignment::leading() : Alignment::trailing(), environment, measurer);
    c.contentSize = outerFrame(r.root).size();
    c.shown = slot;
    c.roots.push_back({"", std::move(r.root)});
    return c;
}

CanvasLayout minimal(const View& view, const RenderEnvironment& environment, TextMeasurer& measurer) {
    const DeviceClass& device = environment.device;
    const double height = device.islandHeight;
    const ProposedSize offer{device.minimalMaxWidth - 2 * minimalInset, height - 2 * minimalInset};
    // A circle, widened into a capsule for content wider than the circle holds.
    const Size chosen = sizeThatFits(view, offer, environment, measurer);
    const double width =
        canvasLength(chosen.width + 2 * minimalInset, device.minimalMinWidth, device.minimalMaxWidth);
    CanvasLayout c;
    c.size = {width, height};
    const Rect all{0, 0, width, height};
    c.clip = {all, capsule(height), Color::black()};
    c.backdrop = {{all, capsule(height), Color::black()}};
    const Rect inside{minimalInset, minimalInset, width - 2 * minimalInset, height - 2 * minimalInset};
    LayoutResult r = layoutView(view, offer, inside, Alignment::center(), environment, measurer);
    c.contentSize = outerFrame(r.root).size();
    c.shown = inside;
    c.roots.push_back({"", std::move(r.root)});
    return c;
}

CanvasLayout expanded(const std::vector<IslandRegion>& regions, const RenderEnvironment& environment,
                      TextMeasurer& measurer) {
    using Position = IslandRegion::Position;
    const DeviceClass& device = environment.device;
    const double expandedWidth = device.expandedWidth;
    const double islandHeight = device.islandHeight;
    const double innerWidth = expandedWidth - 2 * expandedSideInset;
    const double sideWidth = (innerWidth - cameraWidth) / 2 - expandedRowGap;
    const Rect camera{(expandedWidth - cameraWidth) / 2, 0, cameraWidth, islandHeight};

    auto proposalFor = [&](Position p) -> ProposedSize {
        if (p == Position::leading || p == Position::trailing)
            return {sideWidth, std::nullopt};
        return {innerWidth, std::nullopt};
    };
    // First the sizes, to know the height of the row beside the camera.
    std::vector<Size> sizes;
    double rowHeight = 0;
    for (const IslandRegion& region : regions) {
        sizes.push_back(sizeThatFits(region.content, proposalFor(region.position), environment, measurer));
        if (region.position == Position::leading || region.position == Position::trailing)
            rowHeight = std::max(rowHeight, sizes.back().height);
    }

    CanvasLayout c;
    double bottom = expandedTopInset + rowHeight;
    double centerBottom = bottom;
    std::vector<CanvasLayout::Root> roots;
    for (size_t i = 0; i < regions.size(); ++i) {
        const IslandRegion& region = regions[i];
        const ProposedSize proposal = proposalFor(region.position);
        Rect bounds;
        Alignment alignment;
        switch (region.position) {
        case Position::leading:
            bounds = {expandedSideInset, expandedTopInset, sideWidth, rowHeight};
            alignment = Alignment::leading();
            break;
        case Position::trailing:
            bounds = {expandedWidth - expandedSideInset - sideWidth, expandedTopInset, sideWidth, rowHeight};
            alignment = Alignment::trailing();
            break;
        case Position::center:
            bounds = {expandedSideInset, std::max(bottom, camera.y + camera.height) + expandedRowGap,
                      innerWidth, sizes[i].height};
            alignment = Alignment::top();
            centerBottom = std::max(centerBottom, bounds.y + bounds.height);
            break;
        case Position::bottom:
            bounds = {expandedSideInset, 0, innerWidth, sizes[i].height}; // y once the centre is known
            alignment = Alignment::topLeading();
            break;
        }
        LayoutResult r = layoutView(region.content, proposal, bounds, alignment, environment, measurer);
        roots.push_back({islandRegionLabel(region.position, region.priority), std::move(r.root)});
    }
    // The bottom regions go below everything else, in the order declared.
    double y = std::max(centerBottom, bottom) + expandedRowGap;
    for (size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].position != Position::bottom)
            continue;
        LayoutResult r = layoutView(regions[i].content, proposalFor(Position::bottom),
                                    {expandedSideInset, y, innerWidth, sizes[i].height},
                                    Alignment::topLeading(), environment, measurer);
        roots[i].item = std::move(r.root);
        y += sizes[i].height;
        bottom = y;
    }
    bottom = std::max(bottom, centerBottom);

    const double height =
        canvasLength(bottom + expandedBottomInset, device.expandedMinHeight, device.expandedMaxHeight);
    c.size = {expandedWidth, height};
    const Rect all{0, 0, expandedWidth, height};
    const RoundedRectangleShape shape = continuous(std::min(device.expandedCornerRadius, height / 2));
    c.clip = {all, shape, Color::black()};
    c.backdrop = {{all, shape, Color::black()}, lens(camera)};
    c.roots = std::move(roots);
    c.contentSize = {expandedWidth, bottom + expandedBottomInset};
    c.shown = all;
    return c;
}

CanvasLayout homeWidget(const View& view, const RenderEnvironment& environment, TextMeasurer& measurer) {
    const double side = environment.device.smallWidgetSide;
    const double margin = environment.device.widgetContentMargin;
    const RoundedRectangleShape shape = continuous(environment.device.widgetCornerRadius);
    CanvasLayout c;
    c.size = {side, side};
    const Rect all{0, 0, side, side};
    const double inner = side - 2 * margin;
    LayoutResult r = layoutView(view, {inner, inner}, {margin, margin, inner, inner}, Alignment::center(),
                                environment, measurer);
    c.clip = {all, shape, Color::black()};
    c.backdrop.push_back({all, shape, widgetBackground(environment.colorScheme)});
    if (r.preferences.containerBackground)
        c.backdrop.push_back({all, shape, *r.preferences.containerBackground});
    c.contentSize = outerFrame(r.root).size();
    c.shown = all;
    c.roots.push_back({"", std::move(r.root)});
    return c;
}

// ---- Right to left -------------------------------------------------------------------

void mirror(Rect& r, double width) {
    r.x = width - r.x - r.width;
}

void mirror(Paint& paint) {
    if (auto* g = std::get_if<LinearGradient>(&paint)) {
        g->startPoint.x = 1 - g->startPoint.x;
        g->endPoint.x = 1 - g->endPoint.x;
    }
}

void mirror(Drawing& drawing) {
    if (auto* t = std::get_if<TextDrawing>(&drawing))
        mirror(t->paint);
    else if (auto* s = std::get_if<SymbolDrawing>(&drawing))
        mirror(s->paint);
    else if (auto* s = std::get_if<ShapeDrawing>(&drawing))
        mirror(s->paint);
    else if (auto* p = std::get_if<ProgressDrawing>(&drawing)) {
        mirror(p->tint);
        mirror(p->track);
        p->fillsFromRight = true;
    }
}

void mirror(LayoutItem& item, double width) {
    mirror(item.frame, width);
    mirror(item.drawing);
    for (ModifierFrame& m : item.modifiers) {
        mirror(m.frame, width);
        mirror(m.drawing);
    }
    for (LayoutItem& child : item.children)
        mirror(child, width);
}

void mirror(CanvasLayout& c) {
    for (CanvasShape& s : c.backdrop)
        mirror(s.paint);
    for (CanvasLayout::Root& root : c.roots)
        mirror(root.item, c.size.width);
    mirror(c.shown, c.size.width);
}

} // namespace

CanvasLayout layoutCanvas(const CanvasContent& content, const RenderEnvironment& environment,
                          TextMeasurer& measurer) {
    CanvasLayout c;
    // The island is black whatever the scheme, and its content is shown as on dark.
    RenderEnvironment island = environment;
    island.colorScheme = ColorScheme::dark;
    switch (content.kind) {
    case CanvasKind::lockScreen:
        c = lockScreen(content.view, environment, measurer);
        break;
    case CanvasKind::expanded:
        c = expanded(content.regions, island, measurer);
        break;
    case CanvasKind::compactLeading:
        c = compact(content.view, true, island, measurer);
        break;
    case CanvasKind::compactTrailing:
        c = compact(content.view, false, island, measurer);
        break;
    case CanvasKind::minimal:
        c = minimal(content.view, island, measurer);
        break;
    case CanvasKind::homeWidget:
        c = homeWidget(content.view, environment, measurer);
        break;
    }
    c.kind = content.kind;
    c.layoutDirection = environment.layoutDirection;
    c.environment = environment;
    if (c.layoutDirection == LayoutDirection::rightToLeft)
        mirror(c);
    return c;
}

std::string dumpCanvas(const CanvasLayout& layout) {
    std::string out = "canvas " + std::string(presentationKindName(layout.kind)) + " " +
                      formatPoints(layout.size.width) + "x" + formatPoints(layout.size.height) +
                      (layout.layoutDirection == LayoutDirection::rightToLeft ? " right-to-left" : "") + "\n";
    for (const CanvasLayout::Root& root : layout.roots) {
        if (root.label.empty()) {
            out += dumpLayout(root.item, layout.environment, 0);
        } else {
            out += root.label + "\n" + dumpLayout(root.item, layout.environment, 1);
        }
    }
    return out;
}

namespace {
void addReaders(const LayoutItem& item, LaidOutReaders& readers) {
    // A reader's one child is the content it built for the frame layout gave it.
    if (item.element && std::holds_alternative<GeometryReaderNode>(*item.element) && !item.children.empty())
        readers.add(item.element, item.frame.size(), item.children.front().source);
    for (const LayoutItem& child : item.children)
        addReaders(child, readers);
}
} // namespace

LaidOutReaders laidOutReaders(const CanvasLayout& layout) {
    LaidOutReaders readers;
    for (const CanvasLayout::Root& root : layout.roots)
        addReaders(root.item, readers);
    return readers;
}

} // namespace platform::layout
