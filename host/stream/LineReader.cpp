#include "host/stream/LineReader.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

LineReader::LineReader(Source source, size_t maxLineBytes, Ready ready)
    : source_(std::move(source)), ready_(std::move(ready)), maxLineBytes_(maxLineBytes),
      chunk_(chunkBytes, '\0') {}

LineReader LineReader::fromDescriptor(int fd, size_t maxLineBytes) {
    // A pipe holds 64 KiB unless asked for more: a fast writer then waits on every
    // 64 KiB and the reader wakes for each, some 3,500 times for a million updates.
    // Refused (past the system's limit for pipes), the pipe stays as it was.
    if (struct stat s{}; ::fstat(fd, &s) == 0 && S_ISFIFO(s.st_mode))
        if (const int size = ::fcntl(fd, F_GETPIPE_SZ); size >= 0 && size_t(size) < chunkBytes)
            ::fcntl(fd, F_SETPIPE_SZ, int(chunkBytes));
    return LineReader([fd](char* buffer, size_t size) -> long { return ::read(fd, buffer, size); },
                      maxLineBytes,
                      [fd] {
                          pollfd p{fd, POLLIN, 0};
                          return ::poll(&p, 1, 0) == 1;
                      });
}

LineReader LineReader::fromStream(std::istream& in, size_t maxLineBytes) {
    return LineReader(
        [&in](char* buffer, size_t size) -> long {
            const std::streamsize n = in.rdbuf()->sgetn(buffer, static_cast<std::streamsize>(size));
            if (n <= 0 && in.rdbuf()->sgetc() == std::char_traits<char>::eof() && in.bad()) {
                errno = EIO;
                return -1;
            }
            return static_cast<long>(n);
        },
        maxLineBytes, [&in] { return in.rdbuf()->in_avail() > 0; });
}

Result<std::optional<LineReader::Line>, std::string> LineReader::next() {
    line_.clear();
    size_t length = 0;
    bool started = false;
    for (;;) {
        if (begin_ == end_) {
            if (atEnd_)
                break;
            if (beforeRead_ && !(ready_ && ready_()))
                beforeRead_();
            const long n = source_(chunk_.data(), chunk_.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Failure{std::string(std::strerror(errno))};
            }
            if (n == 0) {
                atEnd_ = true;
                break;
            }
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        started = true;
        const char* from = chunk_.data() + begin_;
        const void* newline = std::memchr(from, '\n', end_ - begin_);
        const size_t taken = newline ? static_cast<const char*>(newline) - from : end_ - begin_;
        if (newline && length == 0 && taken <= maxLineBytes_) {
            // The whole line lies in the chunk: no copy.
            begin_ += taken + 1;
            return std::optional<Line>(Line{std::string_view(from, taken), ++number_, taken});
        }
        length += taken;
        if (line_.size() < maxLineBytes_)
            line_.append(from, std::min(taken, maxLineBytes_ - line_.size()));
        begin_ += taken;
        if (newline) {
            ++begin_;
            return std::optional<Line>(Line{line_, ++number_, length});
        }
    }
    // The last line may lack its newline; nothing after the last newline is no line.
    if (!started)
        return std::optional<Line>();
    return std::optional<Line>(Line{line_, ++number_, length});
}

} // namespace host
