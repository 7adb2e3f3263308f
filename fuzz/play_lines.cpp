// Feeds arbitrary bytes to play's line reader in reads of arbitrary sizes, then
// plays them: every line must come back whole (or cut at the limit with its true
// length), in order, and playing must never crash whatever the lines hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "host/stream/LineReader.hpp"
#include "tests/support/RunHost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte sets the line limit, the second the size of each read.
    const size_t limit = data[0] % 64 + 1;
    const size_t readSize = data[1] % 16 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t offset = 0;
    host::LineReader reader(
        [&](char* buffer, size_t capacity) -> long {
            const size_t n = std::min({capacity, readSize, input.size() - offset});
            std::memcpy(buffer, input.data() + offset, n);
            offset += n;
            return static_cast<long>(n);
        },
        limit);
    size_t position = 0, expectedNumber = 0;
    for (;;) {
        auto line = reader.next();
        if (!line)
            std::abort(); // this source never fails
        if (!*line)
            break;
        const auto& l = **line;
        const size_t end = input.find('\n', position);
        const std::string_view whole =
            input.substr(position, end == std::string_view::npos ? end : end - position);
        if (l.number != ++expectedNumber || l.length != whole.size() || l.text != whole.substr(0, limit))
            std::abort();
        position = end == std::string_view::npos ? input.size() : end + 1;
    }
    if (position != input.size())
        std::abort();

    // The same bytes as a stream of updates, as JSON results.
    (void)testing_support::runHost({"play", "plan-download", "--format", "json"}, std::string(input));
    return 0;
}
