// snapshot record | verify: reference pictures of every case × presentation × matrix
// point, and a check of the current renders against them with diff images and a
// report for people (index.html) and for CI systems (junit.xml).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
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
#include "platform/render/Render.hpp"

namespace host {

namespace {

namespace fs = std::filesystem;

struct SnapshotArguments {
    std::string out;     // record
    std::string against; // verify
    std::string report;  // verify
    int tolerance = 0;
    size_t maxDifferingPixels = 0;
    std::string audits = "all";
    bool accessibility = false; // record: the accessibility pictures too
    Loudness loudness;
    MatrixOptions matrix;
};

// Beside each picture, what a screen reader says of it; verify compares it as it compares pixels.
const std::string accessibilityText(accessibilityTextSuffix);
const std::string accessibilityPicture(accessibilityPictureSuffix);

// What the contrast audit found, kept in the accessibility text after the elements:
//   contrast: 1 text under the ratio it needs
//     element 3, Text "Week 2, Day 3": 2.70:1, needs 4.5:1 (#8E8E93 on #F2F2F7)
// so that verify need not draw a picture again without its texts to tell what a picture
// it knows unchanged was found to have. Absent when the audit did not run.
const std::string contrastHeading = "contrast: ";

std::string contrastSection(const std::vector<layout::Finding>& contrast) {
    std::string out = contrastHeading;
    if (contrast.empty())
        out += "every text meets the ratio it needs\n";
    else
        out +=
            std::to_string(contrast.size()) + (contrast.size() == 1 ? " text under the ratio it needs\n"
                                                                    : " texts under the ratio they need\n");
    for (const layout::Finding& f : contrast)
        out += "  " + f.detail + "\n";
    return out;
}

// An accessibility text as its elements and what the contrast audit found, when it says.
struct AccessibilityRecord {
    std::string_view elements;
    std::optional<std::vector<layout::Finding>> contrast;
};

AccessibilityRecord splitAccessibility(std::string_view text) {
    size_t at = 0;
    if (!text.starts_with(contrastHeading)) {
        at = text.find("\n" + contrastHeading);
        if (at == std::string_view::npos)
            return {text, std::nullopt};
        ++at;
    }
    AccessibilityRecord record{text.substr(0, at), std::vector<layout::Finding>{}};
    std::string_view rest = text.substr(at);
    rest.remove_prefix(std::min(rest.find('\n') + 1, rest.size()));
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        if (!line.starts_with("  "))
            return {record.elements, std::nullopt}; // not ours: the audit runs again
        record.contrast->push_back(
            {layout::Finding::Kind::lowContrast, std::string(line.substr(2)), std::nullopt});
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return record;
}

struct DrawnShot {
    render::Raster raster;
    std::string accessibility;    // the elements, a line each, then what the contrast audit found
    std::string accessibilityPng; // only when asked for
    // Until finish(): what the contrast audit needs, and the findings so far.
    std::unique_ptr<layout::CanvasLayout> layout;
    std::vector<layout::AccessibilityElement> elements;
    std::vector<layout::Finding> losses, audited;
    bool contrastToCome = false;
};

// The shot's findings in their one order (losses, contrast, the other audits), and its
// accessibility text with the contrast audit's, when it ran.
void finish(DrawnShot& drawn, std::optional<std::vector<layout::Finding>> contrast, const Shot& shot,
            const Matrix& matrix, ShotResult& result) {
    std::vector<layout::Finding> findings = std::move(drawn.losses);
    if (contrast)
        findings.insert(findings.end(), contrast->begin(), contrast->end());
    findings.insert(findings.end(), drawn.audited.begin(), drawn.audited.end());
    for (const layout::Finding& f : findings)
        result.findings.push_back(findingLine(matrix, shot, f));
    drawn.accessibility = layout::formatAccessibility(drawn.elements);
    // A detail of more than one line would not read back: such a record audits again.
    if (contrast && std::none_of(contrast->begin(), contrast->end(), [](const layout::Finding& f) {
            return f.detail.find_first_of("\r\n") != std::string::npos;
        }))
        drawn.accessibility += contrastSection(*contrast);
    drawn.contrastToCome = false;
}

// The contrast audit of a drawn shot, when the audits include it.
Result<std::optional<std::vector<layout::Finding>>, HostError> auditContrast(const DrawnShot& drawn,
                                                                             const Matrix& matrix) {
    if (!drawn.contrastToCome)
        return std::optional<std::vector<layout::Finding>>{};
    auto found = render::auditContrast(*drawn.layout, drawn.elements, drawn.raster, matrix.scale);
    if (!found)
        return Failure{HostError{exitSoftware, found.error().message}};
    return std::optional{std::move(found).value()};
}

// The shot drawn, with what it loses and what the audits find. With `contrastLater`, the
// contrast audit waits for the caller (see finish()); otherwise the shot is finished.
Result<DrawnShot, HostError> drawShot(const Shot& shot, ShotLayout& layouts, const Matrix& matrix,
                                      const layout::Audits& audits, bool accessibilityPng, bool contrastLater,
                                      ShotResult& result) {
    auto laidOut = layouts.layOut(shot);
    if (!laidOut)
        return Failure{laidOut.error()};
    // On the heap: the elements point into it, and it moves with the shot.
    auto layout = std::make_unique<layout::CanvasLayout>(std::move(laidOut).value());
    std::vector<layout::Finding> losses = layout::findLosses(*layout);
    auto raster = render::drawRaster(*layout, matrix.scale);
    if (!raster)
        return Failure{HostError{exitSoftware, shot.where + ": " + raster.error().message}};
    // The contrast is read off the picture drawn, not a second drawing of it.
    layout::Audits others = audits;
    others.contrast = false;
    auto audited = auditPresentation(*layout, others, &*raster, matrix.scale);
    if (!audited)
        return Failure{audited.error()};
    DrawnShot out{std::move(*raster),
                  {},
                  {},
                  std::move(layout),
                  std::move(audited->elements),
                  std::move(losses),
                  std::move(audited->findings),
                  audits.contrast};
    if (accessibilityPng) {
        auto picture = drawAccessibilityPng(*out.layout, out.elements, matrix.scale);
        if (!picture)
            return Failure{picture.error()};
        out.accessibilityPng = std::move(picture).value();
    }
    if (!contrastLater) {
        auto contrast = auditContrast(out, matrix);
        if (!contrast)
            return Failure{contrast.error()};
        finish(out, std::move(contrast).value(), shot, matrix, result);
    }
    return out;
}
// The first line where two accessibility texts differ, as "element N: expected …, found …".
std::string firstDifference(std::string_view expected, std::string_view found) {
    size_t line = 1;
    while (true) {
        const size_t a = std::min(expected.find('\n'), expected.size());
        const size_t b = std::min(found.find('\n'), found.size());
        const std::string_view x = expected.substr(0, a), y = found.substr(0, b);
        if (x != y) {
            auto shown = [](std::string_view l) { return l.empty() ? std::string("nothing") : printable(l); };
            return "element " + std::to_string(line) + ": expected " + shown(x) + ", found " + shown(y);
        }
        if (a == expected.size() && b == found.size())
            return {};
        expected.remove_prefix(std::min(a + 1, expected.size()));
        found.remove_prefix(std::min(b + 1, found.size()));
        ++line;
    }
}

Result<std::string, HostError> encodeShot(const Shot& shot, const render::Raster& raster) {
    auto png = render::encodePng(raster);
    if (!png)
        return Failure{HostError{exitSoftware, shot.where + ": " + png.error().message}};
    return std::move(png).value();
}

Status<HostError> writeBelow(const OutputFolder& folder, const std::string& relative, std::string_view bytes,
                             ShotResult& result) {
    if (auto written = folder.put(relative, bytes); !written)
        return written;
    result.files.push_back(relative);
    result.sizes.push_back(pngSize(bytes));
    return {};
}

ShotResult recordShot(const Shot& shot, ShotLayout& layouts, const OutputFolder& folder, const Matrix& matrix,
                      const SnapshotArguments& args, const layout::Audits& audits) {
    ShotResult result;
    auto drawn = drawShot(shot, layouts, matrix, audits, args.accessibility, false, result);
    if (!drawn)
        return {drawn.error().status, drawn.error().message};
    auto png = encodeShot(shot, drawn->raster);
    if (!png)
        return {png.error().status, png.error().message};
    std::vector<std::pair<std::string, std::string_view>> files{
        {shot.path + ".png", *png}, {shot.path + accessibilityText, drawn->accessibility}};
    if (args.accessibility)
        files.emplace_back(shot.path + accessibilityPicture, drawn->accessibilityPng);
    for (const auto& [file, bytes] : files)
        if (auto written = writeBelow(folder, file, bytes, result); !written)
            return {written.error().status, written.error().message};
    result.hash = PictureHash{render::pixelHash(drawn->raster), fileHash(*png)};
    return result;
}

// Where verify reads and writes, and what the references' manifest knows of their pixels.
struct VerifyFolders {
    const Folder& references;
    const OutputFolder& report;
    const std::map<std::string, PictureHash>& hashes;
    // The references' snapshot.json names this version of the tool, whose contrast audit
    // found what their accessibility texts say.
    bool recordedByThisVersion = false;
};

// Whether the reference holds the picture drawn, known without decoding it: the
// manifest says its pixels hash the same, and the file is still the one it describes.
bool knownToMatch(const VerifyFolders& folders, const std::string& file, std::string_view bytes,
                  const render::Raster& drawn) {
    const auto known = folders.hashes.find(file);
    return known != folders.hashes.end() && known->second.file == fileHash(bytes) &&
           known->second.pixels == render::pixelHash(drawn);
}

ShotResult compareShot(const Shot& shot, ShotLayout& layouts, const SnapshotArguments& args,
                       const VerifyFolders& folders, const Matrix& matrix, const layout::Audits& audits) {
    ShotResult result;
    auto drawn = drawShot(shot, layouts, matrix, audits, false, true, result);
    if (!drawn)
        return {drawn.error().status, drawn.error().message};
    const render::Raster* raster = &drawn->raster;
    const std::string file = shot.path + ".png";
    auto fail = [&](const HostError& e) { return ShotResult{e.status, e.message}; };
    auto auditNow = [&]() -> Status<HostError> {
        auto contrast = auditContrast(*drawn, matrix);
        if (!contrast)
            return Failure{contrast.error()};
        finish(*drawn, std::move(contrast).value(), shot, matrix, result);
        return {};
    };
    // Without a reference to compare with, the actual picture alone goes to the report
    // (and what a screen reader says of it, so that accept takes both).
    auto withoutReference = [&](Outcome outcome, std::string reason) {
        if (auto audited = auditNow(); !audited)
            return fail(audited.error());
        result.outcome = outcome;
        result.reason = std::move(reason);
        auto png = encodeShot(shot, *raster);
        if (!png)
            return fail(png.error());
        if (auto w = writeBelow(folders.report, "actual/" + file, *png, result); !w)
            return fail(w.error());
        const std::string text = "actual/" + shot.path + accessibilityText;
        if (auto w = folders.report.put(text, drawn->accessibility); !w)
            return fail(w.error());
        result.texts.push_back(text);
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
    // What a screen reader says is compared whatever the pixels do, when the references
    // have it (a record of an earlier version may not, and then the pixels decide).
    const std::string textFile = shot.path + accessibilityText;
    auto referenceText = folders.references.read(textFile);
    const bool hasText = referenceText && *referenceText;
    AccessibilityRecord recorded = hasText ? splitAccessibility(**referenceText) : AccessibilityRecord{};
    if (hasText)
        result.accessibilityChange =
            firstDifference(recorded.elements, layout::formatAccessibility(drawn->elements));
    const bool matches = knownToMatch(folders, file, referencePng, *raster);
    // A picture known unchanged, with the same elements, was found what its record says it
    // was: the picture without its texts need not be drawn again to know.
    if (matches && hasText && result.accessibilityChange.empty() && recorded.contrast &&
        drawn->contrastToCome && folders.recordedByThisVersion)
        finish(*drawn, std::move(recorded.contrast), shot, matrix, result);
    else if (auto audited = auditNow(); !audited)
        return fail(audited.error());
    if (!result.accessibilityChange.empty()) {
        result.outcome = differs;
        for (const auto& [folder, bytes] :
             {std::pair<const char*, std::string_view>{"reference/", **referenceText},
              {"actual/", drawn->accessibility}}) {
            if (auto w = folders.report.put(folder + textFile, bytes); !w)
                return fail(w.error());
            result.texts.push_back(folder + textFile);
        }
    }
    if (matches)
        return result;
    // A reference that claims far more pixels than any canvas has is not decoded.
    const std::string shownPath = folders.references.pathOf(file);
    if (std::string problem = pngHeaderProblem(referencePng); !problem.empty())
        return withoutReference(unreadable, "'" + shownPath + "': " + problem);
    auto reference = render::decodePng(referencePng);
    if (!reference)
        return withoutReference(unreadable, "'" + shownPath + "': " + reference.error().message);
    const render::RgbaImage& referenceImage = *reference;
    // The pixels a PNG of the drawing would hold, without encoding one.
    const render::RgbaImage actual = render::toRgba(*raster);
    const render::PixelComparison comparison = render::comparePixels(referenceImage, actual, args.tolerance);
    result.differingPixels = comparison.differingPixels;
    result.largestDifference = comparison.largestDifference;
    result.sameSize = comparison.sameSize;
    if (comparison.matches(args.maxDifferingPixels))
        return result;
    result.outcome = differs;
    auto png = encodeShot(shot, *raster);
    if (!png)
        return fail(png.error());
    auto diff = render::encodeRgbaPng(render::diffImage(referenceImage, actual, args.tolerance));
    if (!diff)
        return {exitSoftware, shot.where + ": " + diff.error().message};
    for (const auto& [folder, bytes] : {std::pair<const char*, std::string_view>{"reference/", referencePng},
                                        {"actual/", *png},
                                        {"diff/", *diff}})
        if (auto w = writeBelow(folders.report, folder + file, bytes, result); !w)
            return fail(w.error());
    // What the audits found goes with the picture, so that accept keeps them together.
    if (result.accessibilityChange.empty()) {
        if (auto w = folders.report.put("actual/" + textFile, drawn->accessibility); !w)
            return fail(w.error());
        result.texts.push_back("actual/" + textFile);
    }
    return result;
}

ShotResult verifyShot(const Shot& shot, ShotLayout& layouts, const SnapshotArguments& args,
                      const VerifyFolders& folders, const Matrix& matrix, const layout::Audits& audits) {
    const auto start = std::chrono::steady_clock::now();
    ShotResult result = compareShot(shot, layouts, args, folders, matrix, audits);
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
        // An accessibility picture goes with its picture, which verify compares.
        if (!folder && isSnapshotPicture(name))
            pictures.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

int runRecord(CommandContext& context, const SnapshotArguments& args) {
    if (auto apart = separateFolders("--out", args.out, "--cases", args.matrix.casesFolder); !apart)
        return report(context.io, apart.error());
    auto audits = parseAudits(args.audits);
    if (!audits)
        return report(context.io, audits.error());
    auto matrix = buildMatrix(context, args.matrix);
    if (!matrix)
        return report(context.io, matrix.error());
    auto opened =
        OutputFolder::open(args.out, RunKind::record, shardManifestName(matrix->shard, matrix->shards));
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;
    const Loudness loudness{args.loudness.quiet || context.io.quiet, args.loudness.verbose};
    Progress progress{context.io, matrix->mine.size(), loudness.quiet};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) {
            return recordShot(shot, layouts, folder, *matrix, args, *audits);
        },
        [&](const Shot& shot) { progress.step(shot.where); });
    progress.finish();
    if (!results)
        return report(context.io, results.error());
    for (const ShotResult& r : *results) {
        if (r.status != exitOk)
            return report(context.io, {r.status, r.error});
        // The hashes are the picture's: its accessibility text and picture go unhashed.
        for (const std::string& file : r.files)
            folder.noteWritten(file, isSnapshotPicture(file) ? r.hash : std::nullopt);
    }
    printFindings(context.io.err, *matrix, *results, loudness);
    if (auto w = folder.write(provenanceName,
                              provenanceJson(provenanceOf(*matrix, args.matrix, provenanceRows(context))));
        !w)
        return report(context.io, w.error());
    // Another shard's pictures stay; what no case renders any more goes, from this
    // shard's last run and from a merged record alike.
    std::set<std::string> whole;
    for (const Shot& shot : matrix->shots)
        for (const std::string& suffix : {std::string(".png"), accessibilityText, accessibilityPicture})
            whole.insert(shot.path + suffix);
    if (matrix->shards > 1) {
        auto merged = readManifest(folder.folder(), manifestName, RunKind::record);
        if (!merged)
            return report(context.io, merged.error());
        for (const std::string& file : merged->value_or(Manifest{}).files)
            if ((file.ends_with(".png") || file.ends_with(accessibilityText)) && !whole.count(file))
                folder.folder().removeRegularFile(file);
    }
    if (auto finished = folder.finish([&](const std::string& file) { return whole.count(file) > 0; });
        !finished)
        return report(context.io, finished.error());
    context.io.out << "recorded " << results->size() << " snapshots in " << args.out << "\n";
    return exitOk;
}

// The matrix verify renders: the options given, the rest from how the references were
// recorded; what to say first about where the two differ; and whether this version of
// the tool recorded them.
struct FollowedMatrix {
    MatrixOptions options;
    std::vector<std::string> notes;
    bool sameTool = false;
};

Result<FollowedMatrix, HostError> followedMatrix(const CommandContext& context, const Folder& references,
                                                 MatrixOptions options, const std::vector<VersionRow>& now) {
    auto text = references.read(provenanceName);
    if (!text)
        return Failure{text.error()};
    if (!*text)
        return FollowedMatrix{options,
                              {"note: " + printable(references.pathOf(provenanceName)) +
                               " is missing: the matrix comes from the options alone"}};
    auto recorded = readProvenance(**text, references.pathOf(provenanceName));
    if (!recorded)
        return Failure{recorded.error()};
    std::vector<std::string> notes = followRecord(*recorded, options, context, now);
    auto tool = [](const std::vector<VersionRow>& rows) {
        auto it =
            std::find_if(rows.begin(), rows.end(), [](const VersionRow& r) { return r.group == "tool"; });
        return it == rows.end() ? std::string() : it->name + " " + it->value;
    };
    const bool sameTool = !tool(now).empty() && tool(recorded->rows) == tool(now);
    return FollowedMatrix{std::move(options), std::move(notes), sameTool};
}

// What the references' manifests know of their pixels: the whole record's, and the
// shard's own when one recorded there. A picture they disagree on, or a manifest that
// cannot be read, is left to be decoded.
std::map<std::string, PictureHash> knownHashes(const Folder& references, const std::string& shardManifest) {
    std::map<std::string, PictureHash> known;
    std::set<std::string> disputed;
    for (const std::string& name : std::set<std::string>{manifestName, shardManifest}) {
        auto manifest = readManifest(references, name, RunKind::record);
        if (!manifest || !*manifest)
            continue;
        for (const auto& [file, hash] : (*manifest)->hashes)
            if (auto [at, added] = known.emplace(file, hash); !added && !(at->second == hash))
                disputed.insert(file);
    }
    for (const std::string& file : disputed)
        known.erase(file);
    return known;
}

Verdict verdictOf(const Shot& shot, const Matrix& matrix, const ShotResult& r) {
    const std::string& point = matrix.points[shot.point].folder;
    Verdict v{shot.path + ".png", matrix.cases[shot.caseIndex].widget, point,
              point.empty() ? shot.path : shot.path.substr(point.size() + 1), Outcome(r.outcome)};
    v.differingPixels = r.differingPixels;
    v.largestDifference = r.largestDifference;
    v.sameSize = r.sameSize;
    v.reason = r.reason;
    v.accessibilityChange = r.accessibilityChange;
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
    const std::vector<VersionRow> now = provenanceRows(context);
    auto followed = followedMatrix(context, *referenceFolder, args.matrix, now);
    if (!followed)
        return report(context.io, followed.error());
    const auto& [options, notes, sameTool] = *followed;
    for (const std::string& note : notes)
        context.io.out << note << "\n";
    auto matrix = buildMatrix(context, options);
    if (!matrix)
        return report(context.io, matrix.error());
    auto opened = OutputFolder::open(args.report, RunKind::report);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& folder = *opened;
    const std::map<std::string, PictureHash> hashes =
        knownHashes(*referenceFolder, shardManifestName(matrix->shard, matrix->shards));
    const VerifyFolders folders{*referenceFolder, folder, hashes, sameTool};
    auto audits = parseAudits(args.audits);
    if (!audits)
        return report(context.io, audits.error());
    const Loudness loudness{args.loudness.quiet || context.io.quiet, args.loudness.verbose};
    Progress progress{context.io, matrix->mine.size(), loudness.quiet};
    auto results = runShots(
        *matrix,
        [&](const Shot& shot, ShotLayout& layouts) {
            return verifyShot(shot, layouts, args, folders, *matrix, *audits);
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
        for (const std::string& file : r.texts)
            folder.noteWritten(file);
        const Shot& shot = matrix->shots[matrix->mine[i]];
        verdicts.push_back(verdictOf(shot, *matrix, r));
    }
    printFindings(context.io.err, *matrix, *results, loudness);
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
    facts.properties = provenanceProperties(provenanceOf(*matrix, options, now));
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

void addAuditOption(CLI::App& command, SnapshotArguments& args) {
    command.add_option("--audit", args.audits, auditHelp);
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
    addLoudnessOptions(*record, args->loudness);
    addAuditOption(*record, *args);
    record->add_flag("--accessibility", args->accessibility,
                     "write each picture's accessibility picture too (<name>.accessibility.png: each element "
                     "outlined and numbered, with a legend of what a screen reader says, in order)");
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
    addLoudnessOptions(*verify, args->loudness);
    addAuditOption(*verify, *args);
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
