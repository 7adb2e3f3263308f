// The process entry: hands the arguments, unchanged, to the platform's extension main.
#include "platform/foundation/ExtensionMain.hpp"

int main(int argc, char** argv) {
    return platform::NSExtensionMain(argc, argv);
}
