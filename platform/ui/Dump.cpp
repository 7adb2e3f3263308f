#include "platform/ui/Dump.hpp"

#include "platform/foundation/JsonWriting.hpp"
#include "platform/ui/TreeWalk.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

std::string formatNumber(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "infinity" : "-infinity";
    if (value == 0)
        return "0"; // -0 reads as 0
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string quoted(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

namespace {

const char* name(HorizontalAlignment a) {
    switch (a) {
    case HorizontalAlignment::leading:
        return "leading";
    case HorizontalAlignment::center:
        return "center";
    case HorizontalAlignment::trailing:
        return "trailing";
    }
    return "?";
}
const char* name(VerticalAlignment a) {
    switch (a) {
    case VerticalAlignment::top:
        return "top";
    case VerticalAlignment::center:
        return "center";
    case VerticalAlignment::bottom:
        return "bottom";
    }
    return "?";
}
std::string name(Alignment a) {
    if (a.vertical == VerticalAlignment::center)
        return name(a.horizontal);
    if (a.horizontal == HorizontalAlignment::center)
        return name(a.vertical);
    std::string h = name(a.horizontal);
    h[0] = static_cast<char>(h[0] - 'a' + 'A');
    return name(a.vertical) + h;
}
const char* name(HierarchicalShapeStyle s) {
    switch (s) {
    case HierarchicalShapeStyle::primary:
        return "primary";
    case HierarchicalShapeStyle::secondary:
        return "secondary";
    case HierarchicalShapeStyle::tertiary:
        return "tertiary";
    case HierarchicalShapeStyle::quaternary:
        return "quaternary";
    }
    return "?";
}
const char* name(Font::TextStyle s) {
    switch (s) {
    case Font::TextStyle::body:
        return "body";
    case Font::TextStyle::headline:
        return "headline";
    case Font::TextStyle::subheadline:
        return "subheadline";
    case Font::TextStyle::footnote:
        return "footnote";
    case Font::TextStyle::caption:
        return "caption";
    case Font::TextStyle::caption2:
        return "caption2";
    case Font::TextStyle::title3:
        return "title3";
    }
    return "?";
}
const char* name(Font::Weight w) {
    switch (w) {
    case Font::Weight::regular:
        return "regular";
    case Font::Weight::medium:
        return "medium";
    case Font::Weight::semibold:
        return "semibold";
    case Font::Weight::bold:
        return "bold";
    }
    return "?";
}
const char* name(Edge e) {
    switch (e) {
    case Edge::all:
        return "all";
    case Edge::top:
        return "top";
    case Edge::bottom:
        return "bottom";
    case Edge::leading:
        return "leading";
    case Edge::trailing:
        return "trailing";
    case Edge::vertical:
        return "vertical";
    case Edge::horizontal:
        return "horizontal";
    }
    return "?";
}
std::string describe(const UnitPoint& p) {
    if (p == UnitPoint::leading())
        return "leading";
    if (p == UnitPoint::trailing())
        return "trailing";
    return "UnitPoint(x: " + formatNumber(p.x) + ", y: " + formatNumber(p.y) + ")";
}

std::string describe(const Color& c) {
    std::string s;
    switch (c.name) {
    case Color::Name::white:
        s = "white";
        break;
    case Color::Name::black:
        s = "black";
        break;
    case Color::Name::custom:
        s = "Color(sRGB, red: " + formatNumber(c.red) + ", green: " + formatNumber(c.green) +
            ", blue: " + formatNumber(c.blue) + ", opacity: " + formatNumber(c.baseOpacity) + ")";
        break;
    }
    if (c.opacityFactor != 1)
        s += ".opacity(" + formatNumber(c.opacityFactor) + ")";
    return s;
}

std::string describe(const ShapeStyle& style) {
    struct Visitor {
        std::string operator()(const Color& c) const { return describe(c); }
        std::string operator()(HierarchicalShapeStyle s) const { return name(s); }
        std::string operator()(const FillShapeStyle& f) const { return std::string("fill.") + name(f.level); }
        std::string operator()(const LinearGradient& g) const {
            std::string s = "LinearGradient(colors: [";
            for (size_t i = 0; i < g.gradient.colors.size(); ++i)
                s += (i ? ", " : "") + describe(g.gradient.colors[i]);
            return s + "], startPoint: " + describe(g.startPoint) + ", endPoint: " + describe(g.endPoint) +
                   ")";
        }
    };
    return std::visit(Visitor{}, style);
}

std::string describe(const RoundedRectangleShape& shape) {
    return "RoundedRectangle(cornerRadius: " + formatNumber(shape.cornerRadius) +
           ", style: " + (shape.style == RoundedCornerStyle::continuous ? "continuous" : "circular") + ")";
}

std::string describe(const Font& font) {
    std::string s;
    if (auto style = font.textStyle()) {
        s = name(*style);
        if (auto w = font.explicitWeight())
            s += std::string(", weight: ") + name(*w);
    } else {
        s = "system(size: " + formatNumber(font.systemSize()) +
            ", weight: " + name(font.explicitWeight().value_or(Font::Weight::regular)) +
            ", design: " + (font.design() == Font::Design::rounded ? "rounded" : "default") + ")";
    }
    if (font.hasMonospacedDigits())
        s += ", monospacedDigit";
    return s;
}

// "label: value" pairs for the bounds that are set.
void appendBound(std::string& s, const char* label, const std::optional<double>& value) {
    if (!value)
        return;
    if (!s.empty())
        s += ", ";
    s += std::string(label) + ": " + formatNumber(*value);
}

} // namespace

std::string describeModifier(const Modifier& modifier) {
    struct Visitor {
        std::string operator()(const FontModifier& m) const { return ".font(" + describe(m.font) + ")"; }
        std::string operator()(const ForegroundStyleModifier& m) const {
            return ".foregroundStyle(" + describe(m.style) + ")";
        }
        std::string operator()(const PaddingModifier& m) const {
            if (m.edges == Edge::all && !m.length)
                return ".padding()";
            if (m.edges == Edge::all)
                return ".padding(" + formatNumber(*m.length) + ")";
            std::string s = std::string(".padding(") + name(m.edges);
            if (m.length)
                s += ", " + formatNumber(*m.length);
            return s + ")";
        }
        std::string operator()(const FixedFrame& m) const {
            std::string s;
            appendBound(s, "width", m.width);
            appendBound(s, "height", m.height);
            if (!(m.alignment == Alignment::center()))
                s += (s.empty() ? "" : ", ") + ("alignment: " + name(m.alignment));
            return ".frame(" + s + ")";
        }
        std::string operator()(const FlexibleFrame& m) const {
            std::string s;
            appendBound(s, "minWidth", m.minWidth);
            appendBound(s, "idealWidth", m.idealWidth);
            appendBound(s, "maxWidth", m.maxWidth);
            appendBound(s, "minHeight", m.minHeight);
            appendBound(s, "idealHeight", m.idealHeight);
            appendBound(s, "maxHeight", m.maxHeight);
            s += (s.empty() ? "" : ", ") + ("alignment: " + name(m.alignment));
            return ".frame(" + s + ")";
        }
        std::string operator()(const BackgroundModifier& m) const {
            return ".background(" + describe(m.style) + ", in: " + describe(m.shape) + ")";
        }
        std::string operator()(const LineLimitModifier& m) const {
            return ".lineLimit(" + (m.limit ? std::to_string(*m.limit) : std::string("nil")) + ")";
        }
        std::string operator()(const TintModifier& m) const { return ".tint(" + describe(m.color) + ")"; }
        std::string operator()(const ContentTransitionModifier& m) const {
            return std::string(".contentTransition(numericText(countsDown: ") +
                   (m.transition.countsDown ? "true" : "false") + "))";
        }
        std::string operator()(const MonospacedDigitModifier&) const { return ".monospacedDigit()"; }
        std::string operator()(const FillModifier& m) const { return ".fill(" + describe(m.style) + ")"; }
        std::string operator()(const ButtonStyleModifier&) const { return ".buttonStyle(plain)"; }
        std::string operator()(const ActivityBackgroundTintModifier& m) const {
            return ".activityBackgroundTint(" + (m.color ? describe(*m.color) : std::string("nil")) + ")";
        }
        std::string operator()(const ContainerBackgroundModifier& m) const {
            return ".containerBackground(" + describe(m.style) + ", for: widget)";
        }
    };
    return std::visit(Visitor{}, modifier);
}

std::string describeElement(const Node& element, const DumpOptions& options) {
    struct Visitor {
        const DumpOptions& options;
        std::string operator()(const EmptyNode&) const { return "EmptyView"; }
        std::string operator()(const StackNode& s) const {
            std::string spacing = s.spacing ? ", spacing: " + formatNumber(*s.spacing) : "";
            switch (s.axis) {
            case StackNode::Axis::vertical:
                return std::string("VStack(alignment: ") + name(s.horizontalAlignment) + spacing + ")";
            case StackNode::Axis::horizontal:
                return std::string("HStack(alignment: ") + name(s.verticalAlignment) + spacing + ")";
            case StackNode::Axis::depth:
                return "ZStack(alignment: " + name(s.alignment) + ")";
            }
            return "?";
        }
        std::string operator()(const SpacerNode& s) const {
            return s.minLength ? "Spacer(minLength: " + formatNumber(*s.minLength) + ")" : "Spacer()";
        }
        std::string operator()(const GeometryReaderNode&) const {
            if (!options.geometrySize)
                return "GeometryReader(proxy: before layout)";
            return "GeometryReader(proxy: " + formatNumber(options.geometrySize->width) + "x" +
                   formatNumber(options.geometrySize->height) + ")";
        }
        std::string operator()(const TextNode& t) const {
            std::string shown = quoted(options.environment ? displayedText(t, *options.environment)
                                                           : displayedText(t, RenderEnvironment::current()));
            if (std::holds_alternative<TextNode::Verbatim>(t.content))
                return "Text(verbatim: " + shown + ")";
            if (const auto* key = std::get_if<LocalizedStringKey>(&t.content))
                return "Text(localized: " + shown + ", key: " + quoted(key->key) + ")";
            return "Text(date: " + shown + ", style: time)";
        }
        std::string operator()(const ImageNode& i) const {
            return "Image(systemName: " + quoted(i.systemName) + ")";
        }
        std::string operator()(const ProgressViewNode& p) const {
            return "ProgressView(value: " + formatNumber(p.value) + ", total: " + formatNumber(p.total) + ")";
        }
        std::string operator()(const ShapeNode& s) const { return describe(s.shape); }
        std::string operator()(const std::shared_ptr<const LinkNode>& l) const {
            return "Link(destination: " + quoted(l->destination.absoluteString) + ")";
        }
        std::string operator()(const TupleNode&) const { return "TupleView"; }
        std::string operator()(const ModifiedNode&) const { return "?"; }
    };
    return std::visit(Visitor{options}, element);
}

std::string indented(std::string_view text, std::string_view prefix) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out += prefix;
        if (end == std::string_view::npos) { // a last line without its line break
            out += text.substr(start);
            out += '\n';
            break;
        }
        out += text.substr(start, end - start + 1);
        start = end + 1;
    }
    return out;
}

void LaidOutReaders::add(const Node* reader, Size size, View content) {
    entries_.push_back({reader, {size, std::move(content)}});
}

std::optional<LaidOutReaders::Reader> LaidOutReaders::take(const Node* reader) {
    for (Entry& entry : entries_)
        if (entry.reader == reader && !entry.taken) {
            entry.taken = true;
            return entry.laidOut;
        }
    return std::nullopt;
}

namespace {

void dumpView(const View& view, const DumpOptions& options, int depth, std::string& out) {
    const Unwrapped u = unwrap(view);
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    std::vector<View> children;
    if (std::holds_alternative<GeometryReaderNode>(*u.element)) {
        // Its content exists only for a size: the one layout gave it, else none yet.
        DumpOptions reader = options;
        reader.geometrySize.reset();
        if (auto laidOut = options.laidOut ? options.laidOut->take(u.element) : std::nullopt) {
            reader.geometrySize = laidOut->size;
            children.push_back(std::move(laidOut->content));
        }
        out += indent + describeElement(*u.element, reader) + "\n";
    } else {
        children = childrenOf(*u.element, {});
        out += indent + describeElement(*u.element, options) + "\n";
    }
    for (const Modifier* m : u.modifiers)
        out += indent + "  " + describeModifier(*m) + "\n";
    for (const View& child : children)
        dumpView(child, options, depth + 1, out);
}

} // namespace

std::string dumpTree(const View& view, const DumpOptions& options) {
    std::string out;
    dumpView(view, options, 0, out);
    return out;
}

} // namespace platform
