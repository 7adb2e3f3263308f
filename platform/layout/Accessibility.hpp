#pragma once
// What a screen reader makes of a laid-out canvas: the elements it visits, in the
// order it visits them, each with what it announces, and the audits that need no
// pixels (target size, labels, texts that cannot grow). The contrast audit reads
// the drawn picture and lives with the renderer (platform/render/Render.hpp).
//
// The platform derives elements from views:
// - a text is a static text announcing its whole string as displayed (translated,
//   formatted; a text cut short with "…" is still read in full); an empty one is none;
// - a Link is one element with the link trait, labelled by the texts it holds; what
//   it holds is not visited on its own;
// - a system image has the image trait and, for a symbol the platform has artwork
//   for, a label made of its name: the dotted words joined by spaces, leaving out the
//   style words (fill, circle, square) after the first ("arrow.down.circle.fill" reads
//   "arrow down"). A name the platform has no symbol for has no label;
// - a ProgressView is an element with the updates-frequently trait, labelled
//   "Progress", its value the fraction in whole percent ("40%");
// - shapes, spacers, backgrounds and a progress bar built of shapes are not elements.
// Reading order: stacks keep their children's order (a horizontal stack runs from
// its leading edge); the roots of a canvas (an island's regions) and the layers of a
// ZStack go top to bottom, then from the leading edge (the right one right to left).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layout/Canvas.hpp"
#include "platform/layout/Findings.hpp"

namespace platform::layout {

struct AccessibilityElement {
    enum class Trait { staticText, link, image, updatesFrequently };
    std::vector<Trait> traits;
    std::string label;
    std::string value;
    Rect frame;                       // in canvas points
    const LayoutItem* item = nullptr; // in the canvas layout it was read from
    std::string_view description;     // how findings name it: Text, Link, Image, ProgressView
};

std::string_view traitName(AccessibilityElement::Trait trait);

// Whether the platform has a symbol of that name: only such symbols get a label.
using SymbolLookup = std::function<bool(std::string_view systemName)>;

// In reading order. The elements point into `layout`, which must outlive them.
std::vector<AccessibilityElement> accessibilityElements(const CanvasLayout& layout,
                                                        const SymbolLookup& knownSymbol);

// The label the platform gives a symbol it has: "figure.strengthtraining.traditional"
// reads "figure strengthtraining traditional".
std::string symbolLabel(std::string_view systemName);

// One line per element, numbered from 1:
//   3  staticText  "Bench Press"  @(16, 83.67) 90.33x18
// with the value after the label where there is one (`value "40%"`), traits joined by
// commas, and "(none)" for an element with no traits.
std::string formatAccessibility(const std::vector<AccessibilityElement>& elements);

// Which audits run. The contrast audit is the renderer's; the others are here.
struct Audits {
    bool contrast = true;
    bool targets = true;
    bool labels = true;
    bool textSizes = true;
    static Audits none() { return {false, false, false, false}; }
    friend bool operator==(const Audits&, const Audits&) = default;
};

// The platform's smallest comfortable target, in points, each way.
inline constexpr double minimumTargetSide = 44;

// Findings about the elements, in reading order: an interactive element whose part the
// system shows is under 44 x 44 points, an image or a link with no label, and once per
// canvas the texts of a fixed size (they do not follow the person's text size).
std::vector<Finding> auditElements(const CanvasLayout& layout,
                                   const std::vector<AccessibilityElement>& elements, const Audits& audits);

// The element as findings name it: `element 3, Text "Bench Press"`.
std::string describeElementForFinding(const std::vector<AccessibilityElement>& elements, size_t index);

} // namespace platform::layout
