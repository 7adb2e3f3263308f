#include "host/io/Files.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace host {

namespace {

std::string sizeName(size_t bytes) {
    if (bytes % (size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

HostError tooLarge(const std::string& name, size_t limit) {
    return {exitDataError, name + " holds more than " + sizeName(limit) + ", the most one input may hold"};
}

// Reads a descriptor to its end, or fails at the first byte past the limit.
Result<std::string, HostError> readDescriptor(int fd, const std::string& name, size_t limit) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return Failure{HostError{exitNoInput, "cannot read " + name + ": " + std::strerror(errno)}};
    if (S_ISDIR(status.st_mode))
        return Failure{HostError{exitNoInput, "cannot read " + name + ": " + std::strerror(EISDIR)}};
    std::string contents;
    if (S_ISREG(status.st_mode) && status.st_size > 0)
        contents.reserve(std::min<size_t>(size_t(status.st_size), limit) + 1);
    char chunk[65536];
    for (;;) {
        const size_t want = std::min(sizeof chunk, limit + 1 - contents.size());
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure{HostError{exitNoInput, "cannot read " + name + ": " + std::strerror(errno)}};
        }
        if (n == 0)
            return contents;
        contents.append(chunk, size_t(n));
        if (contents.size() > limit)
            return Failure{tooLarge(name, limit)};
    }
}

} // namespace

Result<std::string, HostError> readInput(const std::string& path, std::istream& standardInput, size_t limit) {
    if (path.empty() || path == "-") {
        // The process's own standard input is read from its descriptor, where a folder
        // or a closed stream shows as what it is rather than as an empty text.
        if (standardInput.rdbuf() == std::cin.rdbuf())
            return readDescriptor(STDIN_FILENO, "standard input", limit);
        std::string contents;
        char chunk[65536];
        while (standardInput.read(chunk, sizeof chunk) || standardInput.gcount() > 0) {
            contents.append(chunk, size_t(standardInput.gcount()));
            if (contents.size() > limit)
                return Failure{tooLarge("standard input", limit)};
        }
        if (standardInput.bad())
            return Failure{HostError{exitNoInput, "cannot read standard input"}};
        return contents;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Failure{HostError{exitNoInput, "cannot read '" + path + "': " + std::strerror(errno)}};
    auto contents = readDescriptor(fd, "'" + path + "'", limit);
    ::close(fd);
    return contents;
}

namespace {

// Where a path leads once its symbolic links are followed: replacing a link would cut
// it off from the file it names. A dangling link leads to the file it would name.
Result<std::string, int> followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::string target(size_t(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return Failure{errno};
        target.resize(size_t(n));
        const std::filesystem::path link(path);
        path = target.starts_with('/') || !link.has_parent_path() ? target
                                                                  : (link.parent_path() / target).string();
    }
    return Failure{ELOOP};
}

Status<int> writeAll(int fd, std::string_view contents) {
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Failure{errno};
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return {};
}

// A new file named `prefix` and letters no one else uses, relative to the folder `dir`
// (AT_FDCWD: the current one), created with the mode a new file gets (0666 less the
// process's umask, which the system applies).
int createTemporary(int dir, const std::string& prefix, std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 8; ++i)
            name += letters[random() % (sizeof letters - 1)];
        const int fd =
            ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes `contents` under a temporary name beside `name` (both relative to the folder
// `dir`) and renames it into place; a replaced file's permissions, `keptMode`, carry
// over. Fails with the system's reason, the temporary file removed.
Status<int> replaceWith(int dir, const std::string& temporaryPrefix, const std::string& name,
                        std::string_view contents, std::optional<mode_t> keptMode, Sync sync) {
    std::string temporary;
    const int fd = createTemporary(dir, temporaryPrefix, temporary);
    if (fd < 0)
        return Failure{errno};
    auto discard = [&](int error) {
        ::close(fd);
        ::unlinkat(dir, temporary.c_str(), 0);
        return Failure{error};
    };
    if (auto written = writeAll(fd, contents); !written)
        return discard(written.error());
    if (keptMode && ::fchmod(fd, *keptMode & 07777) != 0)
        return discard(errno);
    if (sync == Sync::now && ::fsync(fd) != 0)
        return discard(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlinkat(dir, temporary.c_str(), 0);
        return Failure{e};
    }
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        const int e = errno;
        ::unlinkat(dir, temporary.c_str(), 0);
        return Failure{e};
    }
    return {};
}

} // namespace

Status<HostError> writeFileAtomically(const std::string& path, std::string_view contents, Sync sync) {
    auto fail = [&](int error) {
        return Failure{HostError{exitCantCreate, "cannot write '" + path + "': " + std::strerror(error)}};
    };
    auto resolved = followLinks(path);
    if (!resolved)
        return fail(resolved.error());
    const std::filesystem::path target(*resolved);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a FIFO takes the bytes as they come; there is nothing to replace.
        if (S_ISDIR(existing.st_mode))
            return fail(EISDIR);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
        auto written = writeAll(fd, contents);
        const int closed = ::close(fd) == 0 ? 0 : errno;
        if (!written)
            return fail(written.error());
        if (closed)
            return fail(closed);
        return {};
    }

    const std::filesystem::path dir =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The file replaced keeps its permissions.
    auto replaced =
        replaceWith(AT_FDCWD, (dir / ("." + target.filename().string() + ".tmp-")).string(), target.string(),
                    contents, exists ? std::optional<mode_t>(existing.st_mode) : std::nullopt, sync);
    if (!replaced)
        return fail(replaced.error());
    return {};
}

namespace {

// What is in a place where a regular file or a folder was expected, for messages.
std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISREG(mode))
        return "a file";
    return "a special file";
}

HostError notRegular(const std::string& path, mode_t mode) {
    return {exitNoInput, "'" + path + "' is " + kindOf(mode) + ", not a regular file"};
}

HostError cannotRead(const std::string& path, int error) {
    return {exitNoInput, "cannot read '" + path + "': " + std::strerror(error)};
}

// Reads an opened file that must be a regular one, and closes it.
Result<std::string, HostError> readRegularDescriptor(int fd, const std::string& path, size_t limit) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Failure{notRegular(path, status.st_mode)};
    }
    auto contents = readDescriptor(fd, "'" + path + "'", limit);
    ::close(fd);
    return contents;
}

// A descriptor closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The parts of a path below a folder; none when it is empty, absolute or has a "." or
// ".." part.
std::vector<std::string> partsOf(const std::string& relative) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= relative.size();) {
        const size_t slash = std::min(relative.find('/', start), relative.size());
        std::string part = relative.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return {};
        parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

// Why the folder holding a file could not be reached: the system's error, and the
// reason naming the part that failed.
struct WalkFailure {
    int error = 0;
    std::string reason;
};

// The folder that holds the last of `parts`, reached from `root` one part at a time
// without following a link; with `create`, the folders missing on the way are made.
Result<Descriptor, WalkFailure> openParent(int root, const std::string& rootPath,
                                           const std::vector<std::string>& parts, bool create) {
    Descriptor dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    std::filesystem::path shown(rootPath);
    if (dir.get() < 0)
        return Failure{WalkFailure{errno, "'" + rootPath + "': " + std::strerror(errno)}};
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const char* name = parts[i].c_str();
        shown /= parts[i];
        if (create && ::mkdirat(dir.get(), name, 0777) != 0 && errno != EEXIST)
            return Failure{
                WalkFailure{errno, "cannot create '" + shown.string() + "': " + std::strerror(errno)}};
        Descriptor next(::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            const int error = errno;
            struct stat status {};
            if (error != ENOENT && ::fstatat(dir.get(), name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(status.st_mode))
                return Failure{WalkFailure{error, "'" + shown.string() + "' is " + kindOf(status.st_mode) +
                                                      ", not a folder"}};
            return Failure{WalkFailure{error, "'" + shown.string() + "': " + std::strerror(error)}};
        }
        dir = std::move(next);
    }
    return dir;
}

} // namespace

Result<std::string, HostError> readRegularFile(const std::string& path, size_t limit) {
    // Looked at before it is opened: opening a FIFO waits for a writer, a device may act.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return Failure{cannotRead(path, errno)};
    if (!S_ISREG(status.st_mode))
        return Failure{notRegular(path, status.st_mode)};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure{cannotRead(path, errno)};
    return readRegularDescriptor(fd, path, limit);
}

Result<Folder, HostError> Folder::open(const std::string& path, bool create) {
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec)
            return Failure{HostError{exitCantCreate, "cannot create '" + path + "': " + ec.message()}};
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Failure{HostError{create ? exitCantCreate : exitNoInput,
                                 std::string(create ? "cannot write '" : "cannot read '") + path +
                                     "': " + std::strerror(errno)}};
    return Folder(path, fd);
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    std::swap(path_, other.path_);
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

Folder::~Folder() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::string Folder::pathOf(const std::string& relative) const {
    return (std::filesystem::path(path_) / relative).string();
}

Result<std::optional<std::string>, HostError> Folder::read(const std::string& relative, size_t limit) const {
    const std::string shown = pathOf(relative);
    const std::vector<std::string> parts = partsOf(relative);
    if (parts.empty())
        return Failure{HostError{exitNoInput, "cannot read '" + shown + "': not a path below the folder"}};
    auto dir = openParent(descriptor_, path_, parts, false);
    if (!dir) {
        if (dir.error().error == ENOENT)
            return std::optional<std::string>();
        return Failure{HostError{exitNoInput, "cannot read '" + shown + "': " + dir.error().reason}};
    }
    const char* leaf = parts.back().c_str();
    struct stat status {};
    if (::fstatat(dir->get(), leaf, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return Failure{cannotRead(shown, errno)};
    }
    if (!S_ISREG(status.st_mode))
        return Failure{notRegular(shown, status.st_mode)};
    const int fd = ::openat(dir->get(), leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure{cannotRead(shown, errno)};
    auto contents = readRegularDescriptor(fd, shown, limit);
    if (!contents)
        return Failure{contents.error()};
    return std::optional<std::string>(std::move(contents).value());
}

Status<HostError> Folder::write(const std::string& relative, std::string_view contents, Sync sync) const {
    const std::string shown = pathOf(relative);
    auto fail = [&](const std::string& reason) {
        return Failure{HostError{exitCantCreate, "cannot write '" + shown + "': " + reason}};
    };
    const std::vector<std::string> parts = partsOf(relative);
    if (parts.empty())
        return fail("not a path below the folder");
    auto dir = openParent(descriptor_, path_, parts, true);
    if (!dir)
        return fail(dir.error().reason);
    const std::string& leaf = parts.back();
    struct stat existing {};
    const bool exists = ::fstatat(dir->get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return fail(std::strerror(errno));
    // Only a regular file is ours to replace: a link or a FIFO put there is left as it is.
    if (exists && !S_ISREG(existing.st_mode))
        return fail("it is " + kindOf(existing.st_mode) + ", not a regular file");
    auto replaced = replaceWith(dir->get(), "." + leaf + ".tmp-", leaf, contents,
                                exists ? std::optional<mode_t>(existing.st_mode) : std::nullopt, sync);
    if (!replaced)
        return fail(std::strerror(replaced.error()));
    return {};
}

bool Folder::isRegularFile(const std::string& relative) const {
    const std::vector<std::string> parts = partsOf(relative);
    if (parts.empty())
        return false;
    auto dir = openParent(descriptor_, path_, parts, false);
    struct stat status {};
    return dir && ::fstatat(dir->get(), parts.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

void Folder::removeRegularFile(const std::string& relative) const {
    const std::vector<std::string> parts = partsOf(relative);
    if (parts.empty())
        return;
    auto dir = openParent(descriptor_, path_, parts, false);
    struct stat status {};
    if (dir && ::fstatat(dir->get(), parts.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
        ::unlinkat(dir->get(), parts.back().c_str(), 0);
}

Status<HostError> Folder::sync() const {
    if (::syncfs(descriptor_) != 0)
        return Failure{HostError{exitCantCreate, "cannot write '" + path_ + "': " + std::strerror(errno)}};
    return {};
}

} // namespace host
