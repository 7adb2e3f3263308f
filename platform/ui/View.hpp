#pragma once
// The declarative view vocabulary. A View is a cheap, immutable value: a shared
// pointer to one node. Every modifier wraps the view before it in a new node, so
// the order in which modifiers are written is the order in which they apply.
#include <concepts>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Date.hpp"
#include "platform/foundation/Localization.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/Style.hpp"

namespace platform {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct GeometryProxy {
    Size size;
};

class View;

// ---- Modifiers --------------------------------------------------------------

struct FontModifier {
    Font font;
};
struct ForegroundStyleModifier {
    ShapeStyle style;
};
struct PaddingModifier {
    Edge edges = Edge::all;
    std::optional<double> length; // none: the platform's default amount
};
struct FixedFrame {
    std::optional<double> width;
    std::optional<double> height;
    Alignment alignment = Alignment::center();
};
struct FlexibleFrame {
    std::optional<double> minWidth, idealWidth, maxWidth;
    std::optional<double> minHeight, idealHeight, maxHeight;
    Alignment alignment = Alignment::center();
};
struct BackgroundModifier {
    ShapeStyle style;
    RoundedRectangleShape shape;
};
struct LineLimitModifier {
    std::optional<int> limit;
};
struct TintModifier {
    Color color;
};
struct ContentTransition {
    // numericText(countsDown:) is the only transition the extension uses.
    bool countsDown = false;
    static ContentTransition numericText(bool countsDown) { return {countsDown}; }
};
struct ContentTransitionModifier {
    ContentTransition transition;
};
struct MonospacedDigitModifier {};
struct FillModifier {
    ShapeStyle style;
};
enum class ButtonStyle { plain };
struct ButtonStyleModifier {
    ButtonStyle style = ButtonStyle::plain;
};
struct ActivityBackgroundTintModifier {
    std::optional<Color> color;
};
enum class ContainerBackgroundPlacement { widget };
struct ContainerBackgroundModifier {
    ShapeStyle style;
    ContainerBackgroundPlacement placement = ContainerBackgroundPlacement::widget;
};

using Modifier =
    std::variant<FontModifier, ForegroundStyleModifier, PaddingModifier, FixedFrame, FlexibleFrame,
                 BackgroundModifier, LineLimitModifier, TintModifier, ContentTransitionModifier,
                 MonospacedDigitModifier, FillModifier, ButtonStyleModifier, ActivityBackgroundTintModifier,
                 ContainerBackgroundModifier>;

// ---- Elements -------------------------------------------------------------------

struct StackNode {
    enum class Axis { vertical, horizontal, depth };
    Axis axis = Axis::vertical;
    HorizontalAlignment horizontalAlignment = HorizontalAlignment::center; // VStack
    VerticalAlignment verticalAlignment = VerticalAlignment::center;       // HStack
    Alignment alignment = Alignment::center();                             // ZStack
    std::optional<double> spacing;                                         // none: the platform default
    std::vector<View> children;
};
struct SpacerNode {
    std::optional<double> minLength;
};
struct GeometryReaderNode {
    std::function<View(const GeometryProxy&)> content;
};
struct TextNode {
    enum class DateStyle { time };
    struct Verbatim {
        std::string text;
    };
    struct DateText {
        Date date;
        DateStyle style = DateStyle::time;
    };
    std::variant<Verbatim, LocalizedStringKey, DateText> content;
};
struct ImageNode {
    std::string systemName;
};
struct ProgressViewNode {
    double value = 0;
    double total = 1;
};
struct ShapeNode {
    RoundedRectangleShape shape;
};
struct LinkNode;
struct TupleNode {
    std::vector<View> children; // siblings with no container of their own
};
struct EmptyNode {};
struct ModifiedNode;
struct Node; // one of the elements above, or a view with a modifier: defined below

// Anything with a body() that yields a view is a view too (a custom view type).
template <class V>
concept CustomView = requires(const V& v) {
    { v.body() } -> std::convertible_to<View>;
};

class View {
  public:
    View();
    template <CustomView V> View(const V& custom) : View(View(custom.body())) {}

    const Node& node() const { return *node_; }

    View font(Font font) const;
    View foregroundStyle(ShapeStyle style) const;
    View padding(std::optional<double> length = std::nullopt) const;
    View padding(Edge edges, std::optional<double> length = std::nullopt) const;
    View frame(FixedFrame frame) const;
    View frame(FlexibleFrame frame) const;
    View background(ShapeStyle style, RoundedRectangleShape in) const;
    View lineLimit(std::optional<int> limit) const;
    View tint(Color color) const;
    View contentTransition(ContentTransition transition) const;
    View monospacedDigit() const;
    View fill(ShapeStyle style) const;
    View buttonStyle(ButtonStyle style) const;
    View activityBackgroundTint(std::optional<Color> color) const;
    View containerBackground(ShapeStyle style, ContainerBackgroundPlacement placement) const;

    View modified(Modifier modifier) const;

  protected:
    explicit View(Node node);

  private:
    std::shared_ptr<const Node> node_;
};

struct LinkNode {
    URL destination;
    View label;
};
struct ModifiedNode {
    View content;
    Modifier modifier;
};

// Held in place, so that each modifier costs one allocation.
using NodeVariant =
    std::variant<EmptyNode, StackNode, SpacerNode, GeometryReaderNode, TextNode, ImageNode, ProgressViewNode,
                 ShapeNode, std::shared_ptr<const LinkNode>, TupleNode, ModifiedNode>;
struct Node : NodeVariant {
    using NodeVariant::NodeVariant;
};

// One entry of a children list: a view, or nothing when it stands under a false condition.
struct Child {
    std::optional<View> view;
    Child(View v) : view(std::move(v)) {}
    Child(std::optional<View> v) : view(std::move(v)) {}
    template <CustomView V> Child(const V& custom) : view(View(custom)) {}
};

// A child that exists only when the condition holds; the builder runs only then.
template <class F> std::optional<View> If(bool condition, F&& build) {
    if (!condition)
        return std::nullopt;
    return View(std::forward<F>(build)());
}

std::vector<View> collectChildren(std::initializer_list<Child> children);

class VStack : public View {
  public:
    VStack(HorizontalAlignment alignment, std::optional<double> spacing,
           std::initializer_list<Child> children);
};
class HStack : public View {
  public:
    HStack(VerticalAlignment alignment, std::optional<double> spacing, std::initializer_list<Child> children);
};
class ZStack : public View {
  public:
    ZStack(Alignment alignment, std::initializer_list<Child> children);
};
class Spacer : public View {
  public:
    explicit Spacer(std::optional<double> minLength = std::nullopt);
};
class GeometryReader : public View {
  public:
    explicit GeometryReader(std::function<View(const GeometryProxy&)> content);
};
class Text : public View {
  public:
    using DateStyle = TextNode::DateStyle;
    // Shown verbatim, never looked up.
    explicit Text(std::string verbatim);
    // Looked up in the extension's strings; the key itself where no translation exists.
    explicit Text(LocalizedStringKey key);
    // A date shown in the given style, in the user's locale and time zone.
    Text(Date date, DateStyle style);
    // A bare literal would be ambiguous between a key and a verbatim string: say which.
    Text(const char*) = delete;
};
class Image : public View {
  public:
    struct SystemName {
        std::string name;
    };
    explicit Image(SystemName systemName);
};
class ProgressView : public View {
  public:
    ProgressView(double value, double total);
};
class RoundedRectangle : public View {
  public:
    RoundedRectangle(double cornerRadius, RoundedCornerStyle style);
};
class Link : public View {
  public:
    Link(URL destination, View label);
};
class TupleView : public View {
  public:
    explicit TupleView(std::initializer_list<Child> children);
};
class EmptyView : public View {
  public:
    EmptyView() = default;
};

// ---- Reading a tree back ----------------------------------------------------------

// The element under a chain of modifiers, and the modifiers in the order they were applied.
struct Unwrapped {
    const Node* element = nullptr;
    std::vector<const Modifier*> modifiers;
};
Unwrapped unwrap(const View& view);

struct RenderEnvironment;

// The text as it will be displayed: the translation (or key) with its numbers
// interpolated, the verbatim string, or the date in the environment's locale and time zone.
std::string displayedText(const TextNode& text, const RenderEnvironment& environment);

} // namespace platform
