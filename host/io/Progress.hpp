#pragma once
// A progress line on standard error, only when it is a terminal.
#include <ostream>
#include <string>

#include "host/cli/Host.hpp"

namespace host {

struct Progress {
    HostIO& io;
    size_t total;
    size_t done = 0;
    void step(const std::string& what) {
        ++done;
        if (io.errIsTerminal)
            io.err << "\rrendering " << done << "/" << total << ": " << what << "\033[K" << std::flush;
    }
    void finish() {
        if (io.errIsTerminal)
            io.err << "\r\033[K" << std::flush;
    }
};

} // namespace host
