// snapshot record | verify: reference pictures of every case × presentation × matrix
// point, and a check of the current renders against them with diff images and a
// report for people (index.html) and for CI systems (junit.xml).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cli/Commands.hpp"
#include "host/io/Files.hpp"
#include "host/io/Html.hpp"
#include "host/io/Output.hpp"
#include "host/io/Progress.hpp"
#include "host/snapshot/Matrix.hpp"
#include "host/snapshot/OutputFolder.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/render/ImageDiff.hpp"

namespace host {

namespace {

namespace fs = std::filesystem;

struct SnapshotArguments {
    std::string out;     // record
    std::string against; // verify
    std::string report;  // verify
    int tolerance = 0;
    size_t maxDifferingPixels = 0;
    MatrixOptions matrix;
};

enum Outcome { matched = 0, differs = 1, missing = 2, unreadable = 3 };

// The shot as PNG, with what it loses.
Result<std::string, HostError> drawPng(const Shot& shot, ShotLayout& layouts, int scale, ShotResult& result) {
    auto laidOut = layouts.layOut(shot);
    if (!laidOut)
        return Failure{laidOut.error()};
    for (const layout::Finding& f : layout::findLosses(*laidOut))
        result.findings.push_back(layout::formatFinding(f, shot.where));
    return drawPresentation(*laidOut, "png", scale);
}

Status<HostError> writeBelow(const OutputFolder& folder, const std::string& relative, std::string_view bytes,
                             ShotResult& result) {
    if (auto written = folder.put(relative, bytes); !written)
        return written;
    result.files.push_back(relative);
    return {};
}

ShotResult recordShot(const Shot& shot, ShotLayout& layouts, const OutputFolder& folder, int scale) {
    ShotResult result;
    auto png = drawPng(shot, layouts, scale, result);
    if (!png)
        return {png.error().status, png.error().message};
    if (auto written = writeBelow(folder, shot.path + ".png", *png, result); !written)
        return {written.error().status, written.error().message};
    return result;
}

// The most pixels a reference may hold: a 3x picture of the largest canvas is about
// 1,100 x 480; this leaves room for far larger screens and still bounds what a
// hostile file can make us allocate (64 MiB of pixels).
constexpr uint64_t maxReferencePixels = uint64_t(16) << 20;

// What keeps a PNG from being decoded, read off its header: not a PNG at all, or a
// size past what we are willing to allocate. Empty when it may be decoded.
std::string pngHeaderProblem(std::string_view png) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 24 || png.substr(0, 8) != signature || png.substr(12, 4) != "IHDR")
        return "not a PNG";
    auto bigEndian = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    if (uint64_t(bigEndian(16)) * bigEndian(20) > maxReferencePixels)
        return std::to_string(bigEndian(16)) + " x " + std::to_string(bigEndian(20)) +
               " pixels, more than a reference may hold (" + std::to_string(maxReferencePixels) + ")";
    return {};
}

// Where verify reads and writes.
struct VerifyFolders {
    const Folder& references;
    const OutputFolder& report;
};

ShotResult verifyShot(const Shot& shot, ShotLayout& layouts, const SnapshotArguments& args,
                      const VerifyFolders& folders, int scale) {
    ShotResult result;
    auto png = drawPng(shot, layouts, scale, result);
    if (!png)
        return {png.error().status, png.error().message};
    const std::string file = shot.path + ".png";
    auto fail = [&](const HostError& e) { return ShotResult{e.status, e.message}; };
    // Without a reference to compare with, the actual picture alone goes to the report.
    auto withoutReference = [&](Outcome outcome, std::string reason) {
        result.outcome = outcome;
        result.reason = std::move(reason);
        if (auto w = writeBelow(folders.report, "actual/" + file, *png, result); !w)
            return fail(w.error());
        return result;
    };
    // Read without following a link: the references are data, and what differs is
    // copied into the report.
    auto referenceBytes = folders.references.read(file);
    if (!referenceBytes)
        return withoutReference(unreadable, referenceBytes.error().message);
    if (!*referenceBytes)
        return withoutReference(missing, {});
    const std::string& referencePng = **referenceBytes;
    // A reference that claims far more pixels than any canvas has is not decoded.
    const std::string shownPath = folders.references.pathOf(file);
    if (std::string problem = pngHeaderProblem(referencePng); !problem.empty())
        return withoutReference(unreadable, "'" + shownPath + "': " + problem);
    auto reference = render::decodePng(referencePng);
    if (!reference)
        return withoutReference(unreadable, "'" + shownPath + "': " + reference.error().message);
    const render::RgbaImage& referenceImage = *reference;
    auto actual = render::decodePng(*png);
    if (!actual)
        return {exitSoftware, shot.where + ": " + actual.error().message};
    const render::PixelComparison comparison = render::comparePixels(referenceImage, *actual, args.tolerance);
    result.differingPixels = comparison.differingPixels;
    result.largestDifference = comparison.largestDifference;
    result.sameSize = comparison.sameSize;
    if (comparison.matches(args.maxDifferingPixels))
        return result;
    result.outcome = differs;
    auto diff = render::encodeRgbaPng(render::diffImage(referenceImage, *actual, args.tolerance));
    if (!diff)
        return {exitSoftware, shot.where + ": " + diff.error().message};
    for (const auto& [folder, bytes] : {std::pair<const char*, std::string_view>{"reference/", referencePng},
                                        {"actual/", *png},
                                        {"diff/", *diff}})
        if (auto w = writeBelow(folders.report, folder + file, bytes, result); !w)
            return fail(w.error());
    return result;
}

// The pictures in the references folder, relative to it: whatever is named like one
// and is not a folder (a link to a folder is not followed). Hidden files are not ours.
std::vector<std::string> referencePictures(const std::string& root) {
    std::vector<std::string> pictures;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool folder = it->symlink_status(ec).type() == fs::file_type::directory;
        if (name.starts_with('.')) {
            if (folder)
                it.disable_recursion_pending();
            continue;
        }
        if (!folder && it->path().extension() == ".png")
            pictures.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

struct Verdict {
    std::string file; // relative, with ".png"
    std::string widget;
    Outcome outcome = matched;
    bool orphaned = false;
    size_t differingPixels = 0;
    int largestDifference = 0;
    bool sameSize = true;
    std::string reason; // why the reference is unreadable
    std::string message() const {
        if (orphaned)
            return "orphaned: no case renders this snapshot";
        if (outcome == missing)
            return "missing: there is no reference picture";
        if (outcome == unreadable)
            return "unreadable: " + reason;
        if (outcome == differs)
            return !sameSize ? "differs: the picture's size changed"
                             : "differs: " + std::to_string(differingPixels) + " pixels, by up to " +
                                   std::to_string(largestDifference) + "/255";
        return "matches";
    }
    bool failed() const { return orphaned || outcome != matched; }
};

std::string junitXml(const std::vector<Verdict>& verdicts) {
    size_t failures = 0;
    for (const Verdict& v : verdicts)
        failures += v.failed();
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n<testsuite name=\"snapshots\" "
        "tests=\"" +
        std::to_string(verdicts.size()) + "\" failures=\"" + std::to_string(failures) + "\">\n";
    for (const Verdict& v : verdicts) {
        xml += "<testcase classname=\"" + escapeHtml(v.widget) + "\" name=\"" + escapeHtml(v.file) + "\"";
        if (v.failed())
            xml += "><failure message=\"" + escapeHtml(v.message()) + "\"/></testcase>\n";
        else
            xml += "/>\n";
    }
    return xml + "</testsuite>\n</testsuites>\n";
}

std::string reportHtml(const std::vector<Verdict>& verdicts, const std::string& references) {
    std::string html = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Mavelo widgets: snapshots</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; background: #f2f2f7; color: #1c1c1e; }
article { background: #fff; border-radius: 12px; padding: 12px 16px; margin: 16px 0; }
article.failed h3 { color: #c4281c; }
.sides { display: flex; flex-wrap: wrap; gap: 16px; }
figure { margin: 0; max-width: 100%; }
figure img { display: block; max-width: 100%; height: auto; background: repeating-conic-gradient(#ddd 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
figcaption { font-size: 12px; color: #6c6c70; }
</style>
</head>
<body>
<h1>Snapshots</h1>
)";
    std::vector<const Verdict*> ordered;
    for (const Verdict& v : verdicts)
        if (v.failed())
            ordered.push_back(&v);
    const size_t failures = ordered.size();
    for (const Verdict& v : verdicts)
        if (!v.failed())
            ordered.push_back(&v);
    html += "<p>" + std::to_string(verdicts.size()) + " snapshots, " + std::to_string(failures) +
            (failures == 1 ? " failure" : " failures") + ".</p>\n";
    auto picture = [](const std::string& src, const char* caption) {
        return "<figure><img src=\"" + escapeHtml(src) + "\" alt=\"" + caption + "\"><figcaption>" + caption +
               "</figcaption></figure>";
    };
    for (const Verdict* v : ordered) {
        html += std::string(v->failed() ? "<article class=\"failed\">" : "<article>") + "<h3>" +
                escapeHtml(v->file) + "</h3><p>" + escapeHtml(v->message()) + "</p><div class=\"sides\">";
        // An orphan has only its reference, whatever the outcome says.
        if (!v->orphaned && (v->outcome == missing || v->outcome == unreadable))
            html += picture("actual/" + v->file, "actual");
        else if (!v->orphaned && v->outcome == differs)
            html += picture("reference/" + v->file, "reference") + picture("actual/" + v->file, "actual") +
                    picture("diff/" + v->file, "diff");
        else
            html += picture(references + "/" + v->file, "reference");
        html += "</div></article>\n";
    }
    return html + "</body>\n</html>\n";
}

int runRecord(CommandContext& context, const SnapshotArguments& args) {
    if (auto apart = separateFolders("--out", args.out, "--cases", args.matrix.casesFolder); !apart)
        return report(context.io, apart.error());
    auto matrix = buildMatrix(context, args.matrix);
    if (!matrix)
        return report(context.io, matrix.error());
    auto opened = OutputFolder::open(args.out, RunKind::record);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;
    Progress progress{context.io, matrix->mine.size()};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) {
            return recordShot(shot, layouts, folder, matrix->scale);
        },
        [&](const Shot& shot) { progress.step(shot.where); });
    progress.finish();
    if (!results)
        return report(context.io, results.error());
    for (const ShotResult& r : *results) {
        if (r.status != exitOk)
            return report(context.io, {r.status, r.error});
        for (const std::string& f : r.findings)
            context.io.err << "warning: " << f << "\n";
        for (const std::string& file : r.files)
            folder.noteWritten(file);
    }
    // Another shard's pictures stay; what no case renders any more goes.
    std::set<std::string> whole;
    for (const Shot& shot : matrix->shots)
        whole.insert(shot.path + ".png");
    if (auto finished = folder.finish([&](const std::string& file) { return whole.count(file) > 0; });
        !finished)
        return report(context.io, finished.error());
    context.io.out << "recorded " << results->size() << " snapshots in " << args.out << "\n";
    return exitOk;
}

int runVerify(CommandContext& context, const SnapshotArguments& args) {
    for (const auto& [option, input] : {std::pair<const char*, const std::string&>{"--against", args.against},
                                        {"--cases", args.matrix.casesFolder}})
        if (auto apart = separateFolders("--report", args.report, option, input); !apart)
            return report(context.io, apart.error());
    std::error_code ec;
    if (!fs::is_directory(args.against, ec))
        return report(context.io,
                      {exitNoInput, "cannot read snapshots folder '" + args.against + "': " +
                                        (fs::exists(args.against, ec) ? "not a folder" : "no such folder")});
    auto referenceFolder = Folder::open(args.against, false);
    if (!referenceFolder)
        return report(context.io, referenceFolder.error());
    auto matrix = buildMatrix(context, args.matrix);
    if (!matrix)
        return report(context.io, matrix.error());
    auto opened = OutputFolder::open(args.report, RunKind::report);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;
    const VerifyFolders folders{*referenceFolder, folder};
    Progress progress{context.io, matrix->mine.size()};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) {
            return verifyShot(shot, layouts, args, folders, matrix->scale);
        },
        [&](const Shot& shot) { progress.step(shot.where); });
    progress.finish();
    if (!results)
        return report(context.io, results.error());

    std::vector<Verdict> verdicts;
    for (size_t i = 0; i < results->size(); ++i) {
        const ShotResult& r = (*results)[i];
        if (r.status != exitOk)
            return report(context.io, {r.status, r.error});
        for (const std::string& file : r.files)
            folder.noteWritten(file);
        const Shot& shot = matrix->shots[matrix->mine[i]];
        verdicts.push_back({shot.path + ".png", matrix->cases[shot.caseIndex].widget, Outcome(r.outcome),
                            false, r.differingPixels, r.largestDifference, r.sameSize, r.reason});
    }
    // Orphans belong to no shard's shots: the first shard reports them.
    if (matrix->mine.empty() || matrix->mine.front() == 0) {
        std::set<std::string> whole;
        for (const Shot& shot : matrix->shots)
            whole.insert(shot.path + ".png");
        for (const std::string& file : referencePictures(args.against))
            if (!whole.count(file))
                verdicts.push_back({file, file.substr(0, file.find('/')), matched, true});
    }
    const std::string references = fs::path(args.against).lexically_proximate(args.report).generic_string();
    if (auto w = folder.write("index.html", reportHtml(verdicts, references)); !w)
        return report(context.io, w.error());
    if (auto w = folder.write("junit.xml", junitXml(verdicts)); !w)
        return report(context.io, w.error());
    if (auto finished = folder.finish(); !finished)
        return report(context.io, finished.error());

    size_t failures = 0;
    for (const Verdict& v : verdicts)
        if (v.failed()) {
            ++failures;
            context.io.out << v.file << ": " << v.message() << "\n";
        }
    context.io.out << verdicts.size() << " snapshots, " << failures
                   << (failures == 1 ? " failure" : " failures")
                   << "; report: " << folder.pathOf("index.html") << "\n";
    return failures > 0 ? exitFindings : exitOk;
}

} // namespace

Command addSnapshotCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "snapshot", "Record reference pictures of every case × presentation × matrix point, or verify the "
                    "current renders against them");
    sub->require_subcommand(1);
    auto args = std::make_shared<SnapshotArguments>();
    CLI::App* record = sub->add_subcommand(
        "record", "Write a PNG per case, presentation and matrix point, and a manifest, into --out");
    record->add_option("--out", args->out, "folder of reference pictures")->required();
    addMatrixOptions(*record, args->matrix);
    CLI::App* verify = sub->add_subcommand(
        "verify",
        "Render again and compare with the references: exit 0 when every picture matches, 1 when any "
        "differs, is missing or has no case; writes index.html and junit.xml into --report");
    verify->add_option("--against", args->against, "folder of reference pictures (from snapshot record)")
        ->required();
    verify->add_option("--report", args->report, "folder to write the report, actual pictures and diffs to")
        ->required();
    verify
        ->add_option(
            "--tolerance", args->tolerance,
            "how far a channel may differ, in 255ths, before a pixel counts as different (default 0)")
        ->transform(wholeNumber(0, 255));
    verify
        ->add_option("--max-differing-pixels", args->maxDifferingPixels,
                     "how many pixels may differ before a picture fails (default 0)")
        ->transform(wholeNumber(0, std::numeric_limits<size_t>::max()));
    addMatrixOptions(*verify, args->matrix);
    return {sub, [&context, args, record] {
                return record->parsed() ? runRecord(context, *args) : runVerify(context, *args);
            }};
}

} // namespace host
