#include "host/io/Output.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "host/io/Files.hpp"
#include "host/io/FindingLine.hpp"
#include "platform/foundation/JsonWriting.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/SvgIds.hpp"

namespace host {

const std::vector<std::string>& outputFormats() {
    static const std::vector<std::string> formats{
        "tree", "layout", "png", "svg", "accessibility", "accessibility-json", "accessibility-png"};
    return formats;
}

namespace {

std::string formatList() {
    std::string out;
    for (const std::string& f : outputFormats())
        out += (out.empty() ? "" : ", ") + f;
    return out;
}

HostError renderFailure(const render::RenderError& e) {
    return {exitSoftware, e.message};
}

} // namespace

Result<layout::Audits, HostError> parseAudits(const std::string& value) {
    layout::Audits audits = layout::Audits::none();
    if (value == "all")
        return layout::Audits{};
    if (value == "none")
        return audits;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string name = value.substr(start, comma - start);
        if (name == "contrast")
            audits.contrast = true;
        else if (name == "targets")
            audits.targets = true;
        else if (name == "labels")
            audits.labels = true;
        else if (name == "text-size")
            audits.textSizes = true;
        else
            return Failure{HostError{exitUsage, "--audit: '" + name +
                                                    "' is not an audit (expected contrast, targets, labels, "
                                                    "text-size, or all or none alone)"}};
        start = comma + 1;
    }
    return audits;
}

Result<bool, HostError> countsInformational(const std::string& strict) {
    if (strict.empty() || strict == "lost")
        return false;
    if (strict == "all")
        return true;
    return Failure{
        HostError{exitUsage, "--strict: '" + strict + "' is not all (give --strict or --strict=all)"}};
}

Result<FindingRules, HostError> findingRules(const std::string& audits, const std::string& strict) {
    auto run = parseAudits(audits);
    if (!run)
        return Failure{run.error()};
    auto all = countsInformational(strict);
    if (!all)
        return Failure{all.error()};
    return FindingRules{*run, *all};
}

size_t countedFindings(const std::vector<layout::Finding>& findings, bool countInformational) {
    return static_cast<size_t>(std::count_if(findings.begin(), findings.end(), [&](const layout::Finding& f) {
        return countInformational || !layout::isInformational(f.kind);
    }));
}

Result<Accessibility, HostError> auditPresentation(const layout::CanvasLayout& layout,
                                                   const layout::Audits& audits, const render::Raster* drawn,
                                                   int scale) {
    Accessibility out;
    out.elements = render::accessibilityElements(layout);
    if (audits.contrast) {
        auto contrast = drawn ? render::auditContrast(layout, out.elements, *drawn, scale)
                              : render::auditContrast(layout, out.elements);
        if (!contrast)
            return Failure{renderFailure(contrast.error())};
        out.findings = std::move(contrast).value();
    }
    for (layout::Finding& f : layout::auditElements(layout, out.elements, audits))
        out.findings.push_back(std::move(f));
    return out;
}

namespace {

void appendElementJson(std::string& out, const layout::AccessibilityElement& e, size_t order) {
    out += "{\"order\":" + std::to_string(order) + ",\"traits\":[";
    for (size_t t = 0; t < e.traits.size(); ++t) {
        out += t ? "," : "";
        appendJsonString(out, layout::traitName(e.traits[t]));
    }
    out += "],\"label\":";
    appendJsonString(out, e.label);
    out += ",\"value\":";
    appendJsonString(out, e.value);
    out += ",\"frame\":{";
    const std::pair<const char*, double> fields[] = {
        {"x", e.frame.x}, {"y", e.frame.y}, {"width", e.frame.width}, {"height", e.frame.height}};
    for (size_t f = 0; f < 4; ++f) {
        out += (f ? ",\"" : "\"") + std::string(fields[f].first) + "\":";
        appendJsonDouble(out, std::isfinite(fields[f].second) ? fields[f].second : 0);
    }
    out += "}}";
}

} // namespace

void appendAccessibilityJson(std::string& out, const std::vector<layout::AccessibilityElement>& elements) {
    for (size_t i = 0; i < elements.size(); ++i) {
        out += i ? "," : "";
        appendElementJson(out, elements[i], i + 1);
    }
}

std::string accessibilityJsonLines(const std::vector<layout::AccessibilityElement>& elements) {
    std::string out;
    for (size_t i = 0; i < elements.size(); ++i) {
        appendElementJson(out, elements[i], i + 1);
        out += "\n";
    }
    return out;
}

Result<AuditedPng, HostError> drawAuditedPng(const layout::CanvasLayout& layout, int scale,
                                             const layout::Audits& audits) {
    auto raster = render::drawRaster(layout, scale);
    if (!raster)
        return Failure{renderFailure(raster.error())};
    auto png = render::encodePng(*raster);
    if (!png)
        return Failure{renderFailure(png.error())};
    auto accessibility = auditPresentation(layout, audits, &*raster, scale);
    if (!accessibility)
        return Failure{accessibility.error()};
    return AuditedPng{std::move(png).value(), std::move(accessibility).value()};
}

Result<std::string, HostError> drawAccessibilityPng(const layout::CanvasLayout& layout,
                                                    const std::vector<layout::AccessibilityElement>& elements,
                                                    int scale) {
    auto raster = render::drawAccessibilityRaster(layout, elements, scale);
    if (!raster)
        return Failure{renderFailure(raster.error())};
    auto png = render::encodePng(*raster);
    if (!png)
        return Failure{renderFailure(png.error())};
    return std::move(png).value();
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
    return Failure{HostError{exitUsage, "--format: '" + format + "' is not one of " + formatList()}};
}

Result<size_t, HostError> emitPresentation(const Presentation& presentation, const OutputOptions& options,
                                           const RenderEnvironment& environment, HostIO& io,
                                           std::string_view widget) {
    const auto& formats = outputFormats();
    if (std::find(formats.begin(), formats.end(), options.format) == formats.end())
        return Failure{
            HostError{exitUsage, "--format: '" + options.format + "' is not one of " + formatList()}};
    const bool toStandardOutput = options.outPath.empty() || options.outPath == "-";
    if ((options.format == "png" || options.format == "accessibility-png") && toStandardOutput)
        return Failure{
            HostError{exitUsage, "--format " + options.format + " writes a file: give --out FILE"}};

    // The tree is laid out too: what a picture of it would lose is reported whatever the format.
    RenderEnvironment shown = environment;
    shown.displayScale = options.scale; // texts snap to the pixels drawn
    auto laidOut = layoutPresentation(presentation, shown);
    if (!laidOut)
        return Failure{laidOut.error()};
    std::vector<layout::Finding> findings = layout::findLosses(*laidOut);
    std::string bytes;
    Accessibility accessibility;
    if (options.format == "png") {
        // The contrast is read off the pixels written.
        auto drawn = drawAuditedPng(*laidOut, options.scale, options.audits);
        if (!drawn)
            return Failure{drawn.error()};
        bytes = std::move(drawn->png);
        accessibility = std::move(drawn->accessibility);
    } else {
        auto audited = auditPresentation(*laidOut, options.audits);
        if (!audited)
            return Failure{audited.error()};
        accessibility = std::move(audited).value();
    }
    for (layout::Finding& f : accessibility.findings)
        findings.push_back(std::move(f));
    if (options.format == "tree") {
        bytes = dumpLaidOutTree(presentation, *laidOut);
    } else if (options.format == "accessibility") {
        bytes = layout::formatAccessibility(accessibility.elements);
    } else if (options.format == "accessibility-json") {
        bytes = accessibilityJsonLines(accessibility.elements);
    } else if (options.format == "accessibility-png") {
        auto drawn = drawAccessibilityPng(*laidOut, accessibility.elements, options.scale);
        if (!drawn)
            return Failure{drawn.error()};
        bytes = std::move(drawn).value();
    } else if (options.format != "png") {
        auto drawn = drawPresentation(*laidOut, options.format, options.scale);
        if (!drawn)
            return Failure{drawn.error()};
        bytes = std::move(drawn).value();
    }
    for (const layout::Finding& finding : io.quiet ? std::vector<layout::Finding>() : findings)
        io.err << "warning: " << findingLine(widget, presentationKindName(presentation.kind), {}, {}, finding)
               << "\n";
    const size_t counted = countedFindings(findings, options.countInformational);
    if (toStandardOutput) {
        io.out << bytes;
        return counted;
    }
    if (auto written = writeFileAtomically(options.outPath, bytes); !written)
        return Failure{written.error()};
    return counted;
}

} // namespace host
