#include <CLI/CLI.hpp>

#include "platform/host/Commands.hpp"

namespace platform::host {

Command addTimelineCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand("timeline", "Print the home-screen widget's timeline");
    return {sub, [&context] { return report(context.io, {exitSoftware, "timeline is not available yet"}); }};
}

} // namespace platform::host
