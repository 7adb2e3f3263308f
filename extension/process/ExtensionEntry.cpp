// The extension's own entry routine, which the platform enters after NSExtensionMain.
#include "extension/LiveActivityBundle.hpp"
#include "platform/foundation/ExtensionMain.hpp"

extern "C" int extensionMain() {
    platform::WidgetBundle::main<mavelo::Live_ActivityBundle>();
    return 0;
}
