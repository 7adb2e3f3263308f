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

std::string findingLine(const Matrix& matrix, const Shot& shot, const layout::Finding& finding) {
    const SnapshotCase& c = matrix.cases[shot.caseIndex];
    return findingLine(c.widget, presentationKindName(c.kinds[shot.presentation]), c.slug,
                       matrix.points[shot.point].folder, finding);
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

void addLoudnessOptions(CLI::App& command, Loudness& loudness) {
    command.add_flag("--quiet", loudness.quiet,
                     "print only failures and the summary: no progress, no findings");
    command.add_flag("--verbose", loudness.verbose,
                     "print every finding (the run ends with a table of them by kind and presentation)");
}

size_t printFindings(std::ostream& err, const Matrix& matrix, const std::vector<ShotResult>& results,
                     const Loudness& loudness) {
    FindingSummary findings;
    for (size_t i = 0; i < results.size() && i < matrix.mine.size(); ++i)
        for (const std::string& f : results[i].findings) {
            findings.add(matrix, matrix.shots[matrix.mine[i]], f);
            if (loudness.verbose)
                err << "warning: " << f << "\n";
        }
    if (!loudness.quiet)
        err << findings.table(loudness.verbose);
    return findings.total();
}

} // namespace host
