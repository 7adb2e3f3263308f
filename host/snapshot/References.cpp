#include "host/snapshot/References.hpp"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <memory>
#include <set>

#include "host/io/Files.hpp"
#include "host/io/Terminal.hpp"
#include "host/snapshot/OutputFolder.hpp"
#include "host/snapshot/Provenance.hpp"

namespace host {

namespace {

namespace fs = std::filesystem;

struct MergeArguments {
    std::string into;
    std::vector<std::string> shards;
};

struct AcceptArguments {
    std::string report;
    std::string into;
    std::string only;
};

// One shard's record: where it is, which of how many, and what its manifest lists.
struct Shard {
    size_t folder = 0;
    size_t index = 0, count = 0;
    Manifest manifest;

    // What the shard's manifest says a picture hashes to (verify checks the file against it).
    std::optional<PictureHash> hashOf(const std::string& file) const {
        const auto hash = manifest.hashes.find(file);
        return hash == manifest.hashes.end() ? std::nullopt : std::optional(hash->second);
    }
};

// "manifest-K-of-N.txt" read as K and N; none for any other name.
std::optional<std::pair<size_t, size_t>> shardOf(const std::string& name) {
    size_t k = 0, n = 0;
    int end = 0;
    // NOLINTNEXTLINE(cert-err34-c): the name is checked whole below, by writing it back.
    if (std::sscanf(name.c_str(), "manifest-%zu-of-%zu.txt%n", &k, &n, &end) != 2 ||
        end != int(name.size()) || k < 1 || k > n || shardManifestName(k, n) != name)
        return std::nullopt;
    return std::pair{k, n};
}

// The shard manifests directly in a folder, as regular files (a link is not followed).
std::vector<std::string> shardManifests(const std::string& root) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::regular &&
            shardOf(it->path().filename().string()))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The first value in which two records differ, "" when none does.
std::string firstDifference(const Provenance& a, const Provenance& b) {
    const auto left = provenanceProperties(a), right = provenanceProperties(b);
    for (const auto& property : left) {
        const std::string& name = property.first;
        auto other = std::find_if(right.begin(), right.end(), [&](const auto& p) { return p.first == name; });
        if (other == right.end() || other->second != property.second) {
            std::string difference = name;
            difference.append(" (").append(property.second).append(" and ");
            difference.append(other == right.end() ? "none" : other->second).append(")");
            return difference;
        }
    }
    if (right.size() != left.size())
        return "the versions and fonts listed";
    return {};
}

int runMerge(CommandContext& context, const MergeArguments& args) {
    std::vector<Folder> folders;
    std::vector<Shard> shards;
    std::optional<Provenance> matrix;
    std::string matrixText, matrixFrom;
    for (const std::string& path : args.shards) {
        auto folder = Folder::open(path, false);
        if (!folder)
            return report(context.io, folder.error());
        const std::vector<std::string> manifests = shardManifests(path);
        if (manifests.empty())
            return report(context.io, {exitNoInput, "'" + printable(path) +
                                                        "' holds no shard's manifest (manifest-K-of-N.txt, "
                                                        "written by snapshot record --shard K/N)"});
        auto text = folder->read(provenanceName);
        if (!text)
            return report(context.io, text.error());
        const std::string shown = folder->pathOf(provenanceName);
        if (!*text)
            return report(context.io, {exitNoInput, "'" + printable(shown) +
                                                        "': no such file (written by "
                                                        "snapshot record)"});
        auto recorded = readProvenance(**text, shown);
        if (!recorded)
            return report(context.io, recorded.error());
        if (!matrix) {
            matrix = *recorded;
            matrixText = **text;
            matrixFrom = shown;
        } else if (std::string difference = firstDifference(*matrix, *recorded); !difference.empty()) {
            return report(context.io,
                          {exitDataError, "'" + printable(matrixFrom) + "' and '" + printable(shown) +
                                              "' record different matrices: " + printable(difference)});
        }
        for (const std::string& name : manifests) {
            const auto [k, n] = *shardOf(name);
            auto listed = readManifest(*folder, name, RunKind::record);
            if (!listed)
                return report(context.io, listed.error());
            shards.push_back({folders.size(), k, n, listed->value_or(Manifest{})});
        }
        folders.push_back(std::move(folder).value());
    }
    // Every shard of one split, each once.
    const size_t count = shards.front().count;
    std::map<size_t, const Shard*> byIndex;
    for (const Shard& shard : shards) {
        if (shard.count != count)
            return report(context.io,
                          {exitDataError, "shards of different splits: " + shardManifestName(1, count) +
                                              " and " + shardManifestName(shard.index, shard.count)});
        if (!byIndex.emplace(shard.index, &shard).second)
            return report(context.io, {exitDataError, "shard " + std::to_string(shard.index) + " of " +
                                                          std::to_string(count) + " is given twice"});
    }
    for (size_t k = 1; k <= count; ++k)
        if (!byIndex.count(k))
            return report(context.io, {exitDataError, "shard " + std::to_string(k) + " of " +
                                                          std::to_string(count) + " is missing"});

    auto opened = OutputFolder::open(args.into, RunKind::record);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& into = *opened;
    std::error_code ec;
    size_t pictures = 0;
    for (const auto& [k, shard] : byIndex) {
        const Folder& from = folders[shard->folder];
        const bool same = fs::equivalent(from.path(), into.root(), ec);
        for (const std::string& file : shard->manifest.files) {
            if (file == provenanceName)
                continue;
            pictures += isSnapshotPicture(file) ? 1 : 0;
            if (same && into.folder().isRegularFile(file)) {
                into.noteWritten(file, shard->hashOf(file));
                continue;
            }
            auto bytes = from.read(file);
            if (!bytes)
                return report(context.io, bytes.error());
            if (!*bytes)
                return report(context.io, {exitNoInput, "'" + printable(from.pathOf(file)) + "': listed in " +
                                                            shardManifestName(k, count) + " but missing"});
            if (auto written = into.write(file, **bytes, shard->hashOf(file)); !written)
                return report(context.io, written.error());
        }
    }
    if (auto written = into.write(provenanceName, matrixText); !written)
        return report(context.io, written.error());
    // What the last merged manifest lists and no shard wrote goes: a case removed since.
    if (auto finished = into.finish(); !finished)
        return report(context.io, finished.error());
    context.io.out << "merged " << count << " shards, " << pictures << " snapshots, into "
                   << printable(args.into) << "\n";
    return exitOk;
}

int runAccept(CommandContext& context, const AcceptArguments& args) {
    if (auto apart = separateFolders("--into", args.into, "--report", args.report); !apart)
        return report(context.io, apart.error());
    auto reportFolder = Folder::open(args.report, false);
    if (!reportFolder)
        return report(context.io, reportFolder.error());
    auto listed = readManifest(*reportFolder, manifestName, RunKind::report);
    if (!listed)
        return report(context.io, listed.error());
    if (!*listed)
        return report(context.io, {exitNoInput, "'" + printable(reportFolder->pathOf(manifestName)) +
                                                    "': no such file (written by snapshot verify)"});
    // A failure left its actual picture; an orphan only a copy of its reference.
    std::set<std::string> actual, orphans;
    for (const std::string& file : (*listed)->files)
        if (file.starts_with("actual/"))
            actual.insert(file.substr(7));
    for (const std::string& file : (*listed)->files)
        if (file.starts_with("reference/") && !actual.count(file.substr(10)))
            orphans.insert(file.substr(10));
    // What a screen reader says of a picture goes with the picture, and is not counted apart.
    auto pictureOf = [&](const std::string& file) {
        return file.ends_with(accessibilityTextSuffix)
                   ? file.substr(0, file.size() - accessibilityTextSuffix.size()) + ".png"
                   : file;
    };
    auto chosen = [&](const std::string& file) {
        return args.only.empty() || ::fnmatch(args.only.c_str(), pictureOf(file).c_str(), 0) == 0;
    };

    auto opened = OutputFolder::open(args.into, RunKind::record);
    if (!opened)
        return report(context.io, opened.error());
    OutputFolder& into = *opened;
    std::set<std::string> taken; // the pictures whose pixels or text were taken
    size_t removed = 0;
    for (const std::string& file : actual) {
        if (!chosen(file))
            continue;
        auto bytes = reportFolder->read("actual/" + file);
        if (!bytes)
            return report(context.io, bytes.error());
        if (!*bytes)
            return report(context.io, {exitNoInput, "'" + printable(reportFolder->pathOf("actual/" + file)) +
                                                        "': listed in the report's manifest but missing"});
        if (auto written = into.write(file, **bytes, pictureHashOfPng(**bytes)); !written)
            return report(context.io, written.error());
        taken.insert(pictureOf(file));
    }
    std::vector<std::string> notOurs;
    for (const std::string& file : orphans) {
        if (!chosen(file))
            continue;
        if (into.removeListed(file))
            ++removed;
        else if (into.folder().isRegularFile(file))
            notOurs.push_back(file);
    }
    const size_t accepted = taken.size();
    // Everything else the references' manifest lists stays listed.
    if (auto finished = into.finish([](const std::string&) { return true; }); !finished)
        return report(context.io, finished.error());
    for (const std::string& file : context.io.quiet ? std::vector<std::string>() : notOurs)
        context.io.err << "warning: orphan: " << printable(into.pathOf(file))
                       << ": left in place: snapshot record did not write it\n";
    context.io.out << "accepted " << accepted << (accepted == 1 ? " picture" : " pictures") << ", removed "
                   << removed << (removed == 1 ? " orphan" : " orphans") << " in " << printable(args.into)
                   << "\n";
    return exitOk;
}

} // namespace

std::vector<Command> addReferenceCommands(CLI::App& snapshot, CommandContext& context) {
    auto merge = std::make_shared<MergeArguments>();
    CLI::App* mergeApp = snapshot.add_subcommand(
        "merge",
        "Join the folders shards recorded apart (each with its manifest-K-of-N.txt) into one reference "
        "folder with one manifest; refuses shards of different matrices or an incomplete split");
    mergeApp
        ->add_option("--into", merge->into, "reference folder to write (may be one of the shards' folders)")
        ->required();
    mergeApp->add_option("folders", merge->shards, "folders the shards were recorded into")->required();

    auto accept = std::make_shared<AcceptArguments>();
    CLI::App* acceptApp = snapshot.add_subcommand(
        "accept", "Take the actual pictures of a verify report's failures as the references, and remove the "
                  "orphans it lists; each file is replaced whole, and the manifest follows");
    acceptApp->add_option("--report", accept->report, "folder snapshot verify wrote its report to")
        ->required();
    acceptApp->add_option("--into", accept->into, "reference folder (from snapshot record)")->required();
    acceptApp->add_option("--only", accept->only,
                          "accept only pictures whose path matches this pattern, e.g. 'de_DE*/workout/*'");
    addQuietFlag(*acceptApp, context.io);
    return {{mergeApp, [&context, merge] { return runMerge(context, *merge); }},
            {acceptApp, [&context, accept] { return runAccept(context, *accept); }}};
}

} // namespace host
