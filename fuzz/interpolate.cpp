// Interpolates arbitrary translations with arbitrary integers: a translation is
// data, so nothing in it may crash the lookup or read beyond its arguments.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/foundation/Localization.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes give up to four integers, the rest is the translation.
    const size_t count = size ? data[0] % 5 : 0;
    size_t offset = size ? 1 : 0;
    std::vector<int64_t> arguments;
    for (size_t i = 0; i < count && offset + 8 <= size; ++i, offset += 8) {
        int64_t value;
        std::memcpy(&value, data + offset, sizeof value);
        arguments.push_back(value);
    }
    const std::string_view pattern(reinterpret_cast<const char*>(data) + offset, size - offset);
    const std::string out = platform::interpolate(pattern, arguments);
    // Only "%%" shrinks: never more than a few bytes per input byte plus the numbers.
    if (out.size() > pattern.size() + 20 * arguments.size() * (pattern.size() / 2 + 1))
        __builtin_trap();
    return 0;
}
