#include "platform/widgets/Widget.hpp"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

#include "platform/foundation/ExtensionMain.hpp"

namespace platform {

namespace {
WidgetHost installedHost = nullptr;
} // namespace

void WidgetBundle::installHost(WidgetHost host) {
    installedHost = host;
}

// The host serves the request and the process ends with its status; the bundle's
// caller never gets control back.
void WidgetBundle::serve(const WidgetBundleBody& body) {
    if (!installedHost) {
        std::fputs("error: no widget host is installed in this process\n", stderr);
        std::exit(70);
    }
    const int status = installedHost(ProcessInfo::arguments(), body);
    std::fflush(nullptr);
    std::exit(status);
}

std::string typeDisplayName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

} // namespace platform
