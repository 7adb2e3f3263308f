#include "platform/layout/Layout.hpp"

#include <array>
#include <cmath>
#include <memory>

#include "platform/ui/Dump.hpp"

namespace platform::layout {

namespace {

// What flows down the tree: set by modifiers, read by the elements below them.
struct Environment {
    Font font = Font::body();
    DynamicTypeSize textSize = DynamicTypeSize::large;
    bool monospacedDigit = false;
    Foreground foreground;
    std::optional<int> lineLimit;
    std::optional<Color> tint;
    std::optional<ShapeStyle> fill;
};

struct Context {
    const RenderEnvironment& render;
    TextMeasurer& measurer;
    LayoutPreferences preferences;
};

// One step of a view's chain: its element or one of its modifiers.
class Layer {
  public:
    virtual ~Layer() = default;

    // Parents ask the same question several times while sharing out a stack.
    // The answers are kept for the whole pass: a nested stack is asked about its
    // minimum, its maximum and its share, each with the proposals its parent got.
    Size sizeThatFits(ProposedSize proposal) {
        const size_t inline_ = std::min(count_, recent_.size());
        for (size_t i = 0; i < inline_; ++i)
            if (recent_[i].first == proposal)
                return recent_[i].second;
        for (const auto& [p, size] : more_)
            if (p == proposal)
                return size;
        const Size size = compute(proposal);
        if (count_ < recent_.size())
            recent_[count_] = {proposal, size};
        else
            more_.emplace_back(proposal, size);
        ++count_;
        return size;
    }
    // Puts this step at `frame`, the size it chose for `proposal`, and records it in
    // `item`. Children are placed with the proposals they were sized with, so the
    // answers given while sizing are the ones used.
    virtual void place(Rect frame, ProposedSize proposal, LayoutItem& item) = 0;

  protected:
    virtual Size compute(ProposedSize proposal) = 0;

  private:
    std::array<std::pair<ProposedSize, Size>, 4> recent_{};
    std::vector<std::pair<ProposedSize, Size>> more_;
    size_t count_ = 0;
};

ProposedSize proposalOf(Size size) {
    return {size.width, size.height};
}

// A view: its element wrapped in its modifiers, outermost last.
class Chain {
  public:
    Chain(View view, const Environment& environment, std::optional<StackNode::Axis> parentAxis,
          Context& context);
    Size sizeThatFits(ProposedSize proposal) { return outer_->sizeThatFits(proposal); }
    LayoutItem place(Rect frame, ProposedSize proposal) {
        LayoutItem item;
        item.source = view_;
        item.element = element_;
        item.modifiers.reserve(modifiers_.size());
        for (const Modifier* m : modifiers_)
            item.modifiers.push_back(ModifierFrame{m, {}, {}});
        outer_->place(frame, proposal, item);
        return item;
    }

  private:
    View view_;
    const Node* element_ = nullptr;
    std::vector<const Modifier*> modifiers_;
    std::vector<std::unique_ptr<Layer>> layers_;
    Layer* outer_ = nullptr;
};

// ---- Elements ---------------------------------------------------------------------------

class EmptyLayer : public Layer {
  public:
    void place(Rect frame, ProposedSize, LayoutItem& item) override { item.frame = frame; }

  protected:
    Size compute(ProposedSize) override { return {}; }
};

// Sibling views with no container of their own are spliced into the stack that
// holds them; views that are nothing take no place and no spacing.
void flattenChildren(const std::vector<View>& views, std::vector<View>& out) {
    for (const View& view : views) {
        if (const auto* tuple = std::get_if<TupleNode>(&view.node())) {
            flattenChildren(tuple->children, out);
            continue;
        }
        if (std::holds_alternative<EmptyNode>(view.node()))
            continue;
        out.push_back(view);
    }
}

class StackLayer : public Layer {
  public:
    StackLayer(StackNode::Axis axis, Alignment alignment, std::optional<double> spacing,
               const std::vector<View>& children, const Environment& environment, Context& context)
        : axis_(axis), alignment_(alignment), spacing_(spacing) {
        std::vector<View> flat;
        flattenChildren(children, flat);
        children_.reserve(flat.size());
        const std::optional<StackNode::Axis> childAxis =
            axis == StackNode::Axis::depth ? std::nullopt : std::optional(axis);
        for (View& child : flat)
            children_.emplace_back(std::move(child), environment, childAxis, context);
    }

    void place(Rect frame, ProposedSize proposal, LayoutItem& item) override {
        item.frame = frame;
        const Arrangement& a = arrange(proposal);
        item.children.reserve(children_.size());
        if (axis_ == StackNode::Axis::depth) {
            for (size_t i = 0; i < children_.size(); ++i) {
                const Point o = alignedOrigin(alignment_, frame, a.sizes[i]);
                item.children.push_back(
                    children_[i].place({o.x, o.y, a.sizes[i].width, a.sizes[i].height}, a.offers[i]));
            }
            return;
        }
        const double gap = spacing_.value_or(defaultStackSpacing);
        double cursor = vertical() ? frame.y : frame.x;
        for (size_t i = 0; i < children_.size(); ++i) {
            const Size s = a.sizes[i];
            Rect r;
            if (vertical())
                r = {frame.x + alignedOffset(alignment_.horizontal, frame.width, s.width), cursor, s.width,
                     s.height};
            else
                r = {cursor, frame.y + alignedOffset(alignment_.vertical, frame.height, s.height), s.width,
                     s.height};
            item.children.push_back(children_[i].place(r, a.offers[i]));
            cursor += (vertical() ? s.height : s.width) + gap;
        }
    }

  protected:
    Size compute(ProposedSize proposal) override { return arrange(proposal).total; }

  private:
    struct Arrangement {
        ProposedSize proposal;
        std::vector<Size> sizes;
        std::vector<ProposedSize> offers; // what each child was asked
        Size total;
    };

    bool vertical() const { return axis_ == StackNode::Axis::vertical; }
    double along(Size s) const { return vertical() ? s.height : s.width; }
    double across(Size s) const { return vertical() ? s.width : s.height; }
    ProposedSize make(std::optional<double> along, std::optional<double> across) const {
        return vertical() ? ProposedSize{across, along} : ProposedSize{along, across};
    }

    const Arrangement& arrange(ProposedSize proposal) {
        for (const auto& a : arrangements_)
            if (a->proposal == proposal)
                return *a;
        arrangements_.push_back(std::make_unique<Arrangement>(computeArrangement(proposal)));
        return *arrangements_.back();
    }

    Arrangement computeArrangement(ProposedSize proposal) {
        Arrangement a;
        a.proposal = proposal;
        const size_t n = children_.size();
        a.sizes.resize(n);
        a.offers.resize(n, proposal);
        if (axis_ == StackNode::Axis::depth) {
            for (size_t i = 0; i < n; ++i) {
                a.sizes[i] = children_[i].sizeThatFits(proposal);
                a.total.width = std::max(a.total.width, a.sizes[i].width);
                a.total.height = std::max(a.total.height, a.sizes[i].height);
            }
            return a;
        }
        const std::optional<double> alongProposal = vertical() ? proposal.height : proposal.width;
        const std::optional<double> acrossProposal = vertical() ? proposal.width : proposal.height;
        const double spacing = stackSpacing(n, spacing_);
        // Asked for its ideal, smallest or largest size, every child is asked the same;
        // only a finite share needs the children's flexibility.
        const bool sameForAll =
            !alongProposal || n == 1 || *alongProposal - spacing <= 0 || std::isinf(*alongProposal);
        if (sameForAll) {
            std::optional<double> offer = alongProposal;
            if (offer)
                offer = std::max(0.0, *offer - spacing);
            for (size_t i = 0; i < n; ++i) {
                a.offers[i] = make(offer, acrossProposal);
                a.sizes[i] = children_[i].sizeThatFits(a.offers[i]);
            }
        } else {
            std::vector<double> minimum(n), maximum(n);
            for (size_t i = 0; i < n; ++i) {
                minimum[i] = along(children_[i].sizeThatFits(make(0.0, acrossProposal)));
                maximum[i] = along(children_[i].sizeThatFits(make(infinity, acrossProposal)));
            }
            distributeStack(minimum, maximum, *alongProposal - spacing, [&](size_t i, double offer) {
                a.offers[i] = make(offer, acrossProposal);
                a.sizes[i] = children_[i].sizeThatFits(a.offers[i]);
                return along(a.sizes[i]);
            });
        }
        double total = spacing, widest = 0;
        for (const Size& s : a.sizes) {
            total += along(s);
            widest = std::max(widest, across(s));
        }
        a.total = vertical() ? Size{widest, total} : Size{total, widest};
        return a;
    }

    StackNode::Axis axis_;
    Alignment alignment_;
    std::optional<double> spacing_;
    std::vector<Chain> children_;
    // Each apart, so that a reference stays valid while more are added; a deque
    // would allocate a kilobyte for every stack before its first question.
    std::vector<std::unique_ptr<Arrangement>> arrangements_;
};

class SpacerLayer : public Layer {
  public:
    SpacerLayer(std::optional<double> minLength, std::optional<StackNode::Axis> axis)
        : minLength_(minLength), axis_(axis) {}
    void place(Rect frame, ProposedSize, LayoutItem& item) override { item.frame = frame; }

  protected:
    // Along its stack it takes what it is offered; across, nothing. Outside a stack, both.
    Size compute(ProposedSize p) override {
        if (axis_ == StackNode::Axis::vertical)
            return {0, spacerLength(minLength_, p.height)};
        if (axis_ == StackNode::Axis::horizontal)
            return {spacerLength(minLength_, p.width), 0};
        return {spacerLength(minLength_, p.width), spacerLength(minLength_, p.height)};
    }

  private:
    std::optional<double> minLength_;
    std::optional<StackNode::Axis> axis_;
};

class GeometryReaderLayer : public Layer {
  public:
    GeometryReaderLayer(const GeometryReaderNode& node, const Environment& environment, Context& context)
        : node_(node), environment_(environment), context_(context) {}

    // The content is built for the size the reader ends up with and sits at its top leading corner.
    void place(Rect frame, ProposedSize, LayoutItem& item) override {
        item.frame = frame;
        View content = node_.content ? node_.content(GeometryProxy{frame.size()}) : View();
        Chain chain(std::move(content), environment_, std::nullopt, context_);
        const ProposedSize offer = proposalOf(frame.size());
        const Size s = chain.sizeThatFits(offer);
        item.children.push_back(chain.place({frame.x, frame.y, s.width, s.height}, offer));
    }

  protected:
    Size compute(ProposedSize p) override { return greedySize(p); }

  private:
    const GeometryReaderNode& node_;
    Environment environment_;
    Context& context_;
};

class TextLayer : public Layer {
  public:
    TextLayer(const TextNode& node, const Environment& environment, Context& context)
        : text_(textOf(node, context.render, unfilledKey_)),
          font_(resolveFont(environment.font, environment.monospacedDigit, environment.textSize)),
          paint_(resolve(environment.foreground)), lineLimit_(environment.lineLimit),
          scale_(context.render.displayScale), measurer_(context.measurer) {}

    void place(Rect frame, ProposedSize, LayoutItem& item) override {
        item.frame = frame;
        const TextMeasurement& m = measured(frame.width);
        item.drawing = TextDrawing{text_,       font_,   paint_,          lineLimit_,
                                   m.truncated, m.shown, m.missingGlyphs, unfilledKey_};
    }

  protected:
    Size compute(ProposedSize p) override {
        const double width = p.width.value_or(infinity);
        return textFrameSize(measured(width).size, width, scale_);
    }

  private:
    // What the text shows; a pattern key whose translation leaves a number specifier
    // without its number is kept for the findings.
    static std::string textOf(const TextNode& node, const RenderEnvironment& environment,
                              std::optional<LocalizedStringKey>& unfilledKey) {
        const auto* key = std::get_if<LocalizedStringKey>(&node.content);
        if (!key || !key->isPattern)
            return displayedText(node, environment);
        size_t unfilled = 0;
        std::string text = platform::resolve(*key, environment.locale, environment.bundle(), unfilled);
        if (unfilled > 0)
            unfilledKey = *key;
        return text;
    }

    // A text offered at least its natural width takes that width whatever the offer
    // and whatever its height, so one measurement answers most questions.
    TextMeasurement measured(double width) {
        if (!natural_)
            natural_ = measurer_.measure(text_, font_, lineLimit_, infinity);
        if (width >= natural_->size.width)
            return *natural_;
        for (const auto& [w, m] : narrower_)
            if (w == width)
                return m;
        TextMeasurement m = measurer_.measure(text_, font_, lineLimit_, width);
        narrower_.emplace_back(width, m);
        return m;
    }

    std::optional<LocalizedStringKey> unfilledKey_; // set before text_, which the constructor fills with it
    std::string text_;
    ResolvedFont font_;
    Paint paint_;
    std::optional<int> lineLimit_;
    int scale_;
    TextMeasurer& measurer_;
    std::optional<TextMeasurement> natural_;
    std::vector<std::pair<double, TextMeasurement>> narrower_;
};

class SymbolLayer : public Layer {
  public:
    SymbolLayer(const ImageNode& node, const Environment& environment)
        : name_(node.systemName), fontSize_(resolveFont(environment.font, false, environment.textSize).size),
          paint_(resolve(environment.foreground)) {}
    void place(Rect frame, ProposedSize, LayoutItem& item) override {
        item.frame = frame;
        item.drawing = SymbolDrawing{name_, fontSize_, paint_};
    }

  protected:
    // A symbol keeps its size whatever it is offered.
    Size compute(ProposedSize) override {
        const double side = symbolSide(fontSize_);
        return {side, side};
    }

  private:
    std::string name_;
    double fontSize_;
    Paint paint_;
};

class ShapeLayer : public Layer {
  public:
    ShapeLayer(const ShapeNode& node, const Environment& environment)
        : shape_(node.shape), paint_(environment.fill ? resolve(*environment.fill, environment.foreground)
                                                      : resolve(environment.foreground)) {}
    void place(Rect frame, ProposedSize, LayoutItem& item) override {
        item.frame = frame;
        item.drawing = ShapeDrawing{shape_, paint_};
    }

  protected:
    Size compute(ProposedSize p) override { return greedySize(p); }

  private:
    RoundedRectangleShape shape_;
    Paint paint_;
};

class ProgressLayer : public Layer {
  public:
    ProgressLayer(const ProgressViewNode& node, const Environment& environment)
        : fraction_(progressFillFraction(node.value, node.total)),
          tint_(environment.tint.value_or(defaultTint())) {}
    void place(Rect frame, ProposedSize, LayoutItem& item) override {
        item.frame = frame;
        item.drawing = ProgressDrawing{fraction_, tint_, progressTrackColor()};
    }

  protected:
    // As wide as offered, as tall as its track.
    Size compute(ProposedSize p) override { return {greedySize(p).width, progressBarHeight}; }

  private:
    double fraction_;
    Color tint_;
};

// A link lays out as its label; a tap is no concern of a still picture.
class LinkLayer : public Layer {
  public:
    LinkLayer(const LinkNode& node, const Environment& environment, Context& context)
        : label_(node.label, environment, std::nullopt, context) {}
    void place(Rect frame, ProposedSize proposal, LayoutItem& item) override {
        item.frame = frame;
        item.children.push_back(label_.place(frame, proposal));
    }

  protected:
    Size compute(ProposedSize p) override { return label_.sizeThatFits(p); }

  private:
    Chain label_;
};

std::unique_ptr<Layer> makeElement(const Node& element, const Environment& environment,
                                   std::optional<StackNode::Axis> parentAxis, Context& context) {
    struct Visitor {
        const Environment& environment;
        std::optional<StackNode::Axis> parentAxis;
        Context& context;
        std::unique_ptr<Layer> operator()(const EmptyNode&) const { return std::make_unique<EmptyLayer>(); }
        std::unique_ptr<Layer> operator()(const StackNode& s) const {
            return std::make_unique<StackLayer>(s.axis, stackAlignment(s), s.spacing, s.children, environment,
                                                context);
        }
        std::unique_ptr<Layer> operator()(const SpacerNode& s) const {
            return std::make_unique<SpacerLayer>(s.minLength, parentAxis);
        }
        std::unique_ptr<Layer> operator()(const GeometryReaderNode& g) const {
            return std::make_unique<GeometryReaderLayer>(g, environment, context);
        }
        std::unique_ptr<Layer> operator()(const TextNode& t) const {
            return std::make_unique<TextLayer>(t, environment, context);
        }
        std::unique_ptr<Layer> operator()(const ImageNode& i) const {
            return std::make_unique<SymbolLayer>(i, environment);
        }
        std::unique_ptr<Layer> operator()(const ProgressViewNode& p) const {
            return std::make_unique<ProgressLayer>(p, environment);
        }
        std::unique_ptr<Layer> operator()(const ShapeNode& s) const {
            return std::make_unique<ShapeLayer>(s, environment);
        }
        std::unique_ptr<Layer> operator()(const std::shared_ptr<const LinkNode>& l) const {
            return std::make_unique<LinkLayer>(*l, environment, context);
        }
        // Siblings standing alone, as at the root of a widget, are arranged in a centred column.
        std::unique_ptr<Layer> operator()(const TupleNode& t) const {
            return std::make_unique<StackLayer>(StackNode::Axis::vertical, Alignment::center(), std::nullopt,
                                                t.children, environment, context);
        }
        std::unique_ptr<Layer> operator()(const ModifiedNode&) const {
            return std::make_unique<EmptyLayer>(); // unwrap() never leaves one
        }
        static Alignment stackAlignment(const StackNode& s) {
            switch (s.axis) {
            case StackNode::Axis::vertical:
                return {s.horizontalAlignment, VerticalAlignment::center};
            case StackNode::Axis::horizontal:
                return {HorizontalAlignment::center, s.verticalAlignment};
            case StackNode::Axis::depth:
                return s.alignment;
            }
            return {};
        }
    };
    return std::visit(Visitor{environment, parentAxis, context}, element);
}

// ---- Modifiers --------------------------------------------------------------------------

class ModifierLayer : public Layer {
  public:
    ModifierLayer(size_t index, Layer& inner) : index_(index), inner_(inner) {}
    void place(Rect frame, ProposedSize proposal, LayoutItem& item) override {
        item.modifiers[index_].frame = frame;
        placeInner(frame, proposal, item);
    }

  protected:
    virtual void placeInner(Rect frame, ProposedSize proposal, LayoutItem& item) {
        inner_.place(frame, proposal, item);
    }
    Size compute(ProposedSize p) override { return inner_.sizeThatFits(p); }

    size_t index_;
    Layer& inner_;
};

class PaddingLayer : public ModifierLayer {
  public:
    PaddingLayer(size_t index, Layer& inner, EdgeInsets insets)
        : ModifierLayer(index, inner), insets_(insets) {}

  protected:
    Size compute(ProposedSize p) override {
        return outsetSize(inner_.sizeThatFits(insetProposal(p, insets_)), insets_);
    }
    void placeInner(Rect frame, ProposedSize proposal, LayoutItem& item) override {
        const ProposedSize offer = insetProposal(proposal, insets_);
        const Size s = inner_.sizeThatFits(offer);
        inner_.place({frame.x + insets_.leading, frame.y + insets_.top, s.width, s.height}, offer, item);
    }

  private:
    EdgeInsets insets_;
};

class FixedFrameLayer : public ModifierLayer {
  public:
    FixedFrameLayer(size_t index, Layer& inner, FixedFrame frame)
        : ModifierLayer(index, inner), frame_(frame) {}

  protected:
    Size compute(ProposedSize p) override {
        return fixedFrameSize(frame_, inner_.sizeThatFits(fixedFrameProposal(frame_, p)));
    }
    void placeInner(Rect frame, ProposedSize proposal, LayoutItem& item) override {
        const ProposedSize offer = fixedFrameProposal(frame_, proposal);
        const Size s = inner_.sizeThatFits(offer);
        const Point o = alignedOrigin(frame_.alignment, frame, s);
        inner_.place({o.x, o.y, s.width, s.height}, offer, item);
    }

  private:
    FixedFrame frame_;
};

class FlexibleFrameLayer : public ModifierLayer {
  public:
    FlexibleFrameLayer(size_t index, Layer& inner, FlexibleFrame frame)
        : ModifierLayer(index, inner), frame_(frame) {}

  protected:
    Size compute(ProposedSize p) override {
        return flexibleFrameSize(frame_, p, inner_.sizeThatFits(flexibleFrameProposal(frame_, p)));
    }
    void placeInner(Rect frame, ProposedSize proposal, LayoutItem& item) override {
        const ProposedSize offer = flexibleFrameProposal(frame_, proposal);
        const Size s = inner_.sizeThatFits(offer);
        const Point o = alignedOrigin(frame_.alignment, frame, s);
        inner_.place({o.x, o.y, s.width, s.height}, offer, item);
    }

  private:
    FlexibleFrame frame_;
};

// The shape takes the size of the view it is behind.
class BackgroundLayer : public ModifierLayer {
  public:
    BackgroundLayer(size_t index, Layer& inner, ShapeDrawing drawing)
        : ModifierLayer(index, inner), drawing_(std::move(drawing)) {}

  protected:
    void placeInner(Rect frame, ProposedSize proposal, LayoutItem& item) override {
        item.modifiers[index_].drawing = drawing_;
        inner_.place(frame, proposal, item);
    }

  private:
    ShapeDrawing drawing_;
};

// The environment below a modifier.
void applyModifier(Environment& env, const Modifier& modifier) {
    if (const auto* m = std::get_if<FontModifier>(&modifier))
        env.font = m->font;
    else if (const auto* m = std::get_if<ForegroundStyleModifier>(&modifier))
        env.foreground = applyForegroundStyle(env.foreground, m->style);
    else if (const auto* m = std::get_if<LineLimitModifier>(&modifier))
        env.lineLimit = m->limit;
    else if (const auto* m = std::get_if<TintModifier>(&modifier))
        env.tint = m->color;
    else if (std::holds_alternative<MonospacedDigitModifier>(modifier))
        env.monospacedDigit = true;
    else if (const auto* m = std::get_if<FillModifier>(&modifier))
        env.fill = m->style;
}

Chain::Chain(View view, const Environment& environment, std::optional<StackNode::Axis> parentAxis,
             Context& context)
    : view_(std::move(view)) {
    Unwrapped u = unwrap(view_);
    element_ = u.element;
    modifiers_ = std::move(u.modifiers);
    const size_t n = modifiers_.size();

    // From the outermost modifier in: each sees the environment around it, and the
    // element sees what they all leave. Backgrounds resolve their style on the way.
    Environment env = environment;
    std::vector<std::pair<size_t, ShapeDrawing>> backgrounds;
    for (size_t k = n; k-- > 0;) {
        const Modifier& m = *modifiers_[k];
        // The outermost preference wins, as a parent's is seen first.
        if (const auto* tint = std::get_if<ActivityBackgroundTintModifier>(&m)) {
            if (!context.preferences.activityBackgroundTint && tint->color)
                context.preferences.activityBackgroundTint = tint->color;
        } else if (const auto* container = std::get_if<ContainerBackgroundModifier>(&m)) {
            if (!context.preferences.containerBackground)
                context.preferences.containerBackground = resolve(container->style, env.foreground);
        } else if (const auto* background = std::get_if<BackgroundModifier>(&m)) {
            backgrounds.emplace_back(
                k, ShapeDrawing{background->shape, resolve(background->style, env.foreground)});
        }
        applyModifier(env, m);
    }

    layers_.reserve(n + 1);
    layers_.push_back(makeElement(*element_, env, parentAxis, context));
    for (size_t k = 0; k < n; ++k) {
        Layer& inner = *layers_.back();
        const Modifier& m = *modifiers_[k];
        std::unique_ptr<Layer> layer;
        if (const auto* padding = std::get_if<PaddingModifier>(&m)) {
            layer = std::make_unique<PaddingLayer>(k, inner, paddingInsets(padding->edges, padding->length));
        } else if (const auto* fixed = std::get_if<FixedFrame>(&m)) {
            layer = std::make_unique<FixedFrameLayer>(k, inner, *fixed);
        } else if (const auto* flexible = std::get_if<FlexibleFrame>(&m)) {
            layer = std::make_unique<FlexibleFrameLayer>(k, inner, *flexible);
        } else if (std::holds_alternative<BackgroundModifier>(m)) {
            for (auto& [index, drawing] : backgrounds)
                if (index == k)
                    layer = std::make_unique<BackgroundLayer>(k, inner, std::move(drawing));
        } else {
            layer = std::make_unique<ModifierLayer>(k, inner);
        }
        layers_.push_back(std::move(layer));
    }
    outer_ = layers_.back().get();
}

} // namespace

namespace {
// The environment at the root: what the system hands every view.
Environment rootEnvironment(const RenderEnvironment& render) {
    Environment environment;
    environment.textSize = render.dynamicTypeSize;
    environment.foreground.base = defaultForeground(render.colorScheme);
    return environment;
}
} // namespace

Size sizeThatFits(const View& view, ProposedSize proposal, const RenderEnvironment& environment,
                  TextMeasurer& measurer) {
    Context context{environment, measurer, {}};
    Chain chain(view, rootEnvironment(environment), std::nullopt, context);
    return chain.sizeThatFits(proposal);
}

LayoutResult layoutView(const View& view, ProposedSize proposal, Rect bounds, Alignment alignment,
                        const RenderEnvironment& environment, TextMeasurer& measurer) {
    Context context{environment, measurer, {}};
    Chain chain(view, rootEnvironment(environment), std::nullopt, context);
    const Size size = chain.sizeThatFits(proposal);
    const Point origin = alignedOrigin(alignment, bounds, size);
    LayoutResult result;
    result.root = chain.place({origin.x, origin.y, size.width, size.height}, proposal);
    result.preferences = std::move(context.preferences);
    return result;
}

std::string formatPoints(double value) {
    // Frames sit on a third of a point at 3x: hundredths tell every pixel apart, and
    // the dump does not show the last bits of 83.66666666666667.
    return formatNumber(std::round(value * 100) / 100);
}

std::string formatFrame(const Rect& frame) {
    return "@(" + formatPoints(frame.x) + ", " + formatPoints(frame.y) + ") " + formatPoints(frame.width) +
           "x" + formatPoints(frame.height);
}

std::string dumpLayout(const LayoutItem& item, const RenderEnvironment& environment, int depth) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    std::string out = indent;
    if (item.element)
        out += describeElement(*item.element,
                               DumpOptions{.environment = &environment, .geometrySize = item.frame.size()});
    if (const auto* text = std::get_if<TextDrawing>(&item.drawing); text && text->truncated)
        out += " truncated";
    out += " " + formatFrame(item.frame) + "\n";
    for (const ModifierFrame& m : item.modifiers)
        out += indent + "  " + describeModifier(*m.modifier) + " " + formatFrame(m.frame) + "\n";
    for (const LayoutItem& child : item.children)
        out += dumpLayout(child, environment, depth + 1);
    return out;
}

} // namespace platform::layout
