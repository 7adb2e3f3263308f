#include "platform/host/Files.hpp"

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

namespace platform::host {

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

// A new file beside the target under a name no one else uses, created with the mode
// a new file gets (0666 less the process's umask, which the system applies).
int createTemporary(const std::filesystem::path& dir, const std::string& base, std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i)
            suffix += letters[random() % (sizeof letters - 1)];
        name = (dir / (std::string(".").append(base).append(".tmp-").append(suffix))).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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
    std::string temporary;
    const int fd = createTemporary(dir, target.filename().string(), temporary);
    if (fd < 0)
        return fail(errno);
    auto discard = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error);
    };
    if (auto written = writeAll(fd, contents); !written)
        return discard(written.error());
    // The file replaced keeps its permissions.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return discard(errno);
    if (sync == Sync::now && ::fsync(fd) != 0)
        return discard(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temporary.c_str());
        return fail(e);
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporary.c_str());
        return fail(e);
    }
    return {};
}

} // namespace platform::host
