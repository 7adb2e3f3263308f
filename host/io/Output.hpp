#pragma once
// Writing one presentation in the form the user asked for.
#include <string>
#include <vector>

#include "host/cli/Host.hpp"
#include "platform/layout/Accessibility.hpp"
#include "platform/layout/Canvas.hpp"
#include "platform/widgets/Presentation.hpp"

namespace platform::render {
class Raster;
}

namespace host {

struct OutputOptions {
    std::string format =
        "tree";            // tree, layout, png, svg, accessibility, accessibility-json, accessibility-png
    std::string outPath;   // empty: standard output (text formats only)
    int scale = 3;         // pixels per point for png
    layout::Audits audits; // which accessibility audits run
    bool countInformational = false; // --strict=all: the informational findings count too
};

// --audit: "contrast,targets,labels,text-size" in any order and number, "all" or "none".
Result<layout::Audits, HostError> parseAudits(const std::string& value);
inline constexpr const char* auditHelp =
    "accessibility audits to run, separated by commas: contrast, targets, labels, text-size; all (the "
    "default) or none";
// --strict[=all]: "" (not given), "lost" (given bare) or "all". A usage error for anything else.
Result<bool, HostError> countsInformational(const std::string& strict);
inline constexpr const char* strictHelp =
    "exit 1 when anything is lost or an audit finds something: content cut off, a text truncated, a "
    "character no font has, low contrast, a small target, a missing label, a locale shown without "
    "translations or with other data than it names; =all counts the informational findings too (texts of a "
    "fixed size)";

// --audit and --strict[=all] together, as render, preview and play read them.
struct FindingRules {
    layout::Audits audits;
    bool countInformational = false;
};
Result<FindingRules, HostError> findingRules(const std::string& audits, const std::string& strict);

// How many of `findings` a --strict run counts.
size_t countedFindings(const std::vector<layout::Finding>& findings, bool countInformational);

// A presentation's accessibility: its elements in reading order and what the audits
// found, the contrast read off `drawn` (the canvas drawn at `scale`) when given.
struct Accessibility {
    std::vector<layout::AccessibilityElement> elements;
    std::vector<layout::Finding> findings;
};
Result<Accessibility, HostError> auditPresentation(const layout::CanvasLayout& layout,
                                                   const layout::Audits& audits,
                                                   const render::Raster* drawn = nullptr, int scale = 0);
// The elements as JSON, one object a line:
//   {"order":3,"traits":["staticText"],"label":"Bench
//   Press","value":"","frame":{"x":…,"y":…,"width":…,"height":…}}
std::string accessibilityJsonLines(const std::vector<layout::AccessibilityElement>& elements);
// The same objects as the members of a JSON array (without its brackets).
void appendAccessibilityJson(std::string& out, const std::vector<layout::AccessibilityElement>& elements);

// A canvas drawn as PNG at `scale`, audited with the same pixels.
struct AuditedPng {
    std::string png;
    Accessibility accessibility;
};
Result<AuditedPng, HostError> drawAuditedPng(const layout::CanvasLayout& layout, int scale,
                                             const layout::Audits& audits);
// The accessibility picture as PNG.
Result<std::string, HostError> drawAccessibilityPng(const layout::CanvasLayout& layout,
                                                    const std::vector<layout::AccessibilityElement>& elements,
                                                    int scale);

const std::vector<std::string>& outputFormats();
// Writes the presentation and prints a "warning: " line on standard error for each
// finding (FindingLine.hpp: what is lost, and what the audits find), naming the picture
// by `widget` and its presentation. Returns how many findings --strict counts.
Result<size_t, HostError> emitPresentation(const Presentation& presentation, const OutputOptions& options,
                                           const RenderEnvironment& environment, HostIO& io,
                                           std::string_view widget);

// The canvas a presentation is drawn on, with what goes on it.
layout::CanvasContent canvasContent(const Presentation& presentation);
// The presentation laid out on its canvas as `environment` shows it, on the
// environment's device class.
Result<layout::CanvasLayout, HostError> layoutPresentation(const Presentation& presentation,
                                                           const RenderEnvironment& environment);
// The presentation's tree, each GeometryReader with the size and content `layout` gave it.
std::string dumpLaidOutTree(const Presentation& presentation, const layout::CanvasLayout& layout);
// A laid-out presentation as "layout" text, "png" bytes at `scale` or "svg" text.
Result<std::string, HostError> drawPresentation(const layout::CanvasLayout& layout, const std::string& format,
                                                int scale);

} // namespace host
