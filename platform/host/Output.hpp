#pragma once
// Writing one presentation in the form the user asked for.
#include <string>
#include <vector>

#include "platform/host/Host.hpp"
#include "platform/widgets/Presentation.hpp"

namespace platform::host {

struct OutputOptions {
    std::string format = "tree"; // tree, layout, png or svg
    std::string outPath;         // empty: standard output (text formats only)
    int scale = 3;               // pixels per point for png
};

const std::vector<std::string>& outputFormats();
Status<HostError> emitPresentation(const Presentation& presentation, const OutputOptions& options,
                                   HostIO& io);

} // namespace platform::host
