#pragma once
// The layout pass: from a view tree and the room a canvas offers to a tree of
// frames, one item per view, each knowing what it draws. The parent proposes a
// size, the child chooses its own, the parent places it. Frames live only in the
// result; the views are never touched.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/layout/LayoutMath.hpp"
#include "platform/layout/Styles.hpp"
#include "platform/layout/TextMeasurer.hpp"
#include "platform/ui/RenderEnvironment.hpp"
#include "platform/ui/View.hpp"

namespace platform::layout {

// ---- What an item draws, every style resolved ----------------------------------

struct TextDrawing {
    std::string text; // as displayed: translated, interpolated, formatted
    ResolvedFont font;
    Paint paint = defaultForeground();
    std::optional<int> lineLimit;
    bool truncated = false;
    std::string shown;                   // when truncated: what is left, ending in "…"
    std::vector<char32_t> missingGlyphs; // drawn as replacement boxes
    // A key whose translation has more number specifiers than the text has numbers:
    // those are drawn as written.
    std::optional<LocalizedStringKey> unfilledKey;
};
struct SymbolDrawing {
    std::string systemName;
    double fontSize = 17;
    Paint paint = defaultForeground();
};
struct ShapeDrawing {
    RoundedRectangleShape shape;
    Paint paint = defaultForeground();
};
struct ProgressDrawing {
    double fraction = 0; // of the track, already clamped to 0...1
    Paint tint = defaultTint();
    Paint track = progressTrackColor();
    bool fillsFromRight = false; // right to left, the fill starts at the leading (right) edge
};
using Drawing = std::variant<std::monostate, TextDrawing, SymbolDrawing, ShapeDrawing, ProgressDrawing>;

// ---- The frame tree ----------------------------------------------------------------

struct ModifierFrame {
    const Modifier* modifier = nullptr; // points into LayoutItem::source
    Rect frame;                         // of the view this modifier makes
    Drawing drawing;                    // a background's shape, else nothing
};

struct LayoutItem {
    View source; // keeps the element and modifiers below alive
    const Node* element = nullptr;
    Rect frame; // of the element itself, in canvas points
    Drawing drawing;
    std::vector<ModifierFrame> modifiers; // in the order applied: each wraps the ones before
    std::vector<LayoutItem> children;     // back to front
};

// The frame of the whole view: its outermost modifier's, else its element's.
inline const Rect& outerFrame(const LayoutItem& item) {
    return item.modifiers.empty() ? item.frame : item.modifiers.back().frame;
}

// What views tell the canvas around them, wherever they stand in the tree.
struct LayoutPreferences {
    std::optional<Color> activityBackgroundTint;
    std::optional<Paint> containerBackground;
};

struct LayoutResult {
    LayoutItem root;
    LayoutPreferences preferences;
};

// The size `view` chooses for `proposal`.
Size sizeThatFits(const View& view, ProposedSize proposal, const RenderEnvironment& environment,
                  TextMeasurer& measurer);

// Lays `view` out for `proposal` and places it in `bounds` with `alignment`
// (bounds may be smaller than the view: it then overflows evenly, as aligned).
LayoutResult layoutView(const View& view, ProposedSize proposal, Rect bounds, Alignment alignment,
                        const RenderEnvironment& environment, TextMeasurer& measurer);

// One line per element and per modifier, as in the tree dump, each followed by
// its frame: "@(x, y) widthxheight" in points.
std::string dumpLayout(const LayoutItem& item, const RenderEnvironment& environment, int depth = 0);
// A length in points as a dump shows it, to the hundredth.
std::string formatPoints(double value);
std::string formatFrame(const Rect& frame);

} // namespace platform::layout
