#include "host/snapshot/OutputFolder.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace host {

namespace fs = std::filesystem;

namespace {

// A manifest's first two lines. Manifests of earlier versions have the first alone.
constexpr std::string_view header =
    "# written by mavelo-widgets; files listed here are replaced or removed by its next run";
constexpr std::string_view kindPrefix = "# kind: ";

std::string_view nameOf(RunKind kind) {
    switch (kind) {
    case RunKind::record:
        return "record";
    case RunKind::preview:
        return "preview";
    case RunKind::report:
        return "report";
    }
    return "";
}

// Only names our own runs write: relative, no "..", no hidden parts.
bool plainRelative(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return false;
    for (const auto& part : fs::path(path))
        if (part.empty() || part.string().front() == '.')
            return false;
    return true;
}

// Whether a run of this kind writes a file of that name: whatever else a manifest
// lists is never acted on.
bool writtenBy(RunKind kind, const std::string& path) {
    switch (kind) {
    case RunKind::record:
        return path.ends_with(".png") || path.ends_with(accessibilityTextSuffix) || path == "snapshot.json";
    case RunKind::preview:
        return path == "index.html" || path.ends_with(".png") || path.ends_with(".svg");
    case RunKind::report:
        return path == "index.html" || path == "junit.xml" ||
               ((path.starts_with("reference/") || path.starts_with("actual/") ||
                 path.starts_with("diff/")) &&
                (path.ends_with(".png") || path.ends_with(accessibilityTextSuffix)));
    }
    return false;
}

// A path's parts once made absolute with its links followed (as far as it exists).
std::vector<std::string> resolvedParts(const std::string& path) {
    std::error_code ec;
    fs::path resolved = fs::absolute(path, ec);
    if (!ec) {
        fs::path canonical = fs::weakly_canonical(resolved, ec);
        resolved = ec ? resolved.lexically_normal() : canonical;
    }
    std::vector<std::string> parts;
    for (const fs::path& part : resolved)
        if (!part.empty())
            parts.push_back(part.string());
    return parts;
}

} // namespace

Status<HostError> separateFolders(std::string_view outputOption, const std::string& output,
                                  std::string_view inputOption, const std::string& input) {
    if (input.empty())
        return {};
    const std::vector<std::string> out = resolvedParts(output), in = resolvedParts(input);
    const size_t common = std::min(out.size(), in.size());
    if (!std::equal(out.begin(), out.begin() + ptrdiff_t(common), in.begin()))
        return {};
    const char* relation = out.size() == in.size()  ? "' is the same folder as "
                           : out.size() > in.size() ? "' is inside "
                                                    : "' holds ";
    return Failure{HostError{exitUsage, std::string(outputOption) + " '" + output + relation +
                                            std::string(inputOption) + " '" + input +
                                            "': a run never writes among the files it reads"}};
}

std::string shardManifestName(size_t shard, size_t shards) {
    return shards <= 1 ? std::string(manifestName)
                       : "manifest-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".txt";
}

namespace {

struct ManifestLines {
    std::vector<std::string> files;
    std::map<std::string, PictureHash> hashes;
    bool ours = false; // of this kind of run: its files may be removed
};

// A line after the header: a name, and after a tab what its pixels hash to.
void addLine(ManifestLines& manifest, const std::string& line) {
    const size_t tab = line.find('\t');
    std::string name = line.substr(0, tab);
    if (!plainRelative(name))
        return;
    if (tab != std::string::npos)
        if (auto hash = parsePictureHash(std::string_view(line).substr(tab + 1)))
            manifest.hashes[name] = *hash;
    manifest.files.push_back(std::move(name));
}

// A manifest's text read as a run of `kind` sees it; `shown` names it in a failure.
Result<ManifestLines, HostError> parseManifest(const std::string& text, const std::string& shown,
                                               RunKind kind) {
    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    const std::string expected = std::string(kindPrefix).append(nameOf(kind));
    if (first != header)
        return Failure{HostError{exitCantCreate, "cannot write '" + shown +
                                                     "': the file there is not a manifest of mavelo-widgets; "
                                                     "move it away or choose another folder"}};
    if (second.starts_with(kindPrefix) && second != expected)
        return Failure{HostError{exitCantCreate, "cannot write '" + shown + "': the manifest there is of a " +
                                                     second.substr(kindPrefix.size()) + " run, not a " +
                                                     std::string(nameOf(kind)) +
                                                     " run; choose another folder"}};
    // A manifest without a kind came from an earlier version: it is replaced, and what
    // it lists stays, since it may be another kind of run's.
    ManifestLines manifest;
    manifest.ours = second == expected;
    if (!second.starts_with(kindPrefix))
        addLine(manifest, second);
    for (std::string line; std::getline(lines, line);)
        addLine(manifest, line);
    return manifest;
}

} // namespace

Result<std::optional<Manifest>, HostError> readManifest(const Folder& folder, const std::string& name,
                                                        RunKind kind) {
    auto text = folder.read(name);
    if (!text)
        return Failure{HostError{exitCantCreate, text.error().message}};
    if (!*text)
        return std::optional<Manifest>{};
    auto parsed = parseManifest(**text, folder.pathOf(name), kind);
    if (!parsed)
        return Failure{parsed.error()};
    Manifest manifest;
    for (std::string& file : parsed->files)
        if (parsed->ours && writtenBy(kind, file)) {
            if (auto hash = parsed->hashes.find(file); hash != parsed->hashes.end())
                manifest.hashes.insert(*hash);
            manifest.files.push_back(std::move(file));
        }
    return std::optional{std::move(manifest)};
}

Result<OutputFolder, HostError> OutputFolder::open(const std::string& root, RunKind kind,
                                                   const std::string& manifest) {
    auto opened = Folder::open(root, true);
    if (!opened)
        return Failure{opened.error()};
    OutputFolder folder(std::move(opened).value(), kind, manifest);
    auto text = folder.folder_.read(manifest);
    if (!text)
        return Failure{HostError{exitCantCreate, text.error().message}};
    if (!*text)
        return folder;
    auto parsed = parseManifest(**text, folder.pathOf(manifest), kind);
    if (!parsed)
        return Failure{parsed.error()};
    folder.previousIsOurs_ = parsed->ours;
    folder.previous_ = std::move(parsed->files);
    folder.previousHashes_ = std::move(parsed->hashes);
    return folder;
}

bool OutputFolder::removeListed(const std::string& relative) {
    const auto listed = std::find(previous_.begin(), previous_.end(), relative);
    if (listed == previous_.end() || !previousIsOurs_ || !writtenBy(kind_, relative))
        return false;
    folder_.removeRegularFile(relative);
    previous_.erase(listed);
    return true;
}

Status<HostError> OutputFolder::put(const std::string& relative, std::string_view contents) const {
    return folder_.write(relative, contents, Sync::later);
}

Status<HostError> OutputFolder::write(const std::string& relative, std::string_view contents,
                                      std::optional<PictureHash> hash) {
    if (auto written = put(relative, contents); !written)
        return written;
    noteWritten(relative, hash);
    return {};
}

void OutputFolder::noteWritten(const std::string& relative, std::optional<PictureHash> hash) {
    written_.insert(relative);
    if (hash)
        hashes_[relative] = *hash;
    else
        hashes_.erase(relative);
}

Status<HostError> OutputFolder::finish(const std::function<bool(const std::string&)>& keep) {
    std::set<std::string> listed = written_;
    std::map<std::string, PictureHash> hashes = hashes_;
    for (const std::string& old : previous_) {
        if (written_.count(old) || !writtenBy(kind_, old))
            continue;
        if (keep && keep(old)) {
            // A shard's manifest lists its own files alone.
            if (manifest_ == manifestName && folder_.isRegularFile(old)) {
                listed.insert(old);
                if (auto hash = previousHashes_.find(old); hash != previousHashes_.end())
                    hashes.insert(*hash);
            }
        } else if (previousIsOurs_) {
            folder_.removeRegularFile(old);
        }
    }
    std::string manifest =
        std::string(header) + "\n" + std::string(kindPrefix) + std::string(nameOf(kind_)) + "\n";
    for (const std::string& path : listed) {
        manifest += path;
        if (auto hash = hashes.find(path); hash != hashes.end())
            manifest += "\t" + formatPictureHash(hash->second);
        manifest += "\n";
    }
    if (auto written = folder_.write(manifest_, manifest, Sync::later); !written)
        return written;
    // One sync for every file of the run.
    return folder_.sync();
}

} // namespace host
