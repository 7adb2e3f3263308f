#pragma once
// What any command says about what a picture loses, in one form:
//   KIND: WIDGET PRESENTATION CASE [POINT]: message
// (after "warning: "), every name in it printable.
#include <string>
#include <string_view>

#include "host/cli/Host.hpp"
#include "platform/layout/Findings.hpp"

namespace host {

// The line without its "warning: " (layout::formatFinding, with every name printable); a
// picture of no case (render, play, serve) or at no point of a matrix leaves those out.
std::string findingLine(std::string_view widget, std::string_view presentation, std::string_view caseName,
                        std::string_view point, const layout::Finding& finding);

} // namespace host
