#pragma once
// What a snapshot run says about what its pictures lose, in one form everywhere:
//   warning: KIND: WIDGET PRESENTATION CASE [POINT]: message
// and, at the end of a run, a table of the findings by kind and presentation in place
// of thousands of lines.
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "host/snapshot/Matrix.hpp"
#include "platform/layout/Findings.hpp"

namespace host {

// The kind as people and the preview server's JSON name it: "overflow", "truncated",
// "missing glyph", "nothing visible", "number missing", "low contrast", "small target",
// "missing label", "fixed text size".
std::string_view findingKindName(layout::Finding::Kind kind);

// The line without its "warning: ", every name in it printable.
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

} // namespace host
