#pragma once
// Colours, shape styles, fonts, alignment and shapes: the plain values that views and modifiers carry.
#include <optional>
#include <variant>
#include <vector>

namespace platform {

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static constexpr Alignment trailing() {
        return {HorizontalAlignment::trailing, VerticalAlignment::center};
    }
    static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static constexpr Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
    static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

struct Color {
    enum class RGBColorSpace { sRGB };
    // Named colours keep their name so that a dump reads the way the code was written.
    enum class Name { custom, white, black };

    Name name = Name::custom;
    double red = 0, green = 0, blue = 0;
    double baseOpacity = 1;
    double opacityFactor = 1; // product of every opacity(_:) applied

    Color(RGBColorSpace, double red, double green, double blue, double opacity)
        : red(red), green(green), blue(blue), baseOpacity(opacity) {}
    static Color white() { return Color(Name::white, 1, 1, 1); }
    static Color black() { return Color(Name::black, 0, 0, 0); }

    // The colour at that opacity (multiplied with any opacity it already has).
    Color opacity(double value) const {
        Color c = *this;
        c.opacityFactor *= value;
        return c;
    }
    double alpha() const { return baseOpacity * opacityFactor; }
    friend bool operator==(const Color&, const Color&) = default;

  private:
    Color(Name n, double r, double g, double b) : name(n), red(r), green(g), blue(b) {}
};

// Ever fainter forms of the foreground.
enum class HierarchicalShapeStyle { primary, secondary, tertiary, quaternary };

// The platform's fill style at a level, written `.fill.tertiary`.
struct FillShapeStyle {
    HierarchicalShapeStyle level = HierarchicalShapeStyle::primary;
    friend bool operator==(const FillShapeStyle&, const FillShapeStyle&) = default;
};

struct UnitPoint {
    double x = 0, y = 0;
    static constexpr UnitPoint leading() { return {0, 0.5}; }
    static constexpr UnitPoint trailing() { return {1, 0.5}; }
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

struct Gradient {
    std::vector<Color> colors;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

struct LinearGradient {
    Gradient gradient;
    UnitPoint startPoint;
    UnitPoint endPoint;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using ShapeStyle = std::variant<Color, HierarchicalShapeStyle, FillShapeStyle, LinearGradient>;

enum class RoundedCornerStyle { circular, continuous };

struct RoundedRectangleShape {
    double cornerRadius = 0;
    RoundedCornerStyle style = RoundedCornerStyle::circular;
    friend bool operator==(const RoundedRectangleShape&, const RoundedRectangleShape&) = default;
};

class Font {
  public:
    enum class TextStyle { body, headline, subheadline, footnote, caption, caption2, title3 };
    enum class Weight { regular, medium, semibold, bold };
    enum class Design { standard, rounded };

    static Font body() { return Font(TextStyle::body); }
    static Font headline() { return Font(TextStyle::headline); }
    static Font subheadline() { return Font(TextStyle::subheadline); }
    static Font footnote() { return Font(TextStyle::footnote); }
    static Font caption() { return Font(TextStyle::caption); }
    static Font caption2() { return Font(TextStyle::caption2); }
    static Font title3() { return Font(TextStyle::title3); }
    static Font system(double size, Weight weight, Design design) {
        Font f(TextStyle::body);
        f.style_.reset();
        f.size_ = size;
        f.weight_ = weight;
        f.design_ = design;
        return f;
    }

    Font weight(Weight w) const {
        Font f = *this;
        f.weight_ = w;
        return f;
    }
    Font monospacedDigit() const {
        Font f = *this;
        f.monospacedDigit_ = true;
        return f;
    }

    // The text style, or none for a system font of a fixed size.
    std::optional<TextStyle> textStyle() const { return style_; }
    double systemSize() const { return size_; }
    std::optional<Weight> explicitWeight() const { return weight_; }
    Design design() const { return design_; }
    bool hasMonospacedDigits() const { return monospacedDigit_; }
    friend bool operator==(const Font&, const Font&) = default;

  private:
    explicit Font(TextStyle s) : style_(s) {}
    std::optional<TextStyle> style_;
    double size_ = 0;
    std::optional<Weight> weight_;
    Design design_ = Design::standard;
    bool monospacedDigit_ = false;
};

enum class Edge { all, top, bottom, leading, trailing, vertical, horizontal };

} // namespace platform
