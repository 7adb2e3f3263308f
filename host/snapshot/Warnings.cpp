#include "host/snapshot/Warnings.hpp"

#include <algorithm>

#include "host/io/Terminal.hpp"
#include "platform/ui/PresentationKind.hpp"

namespace host {

namespace {

std::string presentationOf(const Matrix& matrix, const Shot& shot) {
    const SnapshotCase& c = matrix.cases[shot.caseIndex];
    return c.widget + " " + std::string(presentationKindName(c.kinds[shot.presentation]));
}

} // namespace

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

std::string findingLine(const Matrix& matrix, const Shot& shot, const layout::Finding& finding) {
    std::string line = std::string(findingKindName(finding.kind)) + ": " + presentationOf(matrix, shot) +
                       " " + matrix.cases[shot.caseIndex].slug;
    if (const std::string& point = matrix.points[shot.point].folder; !point.empty())
        line += " [" + point + "]";
    return line + ": " + printable(finding.detail);
}

void FindingSummary::add(const Matrix& matrix, const Shot& shot, const std::string& line) {
    ++counts_[{line.substr(0, line.find(": ")), presentationOf(matrix, shot)}];
    ++total_;
}

std::string FindingSummary::table(bool listed) const {
    if (total_ == 0)
        return {};
    size_t kindWidth = 4, presentationWidth = 12;
    for (const auto& [key, count] : counts_) {
        kindWidth = std::max(kindWidth, key.first.size());
        presentationWidth = std::max(presentationWidth, key.second.size());
    }
    auto padded = [](const std::string& text, size_t width) {
        return text + std::string(width - text.size(), ' ');
    };
    std::string table = "warning: " + std::to_string(total_) + (total_ == 1 ? " finding" : " findings") +
                        (listed ? "" : " (--verbose prints each)") + ":\n  " + padded("kind", kindWidth) +
                        "  " + padded("presentation", presentationWidth) + "  count\n";
    for (const auto& [key, count] : counts_)
        table += "  " + padded(key.first, kindWidth) + "  " + padded(key.second, presentationWidth) + "  " +
                 std::to_string(count) + "\n";
    return table;
}

} // namespace host
