#pragma once
// What `snapshot verify` concludes, and the two reports it writes of it: index.html
// for people and junit.xml for CI systems.
#include <string>
#include <utility>
#include <vector>

#include "host/cli/Versions.hpp"

namespace host {

enum Outcome { matched = 0, differs = 1, missing = 2, unreadable = 3 };

// A picture the report shows: a copy inside the report's folder, and its size in pixels.
struct ReportPicture {
    std::string caption; // "reference", "actual", "diff"
    std::string path;    // relative to the report
    int width = 0, height = 0;
};

struct Verdict {
    std::string file; // relative, with ".png"
    std::string widget;
    std::string point; // the matrix point's folder, "" when the matrix has one point
    std::string shot;  // the case and presentation: "workout/lifting-minimal"
    Outcome outcome = matched;
    bool orphaned = false;
    size_t differingPixels = 0;
    int largestDifference = 0;
    bool sameSize = true;
    std::string reason; // why the reference is unreadable
    // What a screen reader says that the reference's accessibility text does not: the
    // first line that differs, "" when it says the same (or the reference has none).
    std::string accessibilityChange;
    double seconds = 0;       // spent rendering and comparing it
    std::string kind() const; // "differs", "missing", "unreadable", "orphaned"; "" when it passes
    std::string message() const;
    bool failed() const { return orphaned || outcome != matched; }
    std::vector<ReportPicture> pictures;
};

// What the run was: when (UTC), where, how long, and the matrix and environment it ran in.
struct RunFacts {
    std::string timestamp; // "2026-03-29T09:41:00", UTC
    std::string hostname;
    double seconds = 0;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::string> notes; // where the run differs from the record
    int scale = 3;                  // pixels per point: the pictures are shown at 1x
};
RunFacts runFactsNow();

// A JUnit report that both common schemas accept (Jenkins' and Ant's): one suite, a
// case per picture with its time, a failure with its kind, message and pictures.
std::string junitXml(const std::vector<Verdict>& verdicts, const RunFacts& facts);

// A page that needs nothing outside its folder: failures first, grouped by case and
// presentation with a row per matrix point, reference, actual and diff side by side at
// their size in points, and an overlay, a slider and a blink to compare them, in CSS
// alone; what passed collapsed under its count.
std::string reportHtml(const std::vector<Verdict>& verdicts, const RunFacts& facts);

} // namespace host
