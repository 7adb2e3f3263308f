#pragma once
// A folder a run writes many files into: each file whole under a temporary name and
// renamed into place, one sync of the file system at the end, and a manifest of what
// the run wrote. Files an earlier run listed in its manifest and this run did not
// write are removed; files the manifests never named are never touched.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/Host.hpp"

namespace platform::host {

inline constexpr const char* manifestName = "manifest.txt";

// The paths a manifest lists, relative to its folder; empty when there is none. A
// line that is not a plain relative path below the folder is skipped.
std::vector<std::string> readManifest(const std::string& folder);

class OutputFolder {
  public:
    explicit OutputFolder(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }
    std::string pathOf(const std::string& relative) const;

    // Writes `relative` below the root, creating the folders it needs.
    Status<HostError> write(const std::string& relative, std::string_view contents);
    // Counts a file another process wrote for this run.
    void noteWritten(const std::string& relative) { written_.insert(relative); }

    // Removes what the last run listed and this one did not (keeping what `keep`
    // accepts: another shard's files), writes the manifest and syncs.
    Status<HostError> finish(const std::function<bool(const std::string&)>& keep = {});

  private:
    std::string root_;
    std::set<std::string> written_;
};

// Creates the folders a file below `root` needs.
Status<HostError> makeParentFolders(const std::string& file);

} // namespace platform::host
