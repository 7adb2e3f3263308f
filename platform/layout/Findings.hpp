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
    enum class Kind {
        overflow,
        truncated,
        missingGlyph,
        invisible,
        unfilledPlaceholder,
        // What the accessibility audits find (Accessibility.hpp):
        lowContrast,   // a text's contrast with what is drawn behind it, below the least
        smallTarget,   // an interactive element under 44 x 44 points
        missingLabel,  // an image or a link a screen reader can only call by its kind
        fixedTextSize, // texts that keep their size whatever the person's text size: informational
    };
    Kind kind = Kind::overflow;
    // overflow: "content is 201 pt tall, the system shows 160 pt; cut off: Link \"Log Set\" (...)"
    // truncated: the text as shown, Text "Bench Press with …"
    // missingGlyph: "U+10FFFD in Text \"…\""
    // invisible: a text with characters none of which shows,
    //   "Text of 20000 characters (U+200B)"
    // unfilledPlaceholder: the key and the text as drawn, "\"%lld sets\": its translation asks
    //   for more than the 1 number given, drawn as Text \"3 of %lld sets\""
    // lowContrast: "element 3, Text \"Bench Press\": 1.12:1, needs 4.5:1 (#FFFFFF on #F2F2F7)"
    // smallTarget: "element 8, Link \"Log Set\" (programs://workout): 339 x 10 pt, needs 44 x 44"
    // missingLabel: "element 1, Image \"bolt.car\""
    // fixedTextSize: "2 texts keep their size: element 3, Text \"12:34\" (28 pt), …"
    std::string detail;
    // Where on the picture, in canvas points: for an overflow the area past what the
    // system shows (it may lie outside the canvas), for a text the text's frame.
    std::optional<Rect> frame;
};

// Whether a finding only informs: --strict counts it only when asked to count everything.
bool isInformational(Finding::Kind kind);

// In the order met: the overflow first, then each text back to front.
std::vector<Finding> findLosses(const CanvasLayout& layout);

// The kind as every output names it: "overflow", "truncated", "missing glyph",
// "nothing visible", "number missing", "low contrast", "small target", "missing label",
// "fixed text size".
std::string_view findingKindName(Finding::Kind kind);

// The one form a finding takes wherever it is told, `where` naming the picture
// ("workout lock-screen", or with its case and matrix point):
//   overflow: workout lock-screen: content is 201 pt tall, the system shows 160 pt; cut off: ...
//   missing glyph: workout lock-screen: U+10FFFD in Text "…"
//   small target: workout lock-screen: element 8, Link "Log Set" (...): 339 x 10 pt, needs 44 x 44
std::string formatFinding(const Finding& finding, std::string_view where);

// A view as findings name it: Text "…", Link "Log Set" (programs://workout), Image "name".
std::string describeForFinding(const LayoutItem& item);

} // namespace platform::layout
