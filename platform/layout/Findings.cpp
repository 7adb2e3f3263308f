#include "platform/layout/Findings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/ui/Dump.hpp"

namespace platform::layout {

namespace {

// Lengths as a person reads them: to a tenth of a point, measurement noise aside.
constexpr double tolerance = 0.05;

std::string points(double value) {
    return formatNumber(std::round(value * 10) / 10);
}

std::string codePointName(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// A text in a finding stays on one line and within reason.
std::string quotedText(std::string_view text) {
    constexpr size_t longest = 60;
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80 && ++characters > longest) {
            out += "\u2026";
            break;
        }
        out += c < 0x20 ? ' ' : static_cast<char>(c);
    }
    return quoted(out);
}

void collectTexts(const LayoutItem& item, std::string& out) {
    if (const auto* t = std::get_if<TextDrawing>(&item.drawing))
        out += (out.empty() ? "" : " ") + t->text;
    for (const LayoutItem& child : item.children)
        collectTexts(child, out);
}

bool draws(const LayoutItem& item) {
    return !std::holds_alternative<std::monostate>(item.drawing) ||
           (item.element && std::holds_alternative<std::shared_ptr<const LinkNode>>(*item.element));
}

bool inside(const Rect& r, const Rect& area) {
    return r.x >= area.x - tolerance && r.y >= area.y - tolerance &&
           r.x + r.width <= area.x + area.width + tolerance &&
           r.y + r.height <= area.y + area.height + tolerance;
}

bool meets(const Rect& r, const Rect& area) {
    return r.x < area.x + area.width && area.x < r.x + r.width && r.y < area.y + area.height &&
           area.y < r.y + r.height;
}

Rect united(const Rect& a, const Rect& b) {
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// Views that draw something and reach past `shown`; a link stands for what it holds.
void collectLost(const LayoutItem& item, const Rect& shown, std::vector<std::string>& cut,
                 std::vector<std::string>& hidden, std::optional<Rect>& reach) {
    const Rect& frame = outerFrame(item);
    if (draws(item) && frame.width > 0 && frame.height > 0 && !inside(frame, shown)) {
        (meets(frame, shown) ? cut : hidden).push_back(describeForFinding(item));
        reach = reach ? united(*reach, frame) : frame;
        return;
    }
    for (const LayoutItem& child : item.children)
        collectLost(child, shown, cut, hidden, reach);
}

// The part of `area` that lies past `shown`: below it, else beside it (left or right).
std::optional<Rect> pastShown(const Rect& area, const Rect& shown) {
    const double bottom = shown.y + shown.height;
    if (area.y + area.height > bottom + tolerance) {
        const double y = std::max(area.y, bottom);
        return Rect{area.x, y, area.width, area.y + area.height - y};
    }
    const double right = shown.x + shown.width;
    if (area.x + area.width > right + tolerance) {
        const double x = std::max(area.x, right);
        return Rect{x, area.y, area.x + area.width - x, area.height};
    }
    if (area.x < shown.x - tolerance)
        return Rect{area.x, area.y, std::min(area.x + area.width, shown.x) - area.x, area.height};
    if (area.y < shown.y - tolerance)
        return Rect{area.x, area.y, area.width, std::min(area.y + area.height, shown.y) - area.y};
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Characters that draw no ink: spaces, controls and the default-ignorable ones
// (zero-width spaces and joiners, variation selectors, fillers).
bool invisible(UChar32 c) {
    return c < 0 || u_isUWhiteSpace(c) || u_charType(c) == U_CONTROL_CHAR ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// For a text with characters of which none shows: how many, and the first few
// distinct ones ("20000 characters (U+200B)"). Stops at the first visible one.
std::optional<std::string> nothingVisible(std::string_view text) {
    std::vector<char32_t> seen;
    size_t characters = 0;
    for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n; ++characters) {
        UChar32 c;
        U8_NEXT(text.data(), i, n, c);
        if (!invisible(c))
            return std::nullopt;
        if (seen.size() < 4 && std::find(seen.begin(), seen.end(), char32_t(c)) == seen.end())
            seen.push_back(char32_t(c));
    }
    if (characters == 0)
        return std::nullopt;
    std::string names;
    for (size_t i = 0; i < seen.size(); ++i)
        names += (i ? ", " : "") + (i == 3 ? std::string("\u2026") : codePointName(seen[i]));
    return std::to_string(characters) + (characters == 1 ? " character (" : " characters (") + names + ")";
}

void collectTextFindings(const LayoutItem& item, std::vector<Finding>& out) {
    if (const auto* t = std::get_if<TextDrawing>(&item.drawing)) {
        if (const auto what = nothingVisible(t->text))
            out.push_back({Finding::Kind::invisible, "Text of " + *what, item.frame});
        if (t->unfilledKey) {
            const std::string numbers = std::to_string(t->unfilledKey->arguments.size());
            out.push_back({Finding::Kind::unfilledPlaceholder,
                           quotedText(t->unfilledKey->key) + ": its translation asks for more than the " +
                               numbers + (numbers == "1" ? " number" : " numbers") + " given, drawn as " +
                               describeForFinding(item),
                           item.frame});
        }
        if (!t->missingGlyphs.empty()) {
            std::string names;
            for (char32_t c : t->missingGlyphs)
                names += (names.empty() ? "" : ", ") + codePointName(c);
            out.push_back(
                {Finding::Kind::missingGlyph, names + " in " + describeForFinding(item), item.frame});
        }
        if (t->truncated)
            out.push_back({Finding::Kind::truncated,
                           "Text " + quotedText(t->shown.empty() ? t->text : t->shown), item.frame});
    }
    for (const LayoutItem& child : item.children)
        collectTextFindings(child, out);
}

} // namespace

std::string describeForFinding(const LayoutItem& item) {
    if (const auto* t = std::get_if<TextDrawing>(&item.drawing))
        return "Text " + quotedText(t->text);
    if (const auto* s = std::get_if<SymbolDrawing>(&item.drawing))
        return "Image " + quoted(s->systemName);
    if (item.element) {
        if (const auto* l = std::get_if<std::shared_ptr<const LinkNode>>(item.element)) {
            std::string label;
            collectTexts(item, label);
            return "Link " + quotedText(label) + " (" + (*l)->destination.absoluteString + ")";
        }
        // Only the element's name is kept, which no environment changes.
        static const RenderEnvironment neutral;
        std::string name = describeElement(
            *item.element, DumpOptions{.environment = &neutral, .geometrySize = item.frame.size()});
        return name.substr(0, name.find('('));
    }
    return "view";
}

bool isInformational(Finding::Kind kind) {
    return kind == Finding::Kind::fixedTextSize;
}

std::vector<Finding> findLosses(const CanvasLayout& layout) {
    std::vector<Finding> out;
    std::string detail;
    if (layout.contentSize.height > layout.shown.height + tolerance)
        detail = "content is " + points(layout.contentSize.height) + " pt tall, the system shows " +
                 points(layout.shown.height) + " pt";
    if (layout.contentSize.width > layout.shown.width + tolerance)
        detail += (detail.empty() ? "" : "; ") + std::string("content is ") +
                  points(layout.contentSize.width) + " pt wide, the system shows " +
                  points(layout.shown.width) + " pt";
    std::vector<std::string> cut, hidden;
    std::optional<Rect> reach; // what the lost views cover together
    for (const CanvasLayout::Root& root : layout.roots)
        collectLost(root.item, layout.shown, cut, hidden, reach);
    if (detail.empty() && (!cut.empty() || !hidden.empty()))
        detail = "content reaches past what the system shows";
    if (!cut.empty())
        detail += "; cut off: " + joined(cut);
    if (!hidden.empty())
        detail += "; hidden: " + joined(hidden);
    if (!detail.empty()) {
        // The content as a whole starts where the system shows it; the views that reach
        // past are placed where they are laid out.
        const Rect content{layout.shown.x, layout.shown.y, layout.contentSize.width,
                           layout.contentSize.height};
        std::optional<Rect> frame = pastShown(reach ? united(*reach, content) : content, layout.shown);
        out.push_back({Finding::Kind::overflow, detail, frame});
    }
    for (const CanvasLayout::Root& root : layout.roots)
        collectTextFindings(root.item, out);
    return out;
}

std::string_view findingKindName(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::overflow:
        return "overflow";
    case Finding::Kind::truncated:
        return "truncated";
    case Finding::Kind::missingGlyph:
        return "missing glyph";
    case Finding::Kind::invisible:
        return "nothing visible";
    case Finding::Kind::unfilledPlaceholder:
        return "number missing";
    case Finding::Kind::lowContrast:
        return "low contrast";
    case Finding::Kind::smallTarget:
        return "small target";
    case Finding::Kind::missingLabel:
        return "missing label";
    case Finding::Kind::fixedTextSize:
        return "fixed text size";
    }
    return "overflow";
}

std::string formatFinding(const Finding& finding, std::string_view where) {
    return std::string(findingKindName(finding.kind)).append(": ").append(where).append(": ") +
           finding.detail;
}

} // namespace platform::layout
