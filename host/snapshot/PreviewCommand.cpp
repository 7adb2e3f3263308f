// preview [matrix options] [--out DIR]: the gallery. Every presentation of every
// widget for each case at each point of the matrix, as PNG and SVG, and an
// index.html that shows each state's records beside the pictures.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/cli/Commands.hpp"
#include "host/io/Files.hpp"
#include "host/io/Output.hpp"
#include "host/io/Progress.hpp"
#include "host/snapshot/GalleryPage.hpp"
#include "host/snapshot/Matrix.hpp"
#include "host/snapshot/OutputFolder.hpp"
#include "host/snapshot/Warnings.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/layout/Findings.hpp"

namespace host {

namespace {

struct PreviewArguments {
    std::string outDir = "preview";
    std::string strict; // "", "lost" or "all"
    std::string audits = "all";
    bool accessibility = false;
    Loudness loudness;
    MatrixOptions matrix;
};

struct ShotOptions {
    int scale = 3;
    layout::Audits audits;
    bool accessibility = false; // draw the accessibility picture too
};

// Draws one shot as PNG and SVG (and its accessibility picture) into the gallery's folder.
ShotResult drawShot(const Shot& shot, ShotLayout& layouts, const OutputFolder& folder, const Matrix& matrix,
                    const ShotOptions& options) {
    ShotResult result;
    auto laidOut = layouts.layOut(shot);
    if (!laidOut)
        return {laidOut.error().status, laidOut.error().message};
    result.width = laidOut->size.width;
    result.height = laidOut->size.height;
    result.shown = laidOut->shown;
    std::vector<layout::Finding> findings = layout::findLosses(*laidOut);
    auto png = drawAuditedPng(*laidOut, options.scale, options.audits);
    if (!png)
        return {png.error().status, png.error().message};
    findings.insert(findings.end(), png->accessibility.findings.begin(), png->accessibility.findings.end());
    for (const layout::Finding& f : findings) {
        result.findings.push_back(findingLine(matrix, shot, f));
        result.informational += layout::isInformational(f.kind) ? 1 : 0;
    }
    auto svg = drawPresentation(*laidOut, "svg", options.scale);
    if (!svg)
        return {svg.error().status, svg.error().message};
    std::vector<std::pair<std::string, std::string>> files{{shot.path + ".png", std::move(png->png)},
                                                           {shot.path + ".svg", std::move(svg).value()}};
    if (options.accessibility) {
        auto picture = drawAccessibilityPng(*laidOut, png->accessibility.elements, options.scale);
        if (!picture)
            return {picture.error().status, picture.error().message};
        files.emplace_back(shot.path + ".accessibility.png", std::move(picture).value());
    }
    for (const auto& [file, bytes] : files) {
        if (auto written = folder.put(file, bytes); !written)
            return {written.error().status, written.error().message};
        result.files.push_back(file);
    }
    return result;
}

std::string bcp47(std::string identifier) {
    identifier = identifier.substr(0, identifier.find_first_of("@."));
    for (char& c : identifier)
        if (c == '_')
            c = '-';
    return identifier == "en-US-POSIX" || identifier == "root" || identifier.empty() ? "en" : identifier;
}

int runPreview(CommandContext& context, const PreviewArguments& args) {
    const std::string out = args.outDir.empty() ? "preview" : args.outDir;
    if (auto apart = separateFolders("--out", out, "--cases", args.matrix.casesFolder); !apart)
        return report(context.io, apart.error());
    auto rules = findingRules(args.audits, args.strict);
    if (!rules)
        return report(context.io, rules.error());
    auto matrix = buildMatrix(context, args.matrix);
    if (!matrix)
        return report(context.io, matrix.error());
    const ShotOptions shotOptions{matrix->scale, rules->audits, args.accessibility};
    auto opened = OutputFolder::open(out, RunKind::preview);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;

    // The program's own --quiet, before the command, says the same as the command's.
    const Loudness loudness{args.loudness.quiet || context.io.quiet, args.loudness.verbose};
    Progress progress{context.io, matrix->mine.size(), loudness.quiet};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) {
            return drawShot(shot, layouts, folder, *matrix, shotOptions);
        },
        [&](const Shot& shot) { progress.step(shot.where); });
    progress.finish();
    if (!results)
        return report(context.io, results.error());

    // The page, one section per point, with the shots of this shard.
    std::vector<GallerySection> sections(matrix->points.size());
    for (size_t p = 0; p < matrix->points.size(); ++p) {
        const MatrixPoint& point = matrix->points[p];
        sections[p].title = point.folder;
        sections[p].idPrefix = point.folder.empty() ? "" : point.folder + "-";
        const RenderEnvironment shown = matrix->environmentAt(point);
        sections[p].lang = bcp47(shown.locale.identifier());
        sections[p].rightToLeft = shown.layoutDirection == LayoutDirection::rightToLeft;
    }
    for (const ShotResult& r : *results)
        if (r.status != exitOk)
            return report(context.io, {r.status, r.error});
    size_t findingCount = printFindings(context.io.err, *matrix, *results, loudness);
    if (!rules->countInformational)
        for (const ShotResult& r : *results)
            findingCount -= r.informational;
    for (size_t i = 0; i < matrix->mine.size(); ++i) {
        const Shot& shot = matrix->shots[matrix->mine[i]];
        ShotResult& r = (*results)[i];
        for (const std::string& file : r.files)
            folder.noteWritten(file);
        auto& entries = sections[shot.point].entries;
        const SnapshotCase* state = &matrix->cases[shot.caseIndex];
        if (entries.empty() || entries.back().state != state)
            entries.push_back({state, {}});
        entries.back().pictures.push_back({std::string(presentationKindName(state->kinds[shot.presentation])),
                                           shot.path + ".png", shot.path + ".svg",
                                           args.accessibility ? shot.path + ".accessibility.png" : "",
                                           r.width, r.height, r.shown, std::move(r.findings)});
    }
    if (auto written = folder.write("index.html", galleryPage(sections, matrix->scale)); !written)
        return report(context.io, written.error());
    if (auto finished = folder.finish(); !finished)
        return report(context.io, finished.error());
    context.io.out << folder.pathOf("index.html") << "\n";
    return !args.strict.empty() && findingCount + context.localeWarnings > 0 ? exitFindings : exitOk;
}

} // namespace

Command addPreviewCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "preview", "Render every presentation of every widget for each case (the built-in samples unless "
                   "--cases names a "
                   "folder) as PNG and SVG, with an index.html gallery; prints the path of index.html");
    auto args = std::make_shared<PreviewArguments>();
    sub->add_option("--out", args->outDir, "folder to write the gallery to (default: ./preview)");
    addMatrixOptions(*sub, args->matrix);
    addLoudnessOptions(*sub, args->loudness);
    sub->add_flag("--strict{lost}", args->strict, strictHelp);
    sub->add_option("--audit", args->audits, auditHelp);
    sub->add_flag(
        "--accessibility", args->accessibility,
        "draw each presentation's accessibility picture too (<name>.accessibility.png: each element "
        "outlined and numbered, with a legend of what a screen reader says, in order)");
    return {sub, [&context, args] { return runPreview(context, *args); }};
}

} // namespace host
