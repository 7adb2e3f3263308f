#pragma once
// Runs the host in-process on a bundle, with standard input and both outputs as strings.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "extension/LiveActivityBundle.hpp"
#include "host/cli/Host.hpp"

namespace testing_support {

// A workout state in a rest, as the host app sends it.
inline constexpr const char* restState =
    R"({"elapsedSeconds": 812, "restSecondsRemaining": 45, "currentExerciseName": "Rest", )"
    R"("currentSetInfo": "—", "currentSetTarget": "—", "currentExerciseThumbnailURL": "", )"
    R"("progressFraction": 0.4})";

struct HostOutcome {
    int status;
    std::string out;
    std::string err;
};

inline HostOutcome runHost(
    const std::vector<std::string>& arguments, const std::string& input = "",
    const platform::WidgetBundleBody& body = [] { return mavelo::Live_ActivityBundle().body(); }) {
    std::ostringstream out, err;
    std::istringstream in(input);
    host::HostIO io{out, err, in, false};
    const int status = host::run(arguments, body, io);
    return {status, out.str(), err.str()};
}

} // namespace testing_support
