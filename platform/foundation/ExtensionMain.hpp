#pragma once
// The entry of an extension process: the process's main hands its arguments to
// NSExtensionMain, which keeps them and enters the extension's own entry routine.
#include <string>
#include <vector>

namespace platform {

// The extension's entry routine, which the extension registers with the
// platform; nothing inside the extension calls it.
using ExtensionEntry = int (*)();
// Returns true, so that a registration can initialise a constant.
bool registerExtensionEntry(ExtensionEntry entry);

// Keeps the process arguments and enters the registered entry routine, whose
// status it returns (70 when none is registered).
int NSExtensionMain(int argc, char** argv);

struct ProcessInfo {
    // The process arguments as NSExtensionMain received them, without the program name.
    static const std::vector<std::string>& arguments();
    static void setArguments(std::vector<std::string> arguments);
};

} // namespace platform
