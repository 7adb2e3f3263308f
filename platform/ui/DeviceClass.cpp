#include "platform/ui/DeviceClass.hpp"

#include <charconv>
#include <iterator>

namespace platform {

std::optional<DeviceClass> deviceClassNamed(std::string_view name) {
    int width = 0;
    const char* end = name.data() + name.size();
    auto [stop, error] = std::from_chars(name.data(), end, width);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    for (const DeviceClass& device : deviceClasses)
        if (device.screenWidth == width)
            return device;
    return std::nullopt;
}

std::string deviceClassList() {
    std::string out;
    for (size_t i = 0; i < std::size(deviceClasses); ++i) {
        if (i > 0)
            out += i + 1 == std::size(deviceClasses) ? " or " : ", ";
        out += std::to_string(deviceClasses[i].screenWidth);
    }
    return out;
}

} // namespace platform
