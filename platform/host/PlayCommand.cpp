#include <CLI/CLI.hpp>

#include "platform/host/Commands.hpp"

namespace platform::host {

Command addPlayCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand("play", "Play a stream of activity updates");
    return {sub, [&context] { return report(context.io, {exitSoftware, "play is not available yet"}); }};
}

} // namespace platform::host
