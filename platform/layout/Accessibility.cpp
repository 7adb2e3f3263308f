#include "platform/layout/Accessibility.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/Dump.hpp"

namespace platform::layout {

namespace {

using Trait = AccessibilityElement::Trait;

bool isLink(const LayoutItem& item) {
    return item.element && std::holds_alternative<std::shared_ptr<const LinkNode>>(*item.element);
}

bool isDepthStack(const LayoutItem& item) {
    if (!item.element)
        return false;
    const auto* stack = std::get_if<StackNode>(item.element);
    return stack && stack->axis == StackNode::Axis::depth;
}

// A link's label: the texts it holds, in their order, separated by spaces.
void collectTexts(const LayoutItem& item, std::string& out) {
    if (const auto* t = std::get_if<TextDrawing>(&item.drawing); t && !t->text.empty())
        out += (out.empty() ? "" : " ") + t->text;
    for (const LayoutItem& child : item.children)
        collectTexts(child, out);
}

// Top to bottom, then from the leading edge; frames are compared to a tenth of a point.
template <class T, class FrameOf>
void sortByPosition(std::vector<T>& items, bool rightToLeft, FrameOf frameOf) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const Rect& fa = frameOf(a);
        const Rect& fb = frameOf(b);
        if (std::abs(fa.y - fb.y) > 0.05)
            return fa.y < fb.y;
        return rightToLeft ? fa.x + fa.width > fb.x + fb.width + 0.05 : fa.x < fb.x - 0.05;
    });
}

struct Walker {
    const SymbolLookup& knownSymbol;
    bool rightToLeft;
    std::vector<AccessibilityElement>& out;

    void add(const LayoutItem& item, std::vector<Trait> traits, std::string label, std::string value,
             std::string_view description) {
        out.push_back(
            {std::move(traits), std::move(label), std::move(value), outerFrame(item), &item, description});
    }

    void visit(const LayoutItem& item) {
        if (isLink(item)) {
            std::string label;
            collectTexts(item, label);
            add(item, {Trait::link}, std::move(label), {}, "Link");
            return;
        }
        if (const auto* t = std::get_if<TextDrawing>(&item.drawing)) {
            if (!t->text.empty())
                add(item, {Trait::staticText}, t->text, {}, "Text");
        } else if (const auto* s = std::get_if<SymbolDrawing>(&item.drawing)) {
            add(item, {Trait::image},
                knownSymbol && knownSymbol(s->systemName) ? symbolLabel(s->systemName) : "", {}, "Image");
        } else if (const auto* p = std::get_if<ProgressDrawing>(&item.drawing)) {
            add(item, {Trait::updatesFrequently}, "Progress",
                std::to_string(static_cast<int>(std::lround(p->fraction * 100))) + "%", "ProgressView");
        }
        if (!isDepthStack(item)) {
            for (const LayoutItem& child : item.children)
                visit(child);
            return;
        }
        std::vector<const LayoutItem*> layers;
        for (const LayoutItem& child : item.children)
            layers.push_back(&child);
        sortByPosition(layers, rightToLeft,
                       [](const LayoutItem* l) -> const Rect& { return outerFrame(*l); });
        for (const LayoutItem* layer : layers)
            visit(*layer);
    }
};

std::string elementName(const AccessibilityElement& element) {
    return element.item ? describeForFinding(*element.item) : std::string(element.description);
}

std::string points(double value) {
    return formatNumber(std::round(value * 10) / 10);
}

bool fixedSize(const AccessibilityElement& element) {
    if (!element.item || !element.item->element)
        return false;
    for (const Modifier* m : unwrap(element.item->source).modifiers)
        if (const auto* font = std::get_if<FontModifier>(m))
            return !font->font.textStyle().has_value();
    return false;
}

// The intersection of two frames; empty (zero-sized) where they do not meet.
Rect intersection(const Rect& a, const Rect& b) {
    const double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width),
                 bottom = std::min(a.y + a.height, b.y + b.height);
    return {x, y, std::max(0.0, right - x), std::max(0.0, bottom - y)};
}

} // namespace

std::string_view traitName(Trait trait) {
    switch (trait) {
    case Trait::staticText:
        return "staticText";
    case Trait::link:
        return "link";
    case Trait::image:
        return "image";
    case Trait::updatesFrequently:
        return "updatesFrequently";
    }
    return "staticText";
}

std::string symbolLabel(std::string_view systemName) {
    static constexpr std::string_view styleWords[] = {"fill", "circle", "square"};
    std::string label;
    size_t start = 0;
    for (bool first = true; start <= systemName.size(); first = false) {
        const size_t dot = std::min(systemName.find('.', start), systemName.size());
        const std::string_view word = systemName.substr(start, dot - start);
        const bool style =
            std::find(std::begin(styleWords), std::end(styleWords), word) != std::end(styleWords);
        if (!word.empty() && (first || !style))
            label += (label.empty() ? "" : " ") + std::string(word);
        start = dot + 1;
    }
    return label;
}

std::vector<AccessibilityElement> accessibilityElements(const CanvasLayout& layout,
                                                        const SymbolLookup& knownSymbol) {
    std::vector<const CanvasLayout::Root*> roots;
    for (const CanvasLayout::Root& root : layout.roots)
        roots.push_back(&root);
    const bool rightToLeft = layout.layoutDirection == LayoutDirection::rightToLeft;
    sortByPosition(roots, rightToLeft,
                   [](const CanvasLayout::Root* r) -> const Rect& { return outerFrame(r->item); });
    std::vector<AccessibilityElement> out;
    Walker walker{knownSymbol, rightToLeft, out};
    for (const CanvasLayout::Root* root : roots)
        walker.visit(root->item);
    return out;
}

std::string formatAccessibility(const std::vector<AccessibilityElement>& elements) {
    std::string out;
    for (size_t i = 0; i < elements.size(); ++i) {
        const AccessibilityElement& e = elements[i];
        std::string traits;
        for (Trait t : e.traits)
            traits += (traits.empty() ? "" : ",") + std::string(traitName(t));
        out += std::to_string(i + 1) + "  " + (traits.empty() ? "(none)" : traits) + "  " + quoted(e.label);
        if (!e.value.empty())
            out += "  value " + quoted(e.value);
        out += "  " + formatFrame(e.frame) + "\n";
    }
    return out;
}

std::string describeElementForFinding(const std::vector<AccessibilityElement>& elements, size_t index) {
    return "element " + std::to_string(index + 1) + ", " + elementName(elements[index]);
}

std::vector<Finding> auditElements(const CanvasLayout& layout,
                                   const std::vector<AccessibilityElement>& elements, const Audits& audits) {
    std::vector<Finding> out;
    std::string fixed;
    size_t fixedCount = 0;
    std::optional<Rect> fixedFrame;
    for (size_t i = 0; i < elements.size(); ++i) {
        const AccessibilityElement& e = elements[i];
        const bool interactive = std::find(e.traits.begin(), e.traits.end(), Trait::link) != e.traits.end();
        const bool image = std::find(e.traits.begin(), e.traits.end(), Trait::image) != e.traits.end();
        if (audits.targets && interactive) {
            // What a finger can reach is the part the system shows.
            const Rect reach = intersection(e.frame, layout.shown);
            if (reach.width < minimumTargetSide - 0.05 || reach.height < minimumTargetSide - 0.05) {
                std::string detail = describeElementForFinding(elements, i) + ": " + points(reach.width) +
                                     " x " + points(reach.height) + " pt";
                if (reach != e.frame)
                    detail +=
                        " shown (laid out " + points(e.frame.width) + " x " + points(e.frame.height) + ")";
                out.push_back(
                    {Finding::Kind::smallTarget,
                     detail + ", needs " + points(minimumTargetSide) + " x " + points(minimumTargetSide),
                     e.frame});
            }
        }
        if (audits.labels && (interactive || image) && e.label.empty())
            out.push_back({Finding::Kind::missingLabel, describeElementForFinding(elements, i), e.frame});
        if (audits.textSizes && fixedSize(e)) {
            if (const auto* t = e.item ? std::get_if<TextDrawing>(&e.item->drawing) : nullptr) {
                if (fixedCount < 3)
                    fixed += (fixed.empty() ? "" : ", ") + describeElementForFinding(elements, i) + " (" +
                             points(t->font.size) + " pt)";
                ++fixedCount;
                if (!fixedFrame)
                    fixedFrame = e.frame;
            }
        }
    }
    if (fixedCount > 0)
        out.push_back({Finding::Kind::fixedTextSize,
                       (fixedCount == 1 ? std::string("1 text keeps its size")
                                        : std::to_string(fixedCount) + " texts keep their size") +
                           " whatever the reader's text size: " + fixed + (fixedCount > 3 ? ", \u2026" : ""),
                       fixedFrame});
    return out;
}

} // namespace platform::layout
