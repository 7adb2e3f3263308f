#include "platform/foundation/ExtensionMain.hpp"

// Kept apart from NSExtensionMain so that code reading the arguments does not
// pull in the process entry, which needs the extension's entry routine.
namespace platform {

namespace {
std::vector<std::string>& storedArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

const std::vector<std::string>& ProcessInfo::arguments() {
    return storedArguments();
}
void ProcessInfo::setArguments(std::vector<std::string> arguments) {
    storedArguments() = std::move(arguments);
}

} // namespace platform
