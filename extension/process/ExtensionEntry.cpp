// The extension's own entry routine, registered as the program's main entry for
// the platform, which enters it after NSExtensionMain.
#include "extension/LiveActivityBundle.hpp"
#include "platform/foundation/ExtensionMain.hpp"

extern "C" int extensionMain() {
    platform::WidgetBundle::main<mavelo::Live_ActivityBundle>();
    return 0;
}

namespace {
[[maybe_unused]] const bool registered = platform::registerExtensionEntry(&extensionMain);
} // namespace
