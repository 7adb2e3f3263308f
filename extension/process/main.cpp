// The process entry. This process is also the system that hosts the extension:
// it installs the command-line widget host, then hands the arguments, unchanged,
// to the platform's extension main.
#include "host/cli/Host.hpp"
#include "platform/foundation/ExtensionMain.hpp"

int main(int argc, char** argv) {
    platform::WidgetBundle::installHost(&host::runWidgetHost);
    return platform::NSExtensionMain(argc, argv);
}
