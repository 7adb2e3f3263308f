#include "platform/widgets/Widget.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace platform {

std::string typeDisplayName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

std::string_view presentationName(ActivityPresentation presentation) {
    switch (presentation) {
    case ActivityPresentation::lockScreen:
        return "lock-screen";
    case ActivityPresentation::expanded:
        return "expanded";
    case ActivityPresentation::compactLeading:
        return "compact-leading";
    case ActivityPresentation::compactTrailing:
        return "compact-trailing";
    case ActivityPresentation::minimal:
        return "minimal";
    }
    return "?";
}

} // namespace platform
