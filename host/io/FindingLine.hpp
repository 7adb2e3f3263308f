#pragma once
// What any command says about what a picture loses, in one form:
//   KIND: WIDGET PRESENTATION CASE [POINT]: message
// (after "warning: "), every name in it printable.
#include <string>
#include <string_view>

#include "host/cli/Host.hpp"
#include "platform/layout/Findings.hpp"

namespace host {

// The kind as people and the preview server's JSON name it: "overflow", "truncated",
// "missing glyph", "nothing visible", "number missing", "low contrast", "small target",
// "missing label", "fixed text size".
std::string_view findingKindName(layout::Finding::Kind kind);

// The line without its "warning: "; a picture of no case (render, play) or at no
// point of a matrix leaves those out.
std::string findingLine(std::string_view widget, std::string_view presentation, std::string_view caseName,
                        std::string_view point, const layout::Finding& finding);

} // namespace host
