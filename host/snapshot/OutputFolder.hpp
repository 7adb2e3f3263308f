#pragma once
// A folder a run writes many files into: each file whole under a temporary name and
// renamed into place, one sync of the file system at the end, and a manifest of what
// the run wrote. Files an earlier run of the same kind listed in its manifest and this
// run did not write are removed; nothing else in the folder is ever touched, and
// nothing outside it: every file is reached from the folder without following a link.
// A record's manifest also says what each picture's pixels hash to (PictureHash.hpp).
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/Host.hpp"
#include "host/io/Files.hpp"
#include "host/snapshot/PictureHash.hpp"

namespace host {

// Beside a snapshot's picture: what a screen reader says of it (always) and its
// accessibility picture (when asked for). Neither counts as a snapshot of its own.
inline constexpr std::string_view accessibilityTextSuffix = ".accessibility.txt";
inline constexpr std::string_view accessibilityPictureSuffix = ".accessibility.png";
inline bool isSnapshotPicture(std::string_view file) {
    return file.ends_with(".png") && !file.ends_with(accessibilityPictureSuffix);
}

inline constexpr const char* manifestName = "manifest.txt";

// What a run writes: its manifest says which, and a run acts only on a manifest of its
// own kind, and only on the names a run of that kind writes.
enum class RunKind { record, preview, report };

// A usage error when the folder an option names for output is the one another names
// for input, is inside it or holds it (links followed): a run never writes among the
// files it reads. An empty input names no folder.
Status<HostError> separateFolders(std::string_view outputOption, const std::string& output,
                                  std::string_view inputOption, const std::string& input);

// The manifest a shard of a record writes: "manifest-2-of-4.txt"; the whole
// matrix's (one shard of one, or shards merged) is manifest.txt.
std::string shardManifestName(size_t shard, size_t shards);

// What a manifest lists: its files, and for each picture a record wrote, what its
// pixels hash to (an earlier version's record says nothing of them).
struct Manifest {
    std::vector<std::string> files;
    std::map<std::string, PictureHash> hashes;
};

// The files a manifest of `kind` in `folder` lists (only names a run of that kind
// writes; nothing for an earlier version's manifest, which names no kind); none when
// there is no such file. Fails with exitCantCreate when the file
// there is not a manifest of ours or is of another kind.
Result<std::optional<Manifest>, HostError> readManifest(const Folder& folder, const std::string& name,
                                                        RunKind kind);

class OutputFolder {
  public:
    // Makes and opens the folder, and reads the manifest an earlier run left there.
    // Fails with exitCantCreate when the folder cannot be made, or when a file named
    // like the manifest is there that a run of this kind did not write: it is not ours
    // to replace.
    static Result<OutputFolder, HostError> open(const std::string& root, RunKind kind,
                                                const std::string& manifest = manifestName);

    const std::string& root() const { return folder_.path(); }
    std::string pathOf(const std::string& relative) const { return folder_.pathOf(relative); }

    // Writes `relative` below the root, creating the folders it needs; from any thread.
    // The caller counts it with noteWritten.
    Status<HostError> put(const std::string& relative, std::string_view contents) const;
    // Writes and counts a file; the manifest gives a picture's hash beside its name.
    Status<HostError> write(const std::string& relative, std::string_view contents,
                            std::optional<PictureHash> hash = {});
    void noteWritten(const std::string& relative, std::optional<PictureHash> hash = {});

    // Removes what the last run listed and this one did not (keeping what `keep`
    // accepts: another shard's files, listed again unless this is a shard's manifest),
    // writes the manifest and syncs.
    Status<HostError> finish(const std::function<bool(const std::string&)>& keep = {});

    const Folder& folder() const { return folder_; }
    // What the last run's manifest listed.
    const std::vector<std::string>& previous() const { return previous_; }
    // Removes a file the last run listed (and no other), and drops it from the manifest.
    // False when it was not listed there.
    bool removeListed(const std::string& relative);

  private:
    OutputFolder(Folder folder, RunKind kind, std::string manifest)
        : folder_(std::move(folder)), kind_(kind), manifest_(std::move(manifest)) {}
    Folder folder_;
    RunKind kind_;
    std::string manifest_;
    std::vector<std::string> previous_; // what the last run's manifest lists
    std::map<std::string, PictureHash> previousHashes_;
    bool previousIsOurs_ = false; // whether its files may be removed
    std::set<std::string> written_;
    std::map<std::string, PictureHash> hashes_; // of what this run wrote
};

} // namespace host
