#include "platform/host/Output.hpp"

#include <algorithm>
#include <ostream>

#include "platform/foundation/Locale.hpp"
#include "platform/host/Files.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/render/Render.hpp"

namespace platform::host {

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

layout::LayoutDirection layoutDirectionFor(std::string_view override) {
    using layout::LayoutDirection;
    if (override == "rtl")
        return LayoutDirection::rightToLeft;
    if (override == "ltr")
        return LayoutDirection::leftToRight;
    const std::string id = Locale::current().identifier();
    const std::string language = id.substr(0, id.find_first_of("_-@."));
    for (const char* rtl : {"ar", "fa", "he", "iw", "ur"})
        if (language == rtl)
            return LayoutDirection::rightToLeft;
    return LayoutDirection::leftToRight;
}

Result<layout::CanvasLayout, HostError> layoutPresentation(const Presentation& presentation,
                                                           layout::LayoutDirection direction) {
    layout::CanvasContent content = canvasContent(presentation);
    content.layoutDirection = direction;
    auto laidOut = render::layoutCanvas(content);
    if (!laidOut)
        return Failure{HostError{exitSoftware, laidOut.error().message}};
    return std::move(laidOut).value();
}

Result<std::string, HostError> drawPresentation(const layout::CanvasLayout& layout, const std::string& format,
                                                int scale) {
    if (format == "layout")
        return layout::dumpCanvas(layout);
    if (format == "svg") {
        auto svg = render::drawSvg(layout);
        if (!svg)
            return Failure{HostError{exitSoftware, svg.error().message}};
        return std::move(svg).value();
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
                                           HostIO& io, std::string_view where) {
    const auto& formats = outputFormats();
    if (std::find(formats.begin(), formats.end(), options.format) == formats.end())
        return Failure{
            HostError{exitUsage, "--format: '" + options.format + "' is not one of tree, layout, png, svg"}};
    const bool toStandardOutput = options.outPath.empty() || options.outPath == "-";
    if (options.format == "png" && toStandardOutput)
        return Failure{HostError{exitUsage, "--format png writes a file: give --out FILE"}};

    std::string bytes;
    std::vector<layout::Finding> findings;
    if (options.format == "tree") {
        bytes = dumpPresentation(presentation);
    } else {
        auto laidOut = layoutPresentation(presentation, layoutDirectionFor(options.layoutDirection));
        if (!laidOut)
            return Failure{laidOut.error()};
        findings = layout::findLosses(*laidOut);
        auto drawn = drawPresentation(*laidOut, options.format, options.scale);
        if (!drawn)
            return Failure{drawn.error()};
        bytes = std::move(drawn).value();
    }
    for (const layout::Finding& finding : findings)
        io.err << "warning: " << layout::formatFinding(finding, where) << "\n";
    if (toStandardOutput) {
        io.out << bytes;
        return findings.size();
    }
    if (auto written = writeFileAtomically(options.outPath, bytes); !written)
        return Failure{written.error()};
    return findings.size();
}

} // namespace platform::host
