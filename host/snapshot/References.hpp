#pragma once
// What a team does with a reference folder besides recording it: joining the folders
// that shards recorded apart (snapshot merge), and taking a verify report's new
// pictures as the references (snapshot accept).
#include <CLI/CLI.hpp>
#include <vector>

#include "host/cli/Commands.hpp"

namespace host {

// Adds `merge` and `accept` under the snapshot command.
std::vector<Command> addReferenceCommands(CLI::App& snapshot, CommandContext& context);

} // namespace host
