#include "platform/ui/View.hpp"

#include "platform/ui/RenderEnvironment.hpp"

#include <algorithm>

#include "platform/foundation/DateFormat.hpp"

namespace platform {

namespace {
const std::shared_ptr<const Node>& emptyNode() {
    static const auto node = std::make_shared<const Node>(EmptyNode{});
    return node;
}
} // namespace

View::View() : node_(emptyNode()) {}
View::View(Node node) : node_(std::make_shared<const Node>(std::move(node))) {}

View View::modified(Modifier modifier) const {
    return View(Node(ModifiedNode{*this, std::move(modifier)}));
}

View View::font(Font font) const {
    return modified(FontModifier{font});
}
View View::foregroundStyle(ShapeStyle style) const {
    return modified(ForegroundStyleModifier{std::move(style)});
}
View View::padding(std::optional<double> length) const {
    return modified(PaddingModifier{Edge::all, length});
}
View View::padding(Edge edges, std::optional<double> length) const {
    return modified(PaddingModifier{edges, length});
}
View View::frame(FixedFrame frame) const {
    return modified(frame);
}
View View::frame(FlexibleFrame frame) const {
    return modified(frame);
}
View View::background(ShapeStyle style, RoundedRectangleShape in) const {
    return modified(BackgroundModifier{std::move(style), in});
}
View View::lineLimit(std::optional<int> limit) const {
    return modified(LineLimitModifier{limit});
}
View View::tint(Color color) const {
    return modified(TintModifier{color});
}
View View::contentTransition(ContentTransition transition) const {
    return modified(ContentTransitionModifier{transition});
}
View View::monospacedDigit() const {
    return modified(MonospacedDigitModifier{});
}
View View::fill(ShapeStyle style) const {
    return modified(FillModifier{std::move(style)});
}
View View::buttonStyle(ButtonStyle style) const {
    return modified(ButtonStyleModifier{style});
}
View View::activityBackgroundTint(std::optional<Color> color) const {
    return modified(ActivityBackgroundTintModifier{color});
}
View View::containerBackground(ShapeStyle style, ContainerBackgroundPlacement placement) const {
    return modified(ContainerBackgroundModifier{std::move(style), placement});
}

std::vector<View> collectChildren(std::initializer_list<Child> children) {
    std::vector<View> views;
    views.reserve(children.size());
    for (const Child& child : children)
        if (child.view)
            views.push_back(*child.view);
    return views;
}

VStack::VStack(HorizontalAlignment alignment, std::optional<double> spacing,
               std::initializer_list<Child> children)
    : View(Node(StackNode{StackNode::Axis::vertical, alignment, VerticalAlignment::center,
                          Alignment::center(), spacing, collectChildren(children)})) {}

HStack::HStack(VerticalAlignment alignment, std::optional<double> spacing,
               std::initializer_list<Child> children)
    : View(Node(StackNode{StackNode::Axis::horizontal, HorizontalAlignment::center, alignment,
                          Alignment::center(), spacing, collectChildren(children)})) {}

ZStack::ZStack(Alignment alignment, std::initializer_list<Child> children)
    : View(Node(StackNode{StackNode::Axis::depth, alignment.horizontal, alignment.vertical, alignment,
                          std::nullopt, collectChildren(children)})) {}

Spacer::Spacer(std::optional<double> minLength) : View(Node(SpacerNode{minLength})) {}

GeometryReader::GeometryReader(std::function<View(const GeometryProxy&)> content)
    : View(Node(GeometryReaderNode{std::move(content)})) {}

Text::Text(std::string verbatim) : View(Node(TextNode{TextNode::Verbatim{std::move(verbatim)}})) {}
Text::Text(LocalizedStringKey key) : View(Node(TextNode{std::move(key)})) {}
Text::Text(Date date, DateStyle style) : View(Node(TextNode{TextNode::DateText{date, style}})) {}

Image::Image(SystemName systemName) : View(Node(ImageNode{std::move(systemName.name)})) {}

ProgressView::ProgressView(double value, double total) : View(Node(ProgressViewNode{value, total})) {}

RoundedRectangle::RoundedRectangle(double cornerRadius, RoundedCornerStyle style)
    : View(Node(ShapeNode{RoundedRectangleShape{cornerRadius, style}})) {}

Link::Link(URL destination, View label)
    : View(Node(std::make_shared<const LinkNode>(LinkNode{std::move(destination), std::move(label)}))) {}

TupleView::TupleView(std::initializer_list<Child> children)
    : View(Node(TupleNode{collectChildren(children)})) {}

Unwrapped unwrap(const View& view) {
    Unwrapped result;
    const Node* node = &view.node();
    while (const auto* modified = std::get_if<ModifiedNode>(node)) {
        result.modifiers.push_back(&modified->modifier);
        node = &modified->content.node();
    }
    result.element = node;
    // Collected outermost first; the outermost modifier was applied last.
    std::reverse(result.modifiers.begin(), result.modifiers.end());
    return result;
}

std::string displayedText(const TextNode& text, const RenderEnvironment& environment) {
    struct Visitor {
        const RenderEnvironment& environment;
        std::string operator()(const TextNode::Verbatim& v) const { return v.text; }
        std::string operator()(const LocalizedStringKey& key) const {
            return resolve(key, environment.locale, environment.bundle());
        }
        std::string operator()(const TextNode::DateText& d) const {
            return formatTimeOfDay(d.date, environment.locale, environment.timeZone);
        }
    };
    return std::visit(Visitor{environment}, text.content);
}

} // namespace platform
