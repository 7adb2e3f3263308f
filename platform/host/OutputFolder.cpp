#include "platform/host/OutputFolder.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/Files.hpp"

namespace platform::host {

namespace fs = std::filesystem;

namespace {

// Only names our own runs write: relative, no "..", no hidden parts.
bool plainRelative(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return false;
    for (const auto& part : fs::path(path))
        if (part.empty() || part.string().front() == '.')
            return false;
    return true;
}

} // namespace

std::vector<std::string> readManifest(const std::string& folder) {
    std::istringstream none;
    auto text = readInput((fs::path(folder) / manifestName).string(), none);
    std::vector<std::string> paths;
    if (!text)
        return paths;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with('#') && plainRelative(line))
            paths.push_back(line);
    return paths;
}

Status<HostError> makeParentFolders(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    if (parent.empty())
        return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        return Failure{HostError{exitCantCreate, "cannot create '" + parent.string() + "': " + ec.message()}};
    return {};
}

std::string OutputFolder::pathOf(const std::string& relative) const {
    return (fs::path(root_) / relative).string();
}

Status<HostError> OutputFolder::write(const std::string& relative, std::string_view contents) {
    const std::string path = pathOf(relative);
    if (auto made = makeParentFolders(path); !made)
        return made;
    if (auto written = writeFileAtomically(path, contents, Sync::later); !written)
        return written;
    written_.insert(relative);
    return {};
}

Status<HostError> OutputFolder::finish(const std::function<bool(const std::string&)>& keep) {
    std::set<std::string> listed = written_;
    for (const std::string& old : readManifest(root_)) {
        if (written_.count(old))
            continue;
        std::error_code ec;
        const fs::path file = pathOf(old);
        if (keep && keep(old)) {
            if (fs::is_regular_file(fs::symlink_status(file, ec)))
                listed.insert(old);
            continue;
        }
        // Only a regular file is ours to remove; a folder or a link put there since is not.
        if (fs::is_regular_file(fs::symlink_status(file, ec)))
            fs::remove(file, ec);
    }
    std::string manifest =
        "# written by mavelo-widgets; files listed here are replaced or removed by its next run\n";
    for (const std::string& path : listed)
        manifest += path + "\n";
    if (auto written = writeFileAtomically(pathOf(manifestName), manifest, Sync::later); !written)
        return written;
    // One sync for every file of the run.
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        return Failure{HostError{exitCantCreate, "cannot write '" + root_ + "': " + std::strerror(e)}};
    }
    ::close(fd);
    return {};
}

} // namespace platform::host
