#pragma once
// Writing one presentation in the form the user asked for.
#include <string>
#include <vector>

#include "host/cli/Host.hpp"
#include "platform/layout/Canvas.hpp"
#include "platform/widgets/Presentation.hpp"

namespace host {

struct OutputOptions {
    std::string format = "tree"; // tree, layout, png or svg
    std::string outPath;         // empty: standard output (text formats only)
    int scale = 3;               // pixels per point for png
};

const std::vector<std::string>& outputFormats();
// Writes the presentation and prints a "warning: " line on standard error for each
// finding (FindingLine.hpp), naming the picture by `widget` and its presentation.
// Returns how many findings there were.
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
