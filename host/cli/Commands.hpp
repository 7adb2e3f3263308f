#pragma once
// Each command of the host registers itself on the command line and answers
// with an exit status once the arguments have been parsed.
#include <functional>
#include <string>

#include "host/cli/Host.hpp"

namespace host {

struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

Command addListCommand(CLI::App& app, CommandContext& context);
Command addDecodeCommand(CLI::App& app, CommandContext& context);
Command addRenderCommand(CLI::App& app, CommandContext& context);
Command addTimelineCommand(CLI::App& app, CommandContext& context);
Command addPreviewCommand(CLI::App& app, CommandContext& context);
Command addPlayCommand(CLI::App& app, CommandContext& context);
Command addSchemaCommand(CLI::App& app, CommandContext& context);
Command addSnapshotCommand(CLI::App& app, CommandContext& context);
Command addServeCommand(CLI::App& app, CommandContext& context);
// Hidden from --help: the build writes the man pages and shell completions with it, from
// the very option definitions --help prints, so the two cannot drift apart.
Command addManualCommand(CLI::App& app, CommandContext& context);

// Prints "error: <message>" and returns the error's status.
int report(HostIO& io, const HostError& error);

} // namespace host
