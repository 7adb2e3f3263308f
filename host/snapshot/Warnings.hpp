#pragma once
// What a command says about what its pictures lose, in one form everywhere:
//   warning: KIND: WIDGET PRESENTATION CASE [POINT]: message
// and, at the end of a run over a matrix, a table of the findings by kind and
// presentation in place of thousands of lines.
#include <CLI/CLI.hpp>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/io/FindingLine.hpp"
#include "host/snapshot/Matrix.hpp"
#include "platform/layout/Findings.hpp"

namespace host {

// The line for a shot of the matrix: its case's widget, presentation and name, and its point.
std::string findingLine(const Matrix& matrix, const Shot& shot, const layout::Finding& finding);

class FindingSummary {
  public:
    // Counts a line findingLine made for `shot`.
    void add(const Matrix& matrix, const Shot& shot, const std::string& line);
    size_t total() const { return total_; }
    // "warning: N findings (…):" and a row per kind and presentation; "" when none.
    std::string table(bool listed) const;

  private:
    std::map<std::pair<std::string, std::string>, size_t> counts_;
    size_t total_ = 0;
};

// --quiet and --verbose of a run over a matrix.
struct Loudness {
    bool quiet = false;   // only failures and the summary: no progress, no findings
    bool verbose = false; // every finding, not only their table
};
void addLoudnessOptions(CLI::App& command, Loudness& loudness);

// Prints the findings of a run's shots (results[i] of matrix.shots[matrix.mine[i]]) the
// one way: each line when verbose, then their table unless quiet. Answers how many.
size_t printFindings(std::ostream& err, const Matrix& matrix, const std::vector<ShotResult>& results,
                     const Loudness& loudness);

} // namespace host
