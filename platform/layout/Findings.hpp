#pragma once
// What a picture loses without a word from the drawing itself: content past what
// the system shows, texts shortened to fit, characters no font has. Found in a
// laid-out canvas, as values; the host decides how to tell them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layout/Canvas.hpp"

namespace platform::layout {

struct Finding {
    enum class Kind { overflow, truncated, missingGlyph, invisible, unfilledPlaceholder };
    Kind kind = Kind::overflow;
    // overflow: "content is 201 pt tall, the system shows 160 pt; cut off: Link \"Log Set\" (...)"
    // truncated: the text as shown, Text "Bench Press with …"
    // missingGlyph: "U+10FFFD in Text \"…\""
    // invisible: a text with characters none of which shows,
    //   "Text of 20000 characters (U+200B)"
    // unfilledPlaceholder: the key and the text as drawn, "\"%lld sets\": its translation asks
    //   for more than the 1 number given, drawn as Text \"3 of %lld sets\""
    std::string detail;
    // Where on the picture, in canvas points: for an overflow the area past what the
    // system shows (it may lie outside the canvas), for a text the text's frame.
    std::optional<Rect> frame;
};

// In the order met: the overflow first, then each text back to front.
std::vector<Finding> findLosses(const CanvasLayout& layout);

// One line for a person, `where` naming the picture ("workout lock-screen"):
//   workout lock-screen: content is 201 pt tall, the system shows 160 pt; cut off: ...
//   truncated: Text "Bench Press with …" (workout lock-screen)
//   no font for U+10FFFD in Text "…" (workout lock-screen)
//   nothing visible: Text of 20000 characters (U+200B) (workout lock-screen)
//   number missing: "%lld sets": its translation asks for more than ... (workout lock-screen)
std::string formatFinding(const Finding& finding, std::string_view where);

// A view as findings name it: Text "…", Link "Log Set" (programs://workout), Image "name".
std::string describeForFinding(const LayoutItem& item);

} // namespace platform::layout
