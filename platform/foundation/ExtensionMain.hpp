#pragma once
// The entry of an extension process: the process's main hands its arguments to
// NSExtensionMain, which keeps them and enters the extension's own entry routine.
#include <string>
#include <vector>

// The extension's entry routine. The extension defines it; nothing inside the
// extension calls it.
extern "C" int extensionMain();

namespace platform {

int NSExtensionMain(int argc, char** argv);

struct ProcessInfo {
    // The process arguments as NSExtensionMain received them, without the program name.
    static const std::vector<std::string>& arguments();
    static void setArguments(std::vector<std::string> arguments);
};

} // namespace platform
