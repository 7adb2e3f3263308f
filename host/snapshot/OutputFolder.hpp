#pragma once
// A folder a run writes many files into: each file whole under a temporary name and
// renamed into place, one sync of the file system at the end, and a manifest of what
// the run wrote. Files an earlier run of the same kind listed in its manifest and this
// run did not write are removed; nothing else in the folder is ever touched, and
// nothing outside it: every file is reached from the folder without following a link.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/Host.hpp"
#include "host/io/Files.hpp"

namespace host {

inline constexpr const char* manifestName = "manifest.txt";

// What a run writes: its manifest says which, and a run acts only on a manifest of its
// own kind, and only on the names a run of that kind writes.
enum class RunKind { record, preview, report };

// A usage error when the folder an option names for output is the one another names
// for input, is inside it or holds it (links followed): a run never writes among the
// files it reads. An empty input names no folder.
Status<HostError> separateFolders(std::string_view outputOption, const std::string& output,
                                  std::string_view inputOption, const std::string& input);

class OutputFolder {
  public:
    // Makes and opens the folder, and reads the manifest an earlier run left there.
    // Fails with exitCantCreate when the folder cannot be made, or when a file named
    // like the manifest is there that a run of this kind did not write: it is not ours
    // to replace.
    static Result<OutputFolder, HostError> open(const std::string& root, RunKind kind);

    const std::string& root() const { return folder_.path(); }
    std::string pathOf(const std::string& relative) const { return folder_.pathOf(relative); }

    // Writes `relative` below the root, creating the folders it needs; from any thread.
    // The caller counts it with noteWritten.
    Status<HostError> put(const std::string& relative, std::string_view contents) const;
    // Writes and counts a file.
    Status<HostError> write(const std::string& relative, std::string_view contents);
    void noteWritten(const std::string& relative) { written_.insert(relative); }

    // Removes what the last run listed and this one did not (keeping what `keep`
    // accepts: another shard's files), writes the manifest and syncs.
    Status<HostError> finish(const std::function<bool(const std::string&)>& keep = {});

  private:
    OutputFolder(Folder folder, RunKind kind) : folder_(std::move(folder)), kind_(kind) {}
    Folder folder_;
    RunKind kind_;
    std::vector<std::string> previous_; // what the last run's manifest lists
    bool previousIsOurs_ = false;       // whether its files may be removed
    std::set<std::string> written_;
};

} // namespace host
