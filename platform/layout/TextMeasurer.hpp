#pragma once
// How the layout pass learns the size of a text. The renderer implements it with
// the same text engine that draws, so measuring and drawing always agree; tests
// give the layout a measurer of their own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layout/Styles.hpp"
#include "platform/ui/View.hpp"

namespace platform::layout {

struct TextMeasurement {
    Size size;              // in points, unrounded
    bool truncated = false; // the text was cut and ends in "…"
    std::string shown;      // when truncated: what is left of it, ending in "…"
    // Characters no font has, in the order they appear (each once): drawn as a
    // replacement box.
    std::vector<char32_t> missingGlyphs;
};

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // The size `text` takes in `font` when offered `width` points (infinity: as
    // wide as it likes). It wraps at word boundaries, or within a word that does
    // not fit; under a line limit it keeps that many lines and ends in "…" where cut.
    // Under a limit of one line every line break counts as a space.
    virtual TextMeasurement measure(std::string_view text, const ResolvedFont& font,
                                    std::optional<int> lineLimit, double width) = 0;
};

} // namespace platform::layout
