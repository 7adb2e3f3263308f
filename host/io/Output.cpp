#include "host/io/Output.hpp"

#include <algorithm>
#include <ostream>

#include "host/io/Files.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/SvgIds.hpp"

namespace host {

const std::vector<std::string>& outputFormats() {
    static const std::vector<std::string> formats{"tree", "layout", "png", "svg"};
    return formats;
}

layout::CanvasContent canvasContent(const Presentation& presentation) {
    layout::CanvasContent content;
    content.kind = presentation.kind;
    content.view = presentation.view;
    for (const DynamicIslandExpandedRegion& region : presentation.regions)
        content.regions.push_back({region.position, region.priority, region.content});
    return content;
}

Result<layout::CanvasLayout, HostError> layoutPresentation(const Presentation& presentation,
                                                           const RenderEnvironment& environment) {
    auto laidOut = render::layoutCanvas(canvasContent(presentation), environment);
    if (!laidOut)
        return Failure{HostError{exitSoftware, laidOut.error().message}};
    return std::move(laidOut).value();
}

std::string dumpLaidOutTree(const Presentation& presentation, const layout::CanvasLayout& layout) {
    LaidOutReaders readers = layout::laidOutReaders(layout);
    return dumpPresentation(presentation,
                            DumpOptions{.laidOut = &readers, .environment = &layout.environment});
}

Result<std::string, HostError> drawPresentation(const layout::CanvasLayout& layout, const std::string& format,
                                                int scale) {
    if (format == "layout")
        return layout::dumpCanvas(layout);
    if (format == "svg") {
        auto svg = render::drawSvg(layout);
        if (!svg)
            return Failure{HostError{exitSoftware, svg.error().message}};
        return render::stableSvgIds(*svg);
    }
    if (format == "png") {
        auto raster = render::drawRaster(layout, scale);
        if (!raster)
            return Failure{HostError{exitSoftware, raster.error().message}};
        auto png = render::encodePng(*raster);
        if (!png)
            return Failure{HostError{exitSoftware, png.error().message}};
        return std::move(png).value();
    }
    return Failure{HostError{exitUsage, "--format: '" + format + "' is not one of tree, layout, png, svg"}};
}

Result<size_t, HostError> emitPresentation(const Presentation& presentation, const OutputOptions& options,
                                           const RenderEnvironment& environment, HostIO& io,
                                           std::string_view where) {
    const auto& formats = outputFormats();
    if (std::find(formats.begin(), formats.end(), options.format) == formats.end())
        return Failure{
            HostError{exitUsage, "--format: '" + options.format + "' is not one of tree, layout, png, svg"}};
    const bool toStandardOutput = options.outPath.empty() || options.outPath == "-";
    if (options.format == "png" && toStandardOutput)
        return Failure{HostError{exitUsage, "--format png writes a file: give --out FILE"}};

    // The tree is laid out too: what a picture of it would lose is reported whatever the format.
    RenderEnvironment shown = environment;
    shown.displayScale = options.scale; // texts snap to the pixels drawn
    auto laidOut = layoutPresentation(presentation, shown);
    if (!laidOut)
        return Failure{laidOut.error()};
    const std::vector<layout::Finding> findings = layout::findLosses(*laidOut);
    std::string bytes;
    if (options.format == "tree") {
        bytes = dumpLaidOutTree(presentation, *laidOut);
    } else {
        auto drawn = drawPresentation(*laidOut, options.format, options.scale);
        if (!drawn)
            return Failure{drawn.error()};
        bytes = std::move(drawn).value();
    }
    for (const layout::Finding& finding : io.quiet ? std::vector<layout::Finding>() : findings)
        io.err << "warning: " << layout::formatFinding(finding, where) << "\n";
    if (toStandardOutput) {
        io.out << bytes;
        return findings.size();
    }
    if (auto written = writeFileAtomically(options.outPath, bytes); !written)
        return Failure{written.error()};
    return findings.size();
}

} // namespace host
