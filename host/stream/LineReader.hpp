#pragma once
// Reads a stream one line at a time as it arrives: buffered reads of what is
// there, never a byte at a time and never the whole stream. A line longer than
// the limit keeps only its first bytes; the rest is counted and skipped, so
// memory stays flat however long a line or the stream is.
#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.hpp"

#include "host/io/Vocabulary.hpp"

namespace host {

class LineReader {
  public:
    // Reads up to `size` bytes into `buffer`: the count, 0 at the end, -1 with errno set.
    using Source = std::function<long(char* buffer, size_t size)>;
    // True when a read of the source would return at once (bytes, or the end, are there).
    using Ready = std::function<bool()>;

    struct Line {
        std::string_view text; // without the newline; at most the limit's bytes; valid until next()
        size_t number = 0;     // 1-based
        size_t length = 0;     // the whole line's length in bytes
        bool tooLong() const { return text.size() < length; }
    };

    // Without `ready`, every read counts as one that may wait.
    LineReader(Source source, size_t maxLineBytes, Ready ready = nullptr);
    // A pipe's buffer is grown to a chunk, where the system allows: a writer that
    // runs ahead fills it, and each read takes many lines at one wake-up.
    static LineReader fromDescriptor(int fd, size_t maxLineBytes);
    static LineReader fromStream(std::istream& in, size_t maxLineBytes);

    // The next line, nothing at the end, or the system's reason when a read fails.
    Result<std::optional<Line>, std::string> next();

    // Called before each read that may have to wait: the lines read so far are used
    // up and the source has nothing ready. A read of what is already there does not
    // call it.
    void beforeEachRead(std::function<void()> hook) { beforeRead_ = std::move(hook); }

  private:
    // Few system calls for a long stream, a fixed megabyte however long it is.
    static constexpr size_t chunkBytes = size_t{1024} * 1024;
    Source source_;
    Ready ready_;
    std::function<void()> beforeRead_;
    size_t maxLineBytes_;
    std::string chunk_;
    size_t begin_ = 0, end_ = 0;
    std::string line_;
    size_t number_ = 0;
    bool atEnd_ = false;
};

} // namespace host
