// snapshot record | verify: reference pictures of every case × presentation × matrix
// point, and a check of the current renders against them with diff images and a
// report for people (index.html) and for CI systems (junit.xml).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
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
#include "host/io/Terminal.hpp"
#include "host/snapshot/Matrix.hpp"
#include "host/snapshot/OutputFolder.hpp"
#include "host/snapshot/Provenance.hpp"
#include "host/snapshot/References.hpp"
#include "host/snapshot/VerifyReport.hpp"
#include "host/snapshot/Warnings.hpp"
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
    bool quiet = false;   // only failures and the summary
    bool verbose = false; // every finding, not only their table
    MatrixOptions matrix;
};

// The shot as PNG, with what it loses.
Result<std::string, HostError> drawPng(const Shot& shot, ShotLayout& layouts, const Matrix& matrix,
                                       ShotResult& result) {
    auto laidOut = layouts.layOut(shot);
    if (!laidOut)
        return Failure{laidOut.error()};
    for (const layout::Finding& f : layout::findLosses(*laidOut))
        result.findings.push_back(findingLine(matrix, shot, f));
    return drawPresentation(*laidOut, "png", matrix.scale);
}

// A PNG's size in pixels, read off its header; zeros when it has none.
std::pair<int, int> pngSize(std::string_view png) {
    if (png.size() < 24 || png.substr(12, 4) != "IHDR")
        return {0, 0};
    auto bigEndian = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return int(std::min<uint32_t>(v, 1u << 30));
    };
    return {bigEndian(16), bigEndian(20)};
}

Status<HostError> writeBelow(const OutputFolder& folder, const std::string& relative, std::string_view bytes,
                             ShotResult& result) {
    if (auto written = folder.put(relative, bytes); !written)
        return written;
    result.files.push_back(relative);
    result.sizes.push_back(pngSize(bytes));
    return {};
}

ShotResult recordShot(const Shot& shot, ShotLayout& layouts, const OutputFolder& folder,
                      const Matrix& matrix) {
    ShotResult result;
    auto png = drawPng(shot, layouts, matrix, result);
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

ShotResult compareShot(const Shot& shot, ShotLayout& layouts, const SnapshotArguments& args,
                       const VerifyFolders& folders, const Matrix& matrix) {
    ShotResult result;
    auto png = drawPng(shot, layouts, matrix, result);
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

ShotResult verifyShot(const Shot& shot, ShotLayout& layouts, const SnapshotArguments& args,
                      const VerifyFolders& folders, const Matrix& matrix) {
    const auto start = std::chrono::steady_clock::now();
    ShotResult result = compareShot(shot, layouts, args, folders, matrix);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

int runRecord(CommandContext& context, const SnapshotArguments& args) {
    if (auto apart = separateFolders("--out", args.out, "--cases", args.matrix.casesFolder); !apart)
        return report(context.io, apart.error());
    auto matrix = buildMatrix(context, args.matrix);
    if (!matrix)
        return report(context.io, matrix.error());
    auto opened =
        OutputFolder::open(args.out, RunKind::record, shardManifestName(matrix->shard, matrix->shards));
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;
    Progress progress{context.io, matrix->mine.size(), args.quiet || context.io.quiet};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) { return recordShot(shot, layouts, folder, *matrix); },
        [&](const Shot& shot) { progress.step(shot.where); });
    progress.finish();
    if (!results)
        return report(context.io, results.error());
    FindingSummary findings;
    for (size_t i = 0; i < results->size(); ++i) {
        const ShotResult& r = (*results)[i];
        if (r.status != exitOk)
            return report(context.io, {r.status, r.error});
        for (const std::string& f : r.findings) {
            findings.add(*matrix, matrix->shots[matrix->mine[i]], f);
            if (args.verbose)
                context.io.err << "warning: " << f << "\n";
        }
        for (const std::string& file : r.files)
            folder.noteWritten(file);
    }
    if (!args.quiet && !context.io.quiet)
        context.io.err << findings.table(args.verbose);
    if (auto w = folder.write(provenanceName, provenanceJson(provenanceOf(*matrix, args.matrix, context)));
        !w)
        return report(context.io, w.error());
    // Another shard's pictures stay; what no case renders any more goes, from this
    // shard's last run and from a merged record alike.
    std::set<std::string> whole;
    for (const Shot& shot : matrix->shots)
        whole.insert(shot.path + ".png");
    if (matrix->shards > 1) {
        auto merged = readManifest(folder.folder(), manifestName, RunKind::record);
        if (!merged)
            return report(context.io, merged.error());
        for (const std::string& file : merged->value_or(std::vector<std::string>{}))
            if (file.ends_with(".png") && !whole.count(file))
                folder.folder().removeRegularFile(file);
    }
    if (auto finished = folder.finish([&](const std::string& file) { return whole.count(file) > 0; });
        !finished)
        return report(context.io, finished.error());
    context.io.out << "recorded " << results->size() << " snapshots in " << args.out << "\n";
    return exitOk;
}

// The matrix verify renders: the options given, the rest from how the references were
// recorded; and what to say first about where the two differ.
Result<std::pair<MatrixOptions, std::vector<std::string>>, HostError>
followedMatrix(const CommandContext& context, const Folder& references, MatrixOptions options) {
    auto text = references.read(provenanceName);
    if (!text)
        return Failure{text.error()};
    if (!*text)
        return std::pair{options,
                         std::vector<std::string>{"note: " + printable(references.pathOf(provenanceName)) +
                                                  " is missing: the matrix comes from the options alone"}};
    auto recorded = readProvenance(**text, references.pathOf(provenanceName));
    if (!recorded)
        return Failure{recorded.error()};
    std::vector<std::string> notes = followRecord(*recorded, options, context);
    return std::pair{std::move(options), std::move(notes)};
}

Verdict verdictOf(const Shot& shot, const Matrix& matrix, const ShotResult& r) {
    const std::string& point = matrix.points[shot.point].folder;
    Verdict v{shot.path + ".png", matrix.cases[shot.caseIndex].widget, point,
              point.empty() ? shot.path : shot.path.substr(point.size() + 1), Outcome(r.outcome)};
    v.differingPixels = r.differingPixels;
    v.largestDifference = r.largestDifference;
    v.sameSize = r.sameSize;
    v.reason = r.reason;
    v.seconds = r.seconds;
    for (size_t i = 0; i < r.files.size(); ++i) {
        const std::string& file = r.files[i];
        const auto [width, height] = i < r.sizes.size() ? r.sizes[i] : std::pair{0, 0};
        v.pictures.push_back({file.substr(0, file.find('/')), file, width, height});
    }
    return v;
}

// A reference no case renders: "[POINT/]WIDGET/NAME.png" as written, or any name.
Result<Verdict, HostError> orphanVerdict(const std::string& file, const Folder& references,
                                         OutputFolder& report) {
    const fs::path path(file);
    const std::string shot = (path.parent_path().filename() / path.stem()).generic_string();
    const std::string point = path.parent_path().parent_path().generic_string();
    Verdict v{file, path.parent_path().filename().string(), point, shot, matched, true};
    auto bytes = references.read(file);
    if (bytes && *bytes && pngHeaderProblem(**bytes).empty()) {
        const std::string copy = "reference/" + file;
        if (auto written = report.write(copy, **bytes); !written)
            return Failure{written.error()};
        const auto [width, height] = pngSize(**bytes);
        v.pictures.push_back({"reference", copy, width, height});
    }
    return v;
}

int runVerify(CommandContext& context, const SnapshotArguments& args) {
    const auto start = std::chrono::steady_clock::now();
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
    auto followed = followedMatrix(context, *referenceFolder, args.matrix);
    if (!followed)
        return report(context.io, followed.error());
    const auto& [options, notes] = *followed;
    for (const std::string& note : notes)
        context.io.out << note << "\n";
    auto matrix = buildMatrix(context, options);
    if (!matrix)
        return report(context.io, matrix.error());
    auto opened = OutputFolder::open(args.report, RunKind::report);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;
    const VerifyFolders folders{*referenceFolder, folder};
    Progress progress{context.io, matrix->mine.size(), args.quiet || context.io.quiet};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) {
            return verifyShot(shot, layouts, args, folders, *matrix);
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
        verdicts.push_back(verdictOf(shot, *matrix, r));
    }
    // Orphans belong to no shard's shots: the first shard reports them, each with a
    // copy of its reference, so that the report needs nothing outside its folder.
    if (matrix->mine.empty() || matrix->mine.front() == 0) {
        std::set<std::string> whole;
        for (const Shot& shot : matrix->shots)
            whole.insert(shot.path + ".png");
        for (const std::string& file : referencePictures(args.against))
            if (!whole.count(file)) {
                auto orphan = orphanVerdict(file, *referenceFolder, folder);
                if (!orphan)
                    return report(context.io, orphan.error());
                verdicts.push_back(std::move(orphan).value());
            }
    }
    RunFacts facts = runFactsNow();
    facts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    facts.notes = notes;
    facts.scale = matrix->scale;
    facts.properties = provenanceProperties(provenanceOf(*matrix, options, context));
    if (auto w = folder.write("index.html", reportHtml(verdicts, facts)); !w)
        return report(context.io, w.error());
    if (auto w = folder.write("junit.xml", junitXml(verdicts, facts)); !w)
        return report(context.io, w.error());
    if (auto finished = folder.finish(); !finished)
        return report(context.io, finished.error());

    size_t failures = 0;
    for (const Verdict& v : verdicts)
        if (v.failed()) {
            ++failures;
            context.io.out << printable(v.file) << ": " << printable(v.message()) << "\n";
        }
    context.io.out << verdicts.size() << " snapshots, " << failures
                   << (failures == 1 ? " failure" : " failures")
                   << "; report: " << printable(folder.pathOf("index.html")) << "\n";
    return failures > 0 ? exitFindings : exitOk;
}

void addLoudnessOptions(CLI::App& command, SnapshotArguments& args) {
    command.add_flag("--quiet", args.quiet, "print only failures and the summary: no progress, no findings");
    command.add_flag("--verbose", args.verbose,
                     "print every finding (the run ends with a table of them by kind and presentation)");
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
    addLoudnessOptions(*record, *args);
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
    addLoudnessOptions(*verify, *args);
    std::vector<Command> more = addReferenceCommands(*sub, context);
    return {sub, [&context, args, record, verify, more] {
                if (record->parsed())
                    return runRecord(context, *args);
                if (verify->parsed())
                    return runVerify(context, *args);
                for (const Command& command : more)
                    if (command.app->parsed())
                        return command.run();
                return int(exitUsage);
            }};
}

} // namespace host
