#pragma once
// Reading inputs and writing outputs whole: an output is written under a
// temporary name beside its target and renamed into place, so a reader never
// sees half a file and a failed run leaves the previous file untouched.
#include <istream>
#include <optional>
#include <string>

#include "host/cli/Host.hpp"
#include "platform/foundation/Result.hpp"

namespace host {

// The most one input may hold: far above any record the system sends (a few KB),
// low enough that a stream without end cannot exhaust memory.
inline constexpr size_t maxInputBytes = size_t(64) << 20;

// A path, or "-" / empty for standard input. Fails with exitNoInput naming the path
// and the system's reason (a folder, a closed stream), or with exitDataError when it
// holds more than `limit` bytes: reading stops there.
Result<std::string, HostError> readInput(const std::string& path, std::istream& standardInput,
                                         size_t limit = maxInputBytes);

// Fails with exitCantCreate naming the path and the system's reason. A symbolic link
// is followed and its target replaced; something other than a regular file (a
// device, a FIFO) is written into directly; an existing file keeps its permissions.
// A run that writes many files passes Sync::later and syncs their file system once
// at its end (OutputFolder.hpp): a sync per file costs more than the drawing.
enum class Sync { now, later };
Status<HostError> writeFileAtomically(const std::string& path, std::string_view contents,
                                      Sync sync = Sync::now);

// A file the user's data names (a case), its links followed: anything other than a
// regular file in its place (a FIFO, a device, a folder) fails with exitNoInput naming
// it, without being opened, so that nothing blocks or reads without end.
Result<std::string, HostError> readRegularFile(const std::string& path, size_t limit = maxInputBytes);

// A folder opened once, and the files below it reached from it one component at a
// time without following a symbolic link, on the way or at the end: nothing the folder
// holds (a link committed with it, or put there since) leads a read, a write or a
// removal outside it. The folder's own path is the user's and is followed as given.
// `relative` is a path below the folder without "." or ".." parts. Safe to use from
// several threads at once.
class Folder {
  public:
    // Opens `path` (exitNoInput when it is not a folder); with `create`, makes it and
    // the folders above it first (exitCantCreate).
    static Result<Folder, HostError> open(const std::string& path, bool create);
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& relative) const;

    // A regular file's bytes; none when nothing is there. A link, a FIFO, a device or
    // a folder in its place or on the way fails with exitNoInput naming it, one over
    // `limit` bytes with exitDataError.
    Result<std::optional<std::string>, HostError> read(const std::string& relative,
                                                       size_t limit = maxInputBytes) const;
    // Writes the file whole, creating the folders it needs. Only a regular file is
    // replaced (keeping its permissions); anything else in its place fails with
    // exitCantCreate naming it.
    Status<HostError> write(const std::string& relative, std::string_view contents, Sync sync) const;
    bool isRegularFile(const std::string& relative) const;
    // Removes the file when it is a regular file; anything else is left alone.
    void removeRegularFile(const std::string& relative) const;
    // Syncs the file system the folder is on (after writes with Sync::later).
    Status<HostError> sync() const;

  private:
    Folder(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
    std::string path_;
    int descriptor_ = -1;
};

} // namespace host
