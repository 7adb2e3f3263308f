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
#include "platform/foundation/Locale.hpp"
#include "platform/layout/Findings.hpp"

namespace host {

namespace {

struct PreviewArguments {
    std::string outDir = "preview";
    bool strict = false;
    MatrixOptions matrix;
};

// Draws one shot as PNG and SVG into the gallery's folder.
ShotResult drawShot(const Shot& shot, ShotLayout& layouts, const OutputFolder& folder, int scale) {
    ShotResult result;
    auto laidOut = layouts.layOut(shot);
    if (!laidOut)
        return {laidOut.error().status, laidOut.error().message};
    result.width = laidOut->size.width;
    result.height = laidOut->size.height;
    result.shown = laidOut->shown;
    for (const layout::Finding& f : layout::findLosses(*laidOut))
        result.findings.push_back(layout::formatFinding(f, shot.where));
    for (const char* format : {"png", "svg"}) {
        auto drawn = drawPresentation(*laidOut, format, scale);
        if (!drawn)
            return {drawn.error().status, drawn.error().message};
        const std::string file = shot.path + "." + format;
        if (auto written = folder.put(file, *drawn); !written)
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
    auto matrix = buildMatrix(context, args.matrix);
    if (!matrix)
        return report(context.io, matrix.error());
    auto opened = OutputFolder::open(out, RunKind::preview);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;

    Progress progress{context.io, matrix->mine.size(), context.io.quiet};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) { return drawShot(shot, layouts, folder, matrix->scale); },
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
    size_t findingCount = 0;
    for (size_t i = 0; i < matrix->mine.size(); ++i) {
        const Shot& shot = matrix->shots[matrix->mine[i]];
        ShotResult& r = (*results)[i];
        if (r.status != exitOk)
            return report(context.io, {r.status, r.error});
        for (const std::string& f : r.findings)
            if (!context.io.quiet)
                context.io.err << "warning: " << f << "\n";
        findingCount += r.findings.size();
        for (const std::string& file : r.files)
            folder.noteWritten(file);
        auto& entries = sections[shot.point].entries;
        const SnapshotCase* state = &matrix->cases[shot.caseIndex];
        if (entries.empty() || entries.back().state != state)
            entries.push_back({state, {}});
        entries.back().pictures.push_back({std::string(presentationKindName(state->kinds[shot.presentation])),
                                           shot.path + ".png", shot.path + ".svg", r.width, r.height, r.shown,
                                           std::move(r.findings)});
    }
    if (auto written = folder.write("index.html", galleryPage(sections, matrix->scale)); !written)
        return report(context.io, written.error());
    if (auto finished = folder.finish(); !finished)
        return report(context.io, finished.error());
    context.io.out << folder.pathOf("index.html") << "\n";
    return args.strict && findingCount > 0 ? exitFindings : exitOk;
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
    sub->add_flag("--strict", args->strict,
                  "exit 1 when anything is lost in a picture: content cut off, a text truncated, a character "
                  "no font has");
    addQuietFlag(*sub, context.io);
    return {sub, [&context, args] { return runPreview(context, *args); }};
}

} // namespace host
