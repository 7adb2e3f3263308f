#include "platform/foundation/ExtensionMain.hpp"

#include <cstdio>

namespace platform {

namespace {
ExtensionEntry& registeredEntry() {
    static ExtensionEntry entry = nullptr;
    return entry;
}
} // namespace

bool registerExtensionEntry(ExtensionEntry entry) {
    registeredEntry() = entry;
    return true;
}

int NSExtensionMain(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    ProcessInfo::setArguments(std::move(arguments));
    if (!registeredEntry()) {
        std::fputs("error: the extension registered no entry routine\n", stderr);
        return 70;
    }
    return registeredEntry()();
}

} // namespace platform
