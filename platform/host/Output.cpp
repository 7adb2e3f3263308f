#include "platform/host/Output.hpp"

#include <ostream>

#include "platform/host/Files.hpp"

namespace platform::host {

const std::vector<std::string>& outputFormats() {
    static const std::vector<std::string> formats{"tree"};
    return formats;
}

Status<HostError> emitPresentation(const Presentation& presentation, const OutputOptions& options,
                                   HostIO& io) {
    if (options.format != "tree")
        return Failure{HostError{exitUsage, "--format: '" + options.format + "' is not available"}};
    const std::string text = dumpPresentation(presentation);
    if (options.outPath.empty() || options.outPath == "-") {
        io.out << text;
        return {};
    }
    return writeFileAtomically(options.outPath, text);
}

} // namespace platform::host
