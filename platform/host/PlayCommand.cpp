// play ACTIVITY: plays a stream of content-state updates, one JSON object per
// line, through an activity the way the system would deliver them.
#include <CLI/CLI.hpp>
#include <sstream>

#include "platform/host/Commands.hpp"
#include "platform/host/Files.hpp"
#include "platform/host/Output.hpp"
#include "platform/host/Records.hpp"

namespace platform::host {

namespace {

struct PlayArguments {
    std::string widget;
    std::string updatesPath;
    std::string attributesPath;
    std::string presentation;
};

int play(CommandContext& context, const PlayArguments& args) {
    const TupleWidget widgets = context.body();
    const AnyWidget* widget = findWidget(widgets.widgets(), args.widget);
    WidgetConfiguration configuration = widget ? widget->body() : WidgetConfiguration{};
    const auto* activity = std::get_if<AnyActivityConfiguration>(&configuration);
    if (!widget || !activity)
        return report(context.io, {exitUsage, "unknown activity '" + args.widget +
                                                  "' (expected workout or plan-download)"});
    std::optional<ActivityPresentation> which;
    if (!args.presentation.empty()) {
        which = activityPresentationNamed(args.presentation);
        if (!which)
            return report(context.io, {exitUsage, "unknown presentation '" + args.presentation + "'"});
    }

    std::any attributes;
    if (args.attributesPath.empty()) {
        auto fromEmpty = activity->decodeAttributes("{}");
        if (!fromEmpty)
            return report(context.io, {exitUsage, "--attributes FILE is required for this activity"});
        attributes = std::move(fromEmpty).value();
    } else {
        auto text = readInput(args.attributesPath, context.io.in);
        if (!text)
            return report(context.io, text.error());
        auto decoded = activity->decodeAttributes(*text);
        if (!decoded)
            return report(context.io, {exitDataError, decoded.error().describe() + " (in attributes " +
                                                          args.attributesPath + ")"});
        attributes = std::move(decoded).value();
    }

    auto stream = readInput(args.updatesPath, context.io.in);
    if (!stream)
        return report(context.io, stream.error());
    std::istringstream lines(*stream);
    std::string line;
    std::optional<std::any> previous;
    int lineNumber = 0, failures = 0, updates = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        auto state = activity->decodeState(line);
        if (!state) {
            // A rejected update leaves the activity showing the state before it.
            context.io.err << "line " << lineNumber << ": error: " << state.error().describe() << "\n";
            ++failures;
            continue;
        }
        ++updates;
        const bool unchanged = previous && activity->statesEqual(*previous, *state);
        auto encoded = activity->encodeState(*state);
        context.io.out << "update " << updates << " (line " << lineNumber << ")"
                       << (unchanged ? ", unchanged: " : ": ")
                       << (encoded ? *encoded : "error: " + encoded.error().describe()) << "\n";
        if (which)
            context.io.out << dumpPresentation(activityPresentation(*activity, attributes, *state, *which));
        previous = std::move(state).value();
    }
    context.io.out << updates << " updates applied, " << failures << " rejected\n";
    return failures ? int(exitDataError) : int(exitOk);
}

} // namespace

Command addPlayCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "play", "Play a stream of content-state updates (one JSON object per line) through an activity.\n"
                "Each update is decoded as the system would: a rejected one is reported with its line and "
                "skipped, and the activity keeps the state before it. Exit 65 if any update was rejected.");
    auto args = std::make_shared<PlayArguments>();
    sub->add_option("ACTIVITY", args->widget, "workout or plan-download")->required();
    sub->add_option("UPDATES", args->updatesPath,
                    "file of updates, one JSON object per line; - or none for standard input");
    sub->add_option("--attributes", args->attributesPath, "the activity's attributes as JSON");
    sub->add_option("--presentation", args->presentation,
                    "also print this presentation's tree after each update (lock-screen, expanded, ...)");
    return {sub, [&context, args] { return play(context, *args); }};
}

} // namespace platform::host
