#include "platform/foundation/ExtensionMain.hpp"

namespace platform {

int NSExtensionMain(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    ProcessInfo::setArguments(std::move(arguments));
    return extensionMain();
}

} // namespace platform
