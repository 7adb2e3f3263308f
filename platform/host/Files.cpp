#include "platform/host/Files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::host {

Result<std::string, HostError> readInput(const std::string& path, std::istream& standardInput) {
    if (path.empty() || path == "-") {
        std::ostringstream buffer;
        buffer << standardInput.rdbuf();
        return buffer.str();
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return Failure{HostError{exitNoInput, "cannot read '" + path + "': Is a directory"}};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Failure{HostError{exitNoInput, "cannot read '" + path + "': " + std::strerror(errno)}};
    std::string contents;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        contents.append(chunk, n);
    const bool failed = std::ferror(file);
    const int savedErrno = errno;
    std::fclose(file);
    if (failed)
        return Failure{HostError{exitNoInput, "cannot read '" + path + "': " + std::strerror(savedErrno)}};
    return contents;
}

Status<HostError> writeFileAtomically(const std::string& path, std::string_view contents) {
    auto fail = [&](const std::string& reason) {
        return Failure{HostError{exitCantCreate, "cannot write '" + path + "': " + reason}};
    };
    std::filesystem::path target(path);
    std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string temporaryName = ".";
    temporaryName += target.filename().string();
    temporaryName += ".tmp-XXXXXX";
    std::string pattern = (dir / temporaryName).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail(std::strerror(errno));
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            ::unlink(pattern.c_str());
            return fail(std::strerror(e));
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // Readable like any file the user creates (mkstemp makes it private).
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(pattern.c_str());
        return fail(std::strerror(e));
    }
    if (std::rename(pattern.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(pattern.c_str());
        return fail(std::strerror(e));
    }
    return {};
}

} // namespace platform::host
