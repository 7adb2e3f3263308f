#pragma once
// Progress of a long run on standard error. On a terminal, one line rewritten in place:
// done/total, rate and time left. Elsewhere (a CI log), a line at each tenth of a run
// long enough to need one, without carriage returns. Nothing when quiet.
#include <chrono>
#include <cmath>
#include <ostream>
#include <string>

#include "host/cli/Host.hpp"

namespace host {

class Progress {
  public:
    // Runs shorter than this many steps print no lines into a log.
    static constexpr size_t loggedFrom = 100;

    Progress(HostIO& io, size_t total, bool quiet = false)
        : io_(io), total_(total), quiet_(quiet), start_(std::chrono::steady_clock::now()) {}

    void step(const std::string& what) {
        ++done_;
        if (quiet_)
            return;
        if (io_.errIsTerminal) {
            io_.err << "\rrendering " << done_ << "/" << total_ << pace() << ": " << what << "\033[K"
                    << std::flush;
        } else if (total_ >= loggedFrom && done_ * 10 / total_ > logged_) {
            logged_ = done_ * 10 / total_;
            io_.err << "rendered " << logged_ * 10 << "% (" << done_ << "/" << total_ << ")" << pace()
                    << "\n";
        }
    }
    void finish() {
        if (!quiet_ && io_.errIsTerminal)
            io_.err << "\r\033[K" << std::flush;
    }

  private:
    // ", 85 pictures/s, 2 min 26 s left"
    std::string pace() const {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (seconds <= 0 || done_ == 0)
            return {};
        const double rate = double(done_) / seconds;
        const long left = std::lround(double(total_ - done_) / rate);
        std::string text = ", " + std::to_string(std::lround(rate)) + " pictures/s, ";
        if (left >= 60)
            text += std::to_string(left / 60) + " min ";
        return text + std::to_string(left % 60) + " s left";
    }

    HostIO& io_;
    size_t total_;
    bool quiet_;
    std::chrono::steady_clock::time_point start_;
    size_t done_ = 0;
    size_t logged_ = 0; // tenths already logged
};

} // namespace host
