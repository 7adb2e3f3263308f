// Lays out and draws arbitrary view trees: on every canvas, and directly at
// arbitrary proposed sizes, with every element and modifier the vocabulary has.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/render/Render.hpp"

using namespace platform;

namespace {

// Reads the input a byte or a number at a time; past its end everything is zero.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool done() const { return at_ >= size_; }
    double number() {
        // Mostly small lengths, sometimes anything a double can hold.
        const uint8_t kind = byte();
        if (kind % 8 != 0)
            return static_cast<double>(static_cast<int8_t>(byte()));
        double value = 0;
        for (size_t i = 0; i < sizeof value; ++i)
            reinterpret_cast<uint8_t*>(&value)[i] = byte();
        return value;
    }
    int64_t integer() {
        int64_t value = 0;
        for (size_t i = 0; i < sizeof value; ++i)
            value = (value << 8) | byte();
        return value;
    }
    std::optional<double> maybeNumber() {
        if (byte() % 3 == 0)
            return std::nullopt;
        return number();
    }
    std::string text() {
        const size_t length = byte() % 24;
        std::string s;
        for (size_t i = 0; i < length && !done(); ++i)
            s += static_cast<char>(byte());
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

Color color(Bytes& in) {
    // Braced: its reads happen in order, where a call's arguments may be read in any.
    return Color{Color::RGBColorSpace::sRGB, in.number(), in.number(), in.number(), in.number()};
}

ShapeStyle style(Bytes& in) {
    switch (in.byte() % 5) {
    case 0:
        return color(in);
    case 1:
        return static_cast<HierarchicalShapeStyle>(in.byte() % 4);
    case 2:
        return FillShapeStyle{static_cast<HierarchicalShapeStyle>(in.byte() % 4)};
    case 3:
        return LinearGradient{Gradient{{color(in), color(in)}}, UnitPoint::leading(), UnitPoint::trailing()};
    default:
        return Color::white().opacity(in.number());
    }
}

Alignment alignment(Bytes& in) {
    return {static_cast<HorizontalAlignment>(in.byte() % 3), static_cast<VerticalAlignment>(in.byte() % 3)};
}

Font font(Bytes& in) {
    Font f = in.byte() % 2 ? Font::system(in.number(), Font::Weight::bold, Font::Design::rounded)
                           : Font::caption2().weight(static_cast<Font::Weight>(in.byte() % 4));
    return in.byte() % 2 ? f.monospacedDigit() : f;
}

View view(Bytes& in, int depth);

View children(Bytes& in, int depth, int kind) {
    const int count = in.byte() % 4;
    View a = count > 0 ? view(in, depth + 1) : View();
    View b = count > 1 ? view(in, depth + 1) : View();
    View c = count > 2 ? view(in, depth + 1) : View();
    switch (kind) {
    case 0: {
        const auto alignment = static_cast<HorizontalAlignment>(in.byte() % 3);
        return VStack(alignment, in.maybeNumber(), {a, b, c});
    }
    case 1: {
        const auto alignment = static_cast<VerticalAlignment>(in.byte() % 3);
        return HStack(alignment, in.maybeNumber(), {a, b, c});
    }
    case 2:
        return ZStack(alignment(in), {a, b, c});
    default:
        return TupleView({a, b, c});
    }
}

View element(Bytes& in, int depth) {
    const int kind = in.byte() % (depth > 6 ? 6 : 11);
    switch (kind) {
    case 0:
        return Text(in.text());
    case 1: {
        std::string key = in.text();
        return Text(LocalizedStringKey(std::move(key), {in.integer()}));
    }
    case 2:
        return Image(Image::SystemName{in.byte() % 2 ? "checkmark.circle.fill" : in.text()});
    case 3: {
        const double value = in.number();
        return ProgressView(value, in.number());
    }
    case 4:
        return RoundedRectangle(in.number(), RoundedCornerStyle::continuous).fill(style(in));
    case 5:
        return Spacer(in.maybeNumber());
    case 6: {
        const uint8_t seed = in.byte();
        return GeometryReader([seed](const GeometryProxy& proxy) {
            return RoundedRectangle(4, RoundedCornerStyle::continuous)
                .frame(FixedFrame{.width = proxy.size.width * (seed / 100.0), .height = 6});
        });
    }
    case 7: {
        View label = view(in, depth + 1);
        return Link(URL{"programs://workout"}, label).buttonStyle(ButtonStyle::plain);
    }
    default:
        return children(in, depth, kind - 7);
    }
}

View view(Bytes& in, int depth) {
    View v = element(in, depth);
    const int modifiers = in.byte() % 4;
    for (int i = 0; i < modifiers && !in.done(); ++i) {
        switch (in.byte() % 12) {
        case 0:
            v = v.font(font(in));
            break;
        case 1:
            v = v.foregroundStyle(style(in));
            break;
        case 2: {
            const auto edges = static_cast<Edge>(in.byte() % 7);
            v = v.padding(edges, in.maybeNumber());
        } break;
        case 3:
            v = v.frame(FixedFrame{in.maybeNumber(), in.maybeNumber(), alignment(in)});
            break;
        case 4:
            v = v.frame(FlexibleFrame{in.maybeNumber(), in.maybeNumber(), in.maybeNumber(), in.maybeNumber(),
                                      in.maybeNumber(), in.maybeNumber(), alignment(in)});
            break;
        case 5: {
            const ShapeStyle paint = style(in);
            v = v.background(paint, {in.number(), RoundedCornerStyle::continuous});
        } break;
        case 6:
            v = v.lineLimit(in.byte() % 3);
            break;
        case 7:
            v = v.tint(color(in));
            break;
        case 8:
            v = v.monospacedDigit();
            break;
        case 9:
            v = v.contentTransition(ContentTransition::numericText(in.byte() % 2));
            break;
        case 10:
            v = v.activityBackgroundTint(color(in));
            break;
        default:
            v = v.containerBackground(style(in), ContainerBackgroundPlacement::widget);
            break;
        }
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool fontsLoaded = render::loadFonts().ok();
    if (!fontsLoaded)
        std::abort();
    Bytes in(data, size);
    layout::CanvasContent content;
    content.kind = static_cast<layout::CanvasKind>(in.byte() % 6);
    if (content.kind == layout::CanvasKind::expanded) {
        for (int i = in.byte() % 4; i > 0; --i)
            content.regions.push_back(
                {static_cast<layout::IslandRegion::Position>(in.byte() % 4), 0, view(in, 0)});
    } else {
        content.view = view(in, 0);
    }
    // Directly, at an arbitrary proposal.
    const View root = content.kind == layout::CanvasKind::expanded ? View() : content.view;
    const layout::ProposedSize proposal{in.maybeNumber(), in.maybeNumber()};
    (void)layout::layoutView(root, proposal, {0, 0, in.number(), in.number()}, Alignment::center(),
                             RenderEnvironment{}, *render::textMeasurer());
    // On its canvas, drawn both ways.
    auto laidOut = render::layoutCanvas(content, RenderEnvironment{});
    if (!laidOut)
        return 0;
    (void)render::drawSvg(*laidOut);
    auto raster = render::drawRaster(*laidOut, 1);
    if (raster)
        (void)render::encodePng(*raster);
    return 0;
}
