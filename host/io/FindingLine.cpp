#include "host/io/FindingLine.hpp"

#include "host/io/Terminal.hpp"

namespace host {

std::string_view findingKindName(layout::Finding::Kind kind) {
    switch (kind) {
    case layout::Finding::Kind::overflow:
        return "overflow";
    case layout::Finding::Kind::truncated:
        return "truncated";
    case layout::Finding::Kind::missingGlyph:
        return "missing glyph";
    case layout::Finding::Kind::invisible:
        return "nothing visible";
    case layout::Finding::Kind::unfilledPlaceholder:
        return "number missing";
    case layout::Finding::Kind::lowContrast:
        return "low contrast";
    case layout::Finding::Kind::smallTarget:
        return "small target";
    case layout::Finding::Kind::missingLabel:
        return "missing label";
    case layout::Finding::Kind::fixedTextSize:
        return "fixed text size";
    }
    return "overflow";
}

std::string findingLine(std::string_view widget, std::string_view presentation, std::string_view caseName,
                        std::string_view point, const layout::Finding& finding) {
    std::string line = std::string(findingKindName(finding.kind)) + ": " + printable(widget) + " " +
                       std::string(presentation);
    if (!caseName.empty())
        line += " " + printable(caseName);
    if (!point.empty())
        line += " [" + printable(point) + "]";
    return line + ": " + printable(finding.detail);
}

} // namespace host
