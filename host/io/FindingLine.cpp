#include "host/io/FindingLine.hpp"

#include "host/io/Terminal.hpp"

namespace host {

std::string findingLine(std::string_view widget, std::string_view presentation, std::string_view caseName,
                        std::string_view point, const layout::Finding& finding) {
    std::string where = printable(widget) + " " + std::string(presentation);
    if (!caseName.empty())
        where += " " + printable(caseName);
    if (!point.empty())
        where += " [" + printable(point) + "]";
    layout::Finding shown = finding;
    shown.detail = printable(finding.detail);
    return layout::formatFinding(shown, where);
}

} // namespace host
